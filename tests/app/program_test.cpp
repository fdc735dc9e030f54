// The real program under Xvfb, checked from outside with X tools: the window
// it shows, and how Escape, a close request and a missing display end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

  TempDir folder_;
  void* display_ = nullptr;
};

TEST_F(ProgramTest, ShowsABorderlessCentredWindowAndEscapeEndsItWithZero) {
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

TEST_F(ProgramTest, WhenNoBoxCanBeShownTheMessageGoesToTheErrorStream) {
  // The offscreen driver is refused, and with no X server to draw a box on,
  // the message is written out instead; the program still ends with 1.
  Program program(QUORVINDALEX_PATH, folder_.path(),
                  {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ":4097"}});
  EXPECT_EQ(program.waitForExit(), 1) << program.log();
  EXPECT_NE(program.log().find("ERROR: Failed To Register The Window Class. (no message box: "),
            std::string::npos)
      << program.log();
}

// Where no window can be opened, one line after the message says why, in the
// window system's words, and what records the demo without a display.
TEST_F(ProgramTest, WithoutADisplayALineSaysWhyAndNamesTheCaptureProgram) {
  const struct {
    const char* driver;
    const char* why;
  } cases[] = {
      {"offscreen", "SDL found no display, only its \"offscreen\" video driver, which shows no window"},
      {"x11", "SDL found no display (x11 not available)"},
  };
  for (const auto& c : cases) {
    Program program(QUORVINDALEX_PATH, folder_.path(), {{"SDL_VIDEODRIVER", c.driver}, {"DISPLAY", ":4097"}});
    EXPECT_EQ(program.waitForExit(), 1) << program.log();
    const std::string line = std::string("quorvindalex: no window can be opened: ") + c.why +
                             ". Without a display, quorvindalex-capture records the demo into a video.\n";
    const std::string log = program.log();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_LT(log.find("Failed To Register The Window Class."), log.find(line)) << log;
  }
}

// ---------------------------------------------------------------------------
// The command line: what is printed where, and the exit codes.

struct CommandCase {
  const char* name;
  const char* arguments;
  int exitCode;
  const char* output;  // the start of standard output
  const char* errors;  // the start of the error stream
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
    EXPECT_NE(errors.find("\n  64  the command line was not understood\n"), std::string::npos) << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Program, CommandLine,
    testing::Values(
        CommandCase{"Help", "--help", 0, "Usage: quorvindalex [--fullscreen] [--scale K]\n", ""},
        CommandCase{"Version", "--version", 0, "quorvindalex " QV_VERSION "\n", ""},
        CommandCase{"UnknownOption", "--window", 64, "", "quorvindalex: unknown option '--window'\n\nUsage: "},
        CommandCase{"Argument", "tamrik.qvo", 64, "", "quorvindalex: unexpected argument 'tamrik.qvo'\n"},
        CommandCase{"ScaleMissing", "--scale", 64, "",
                    "quorvindalex: --scale needs a value, a whole number from 1 to 8\n"},
        CommandCase{"ScaleOutOfRange", "--scale 0", 64, "",
                    "quorvindalex: --scale takes a whole number from 1 to 8, not '0'\n"},
        CommandCase{"ScaleNotANumber", "--scale=big", 64, "",
                    "quorvindalex: --scale takes a whole number from 1 to 8, not 'big'\n"},
        CommandCase{"DisplayZero", "--display 0", 64, "",
                    "quorvindalex: --display takes a display's number (1 is the primary), not '0'\n"},
        // Without an X server there is no display to list, nor a window for
        // whatever display is chosen.
        CommandCase{"NoDisplaysToList", "--list-displays", 1, "",
                    "quorvindalex: the system lists no displays: SDL found no display (x11 not available)\n"},
        CommandCase{"NoDisplayToChoose", "--display 2 --fullscreen --scale 2", 1, "",
                    "ERROR: Failed To Register The Window Class. (no message box: "}),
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
