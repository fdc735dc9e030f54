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

}  // namespace
