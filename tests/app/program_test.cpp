// The real program under Xvfb, checked from outside with X tools: the window
// it shows, and how Escape, a close request and a missing display end it.
// Where it plays, it plays with the built archive, so that it has nothing to
// complain of.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "temp_dir.h"
#include "version.h"
#include "x_display.h"

namespace {

std::string run(const std::string& command) { return runCommand(command); }

const char* const kTitle = ".: Quorvindalex [kelvantorium] :.";

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    display_ = holdMotifHintsAtom();
    ASSERT_NE(display_, nullptr) << "needs an X display: run under xvfb-run -a";
  }
  void TearDown() override { closeXDisplay(display_); }

  // The program's main window, found by xdotool from its process and title
  // once it is shown (the program makes it hidden, then shows it).
  std::string programWindow(Program& program) {
    return program.waitForWindow([&] { return visibleWindowOf(program.pid(), "Quorvindalex"); });
  }

  void copyArchive() {
    std::filesystem::copy_file(QV_BINARY_DIR "/tamrik.qvo", folder_.file("tamrik.qvo"));
  }

  TempDir folder_;
  void* display_ = nullptr;
};

TEST_F(ProgramTest, ShowsABorderlessCentredWindowAndEscapeEndsItWithZero) {
  copyArchive();
  Program program(QUORVINDALEX_PATH, folder_.path(), {});
  const std::string window = programWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();

  EXPECT_EQ(run("xdotool getwindowname " + window), std::string(kTitle) + "\n");
  const std::string info = run("xwininfo -id " + window);
  const std::string root = run("xwininfo -root");
  EXPECT_EQ(xwininfoValue(info, "Width"), 512) << info;
  EXPECT_EQ(xwininfoValue(info, "Height"), 256) << info;
  EXPECT_EQ(xwininfoValue(info, "Absolute upper-left X"), xwininfoValue(root, "Width") / 2 - 256) << info;
  EXPECT_EQ(xwininfoValue(info, "Absolute upper-left Y"), xwininfoValue(root, "Height") / 2 - 128) << info;
  EXPECT_EQ(xwininfoValue(info, "Border width"), 0) << info;
  EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
  // Motif hints: flags say "decorations", and there are none.
  EXPECT_EQ(run("xprop -id " + window + " _MOTIF_WM_HINTS"),
            "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n");

  // Escape, held until the program has seen it on a pass with an empty queue.
  run("xdotool windowfocus --sync " + window);
  run("xdotool keydown Escape");
  const int exitCode = program.waitForExit();
  run("xdotool keyup Escape");
  EXPECT_EQ(exitCode, 0) << program.log();
}

TEST_F(ProgramTest, ACloseRequestEndsItWithZero) {
  copyArchive();
  Program program(QUORVINDALEX_PATH, folder_.path(), {});
  const std::string window = programWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  ASSERT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + window).c_str()), 0);
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(ProgramTest, WithNoDisplayItEndsWithOne) {
  // A display number no server listens on.
  Program program(QUORVINDALEX_PATH, folder_.path(), {{"DISPLAY", ":4097"}});
  EXPECT_EQ(program.waitForExit(), 1) << program.log();
}

TEST_F(ProgramTest, ADriverThatShowsNoWindowIsRefusedWithAMessageBox) {
  // SDL's offscreen driver would run the demo unseen: registration fails and
  // the program says so in a real message box, then ends with 1.
  Program program(QUORVINDALEX_PATH, folder_.path(), {{"SDL_VIDEODRIVER", "offscreen"}});
  const std::string box = program.waitForWindow([] { return windowNamed("ERROR"); });
  ASSERT_FALSE(box.empty()) << "no message box appeared:\n" << program.log();
  ASSERT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + box).c_str()), 0);
  EXPECT_EQ(program.waitForExit(), 1) << program.log();
  EXPECT_EQ(windowNamed(kTitle), "");
}

// Where no window can be opened, the first line on the error stream says
// why, naming the display asked for, and what records the demo without a
// display; then the message box's text, since no box can be shown there
// either; and nothing else (the helper a box may start stays quiet).
TEST_F(ProgramTest, WithoutADisplayALineSaysWhyNamingTheDisplayAndTheCaptureProgram) {
  const struct {
    const char* name;
    std::vector<EnvChange> env;
    const char* why;
  } cases[] = {
      {"unset", {{"DISPLAY", nullptr}}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"dead", {{"DISPLAY", ":4097"}}, "the display in DISPLAY=:4097 could not be opened"},
      {"x11 only",
       {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":4097"}},
       "the display in DISPLAY=:4097 could not be opened (SDL: x11 not available)"},
      {"offscreen driver",
       {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ":4097"}},
       "SDL_VIDEODRIVER=offscreen picks a video driver that shows no window"},
  };
  for (const auto& c : cases) {
    Program program(QUORVINDALEX_PATH, {}, folder_.path(), c.env, Streams::apart);
    EXPECT_EQ(program.waitForExit(), 1) << c.name << "\n" << program.errors();
    EXPECT_EQ(program.errors(),
              std::string("quorvindalex: no window can be opened: ") + c.why +
                  ". Without a display, quorvindalex-capture records the demo into a video.\n"
                  "ERROR: Failed To Register The Window Class. (no message box could be shown)\n")
        << c.name;
    EXPECT_EQ(program.log(), "") << c.name << ": no set-up runs without a window";
  }
}

// ---------------------------------------------------------------------------
// The command line: what is printed where, and the exit codes.

struct CommandCase {
  const char* name;
  const char* arguments;
  int exitCode;
  const char* output;  // the start of standard output
  const char* errors;  // the start of the error stream; all of it for a usage error
};

class CommandLine : public testing::TestWithParam<CommandCase> {
 protected:
  TempDir folder_;
};

TEST_P(CommandLine, PrintsAndEnds) {
  const CommandCase& c = GetParam();
  // No display: none of these gets as far as a window. (SDL is kept to X,
  // whose failure to connect is silent; Wayland's library would complain.)
  const std::string status = run("cd '" + folder_.path() + "' && DISPLAY=:4097 SDL_VIDEODRIVER=x11 '" QUORVINDALEX_PATH "' " +
                                 c.arguments + " > out.txt 2> errors.txt; echo $?");
  const std::string output = run("cat '" + folder_.file("out.txt") + "'");
  const std::string errors = run("cat '" + folder_.file("errors.txt") + "'");
  EXPECT_EQ(status, std::to_string(c.exitCode) + "\n");
  EXPECT_EQ(output.rfind(c.output, 0), 0u) << output;
  EXPECT_EQ(errors.rfind(c.errors, 0), 0u) << errors;
  if (*c.output == '\0') {
    EXPECT_EQ(output, "");
  }
  if (*c.errors == '\0') {
    EXPECT_EQ(errors, "");
  }
  if (c.exitCode == 64) {
    // The reason and where the usage is, no more.
    EXPECT_EQ(errors, c.errors);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Program, CommandLine,
    testing::Values(
        CommandCase{"Help", "--help", 0, "Usage: quorvindalex [--fullscreen] [--scale K]\n", ""},
        CommandCase{"Version", "--version", 0, "quorvindalex " QV_VERSION "\n", ""},
        CommandCase{"UnknownOption", "--window", 64, "",
                    "quorvindalex: unknown option '--window'\nTry 'quorvindalex --help'.\n"},
        CommandCase{"Argument", "tamrik.qvo", 64, "",
                    "quorvindalex: unexpected argument 'tamrik.qvo'\nTry 'quorvindalex --help'.\n"},
        CommandCase{"ScaleMissing", "--scale", 64, "",
                    "quorvindalex: --scale needs a value, a whole number from 1 to 8\n"
                    "Try 'quorvindalex --help'.\n"},
        CommandCase{"ScaleOutOfRange", "--scale 0", 64, "",
                    "quorvindalex: --scale takes a whole number from 1 to 8, not '0'\n"
                    "Try 'quorvindalex --help'.\n"},
        CommandCase{"ScaleNotANumber", "--scale=big", 64, "",
                    "quorvindalex: --scale takes a whole number from 1 to 8, not 'big'\n"
                    "Try 'quorvindalex --help'.\n"},
        CommandCase{"DisplayZero", "--display 0", 64, "",
                    "quorvindalex: --display takes a display's number (1 is the primary), not '0'\n"
                    "Try 'quorvindalex --help'.\n"},
        // Without an X server there is no display to list, nor a window for
        // whatever display is chosen.
        CommandCase{"NoDisplaysToList", "--list-displays", 1, "",
                    "quorvindalex: the system lists no displays: the display in DISPLAY=:4097 could "
                    "not be opened (SDL: x11 not available)\n"},
        CommandCase{"NoDisplayToChoose", "--display 2 --fullscreen --scale 2", 1, "",
                    "quorvindalex: no window can be opened: the display in DISPLAY=:4097 could not "
                    "be opened (SDL: x11 not available)."}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, WithoutStandardOutputTheHelpIsShownInAMessageBox) {
  Program program("/bin/sh", {"-c", "exec '" QUORVINDALEX_PATH "' --help >&-"}, folder_.path(), {});
  const std::string box = program.waitForWindow([] { return windowNamed("quorvindalex"); });
  ASSERT_FALSE(box.empty()) << "no message box appeared:\n" << program.log();
  ASSERT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + box).c_str()), 0);
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
  EXPECT_EQ(windowNamed(kTitle), "");
}

}  // namespace
