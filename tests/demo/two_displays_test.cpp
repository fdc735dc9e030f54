// The real program on a desktop of two displays, 1280 x 1024 and 1024 x 768
// to its right, which SDL lists as two: an Xorg server of the test's own with
// the dummy video driver (tests/demo/two_displays.conf) on a free display
// number, its second output turned on with xrandr. (Xvfb's Xinerama screens
// are one display to SDL.) Xorg needs root; without it, or without the
// driver, every test is skipped and says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bytes.h"
#include "program_runner.h"
#include "temp_dir.h"
#include "x_display.h"

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The test's own X server, for the whole test program.
class TwoDisplayServer {
 public:
  // Empty when the server runs with both displays; otherwise why not.
  std::string start() {
    if (getuid() != 0) return "Xorg with the dummy driver needs root";
    if (runCommand("command -v Xorg").empty()) return "no Xorg (xserver-xorg-core) installed";
    if (!exists("/usr/lib/xorg/modules/drivers/dummy_drv.so")) {
      return "no dummy video driver (xserver-xorg-video-dummy) installed";
    }
    if (runCommand("command -v xrandr").empty()) return "no xrandr (x11-xserver-utils) installed";
    int number = 60;
    while (number < 200 && (exists("/tmp/.X" + std::to_string(number) + "-lock") ||
                            exists("/tmp/.X11-unix/X" + std::to_string(number)))) {
      ++number;
    }
    display_ = ":" + std::to_string(number);
    const std::string log = folder_.file("xorg.log");
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (!freopen(folder_.file("xorg.out").c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(126);
      execlp("Xorg", "Xorg", "-config", TWO_DISPLAYS_CONFIG, "-noreset", "-nolisten", "tcp", "-logfile",
             log.c_str(), display_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!xrandr("--current", nullptr)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "Xorg did not start:\n" + runCommand("tail -n 20 '" + folder_.file("xorg.out") + "'");
      }
      if (std::chrono::steady_clock::now() > deadline) return "Xorg did not answer within a minute";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string said;
    if (!xrandr("--output DUMMY0 --mode 1280x1024 --pos 0x0", &said) ||
        !xrandr("--addmode DUMMY1 1024x768", &said) ||
        !xrandr("--output DUMMY1 --mode 1024x768 --right-of DUMMY0", &said) ||
        // A full query: the server probes its outputs again, so that the
        // answer SDL asks for (the current resources, without probing)
        // holds the new layout.
        !xrandr("--query", &said)) {
      return "xrandr could not lay out the two displays:\n" + said;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    return "";
  }

  // Gives DUMMY1 a 1024 x 768 mode of its own refreshing at the rate
  // `clockMHz` makes with 1344 x 806 pixels a frame (its size and place
  // stay). False with what xrandr said.
  bool setSecondDisplayClock(const std::string& name, const std::string& clockMHz, std::string* said) {
    return xrandr("--newmode " + name + " " + clockMHz + " 1024 1048 1184 1344 768 771 777 806", said) &&
           xrandr("--addmode DUMMY1 " + name, said) && xrandr("--output DUMMY1 --mode " + name, said) &&
           xrandr("--query", said);
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  bool xrandr(const std::string& arguments, std::string* said) {
    const std::string result = runCommand("DISPLAY=" + display_ + " xrandr " + arguments +
                                          " > /dev/null 2>&1 && echo ok || echo failed");
    if (said) *said += "xrandr " + arguments + ": " + result;
    return result == "ok\n";
  }

  TempDir folder_;
  std::string display_;
  pid_t pid_ = -1;
};

TwoDisplayServer server;
std::string notRunning = "not started";

class TwoDisplays : public testing::Test {
 public:
  static void SetUpTestSuite() { notRunning = server.start(); }
  static void TearDownTestSuite() { server.stop(); }

  void SetUp() override {
    if (!notRunning.empty()) GTEST_SKIP() << "no two-display X server: " << notRunning;
    std::filesystem::copy_file(QV_BINARY_DIR "/tamrik.qvo", folder.file("tamrik.qvo"));
    display = holdMotifHintsAtom();
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) closeXDisplay(display);
  }

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    std::string text() const {
      return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) + "," +
             std::to_string(y);
    }
  };
  static Geometry geometryOf(const std::string& window) {
    const std::string info = runCommand("xwininfo -id " + window);
    return {xwininfoValue(info, "Absolute upper-left X"), xwininfoValue(info, "Absolute upper-left Y"),
            xwininfoValue(info, "Width"), xwininfoValue(info, "Height")};
  }

  // Waits until the window lies at `expected`, then until the picture in
  // the middle 512 x 256 of it is drawn.
  void expectShownAt(Program& program, const std::string& window, const std::string& expected) {
    std::string seen;
    program.waitForWindow([&]() -> std::string {
      seen = geometryOf(window).text();
      return seen == expected ? seen : "";
    });
    ASSERT_EQ(seen, expected) << program.log();
    const Geometry at = geometryOf(window);
    const std::string drawn = program.waitForWindow([&]() -> std::string {
      const Bytes middle =
          grabScreen(display, at.x + at.width / 2 - 256, at.y + at.height / 2 - 128, 512, 256);
      for (std::size_t i = 3; i < middle.size(); ++i) {
        if (middle[i] != middle[i % 3]) return "drawn";
      }
      return "";
    });
    EXPECT_EQ(drawn, "drawn") << "nothing drawn at " << expected;
  }

  int pressEscape(Program& program, const std::string& window) {
    runCommand("xdotool windowfocus --sync " + window);
    runCommand("xdotool keydown Escape");
    const int code = program.waitForExit();
    runCommand("xdotool keyup Escape");
    return code;
  }

  std::string waitForDemoWindow(Program& program) {
    return program.waitForWindow([&] { return visibleWindowOf(program.pid(), "Quorvindalex"); });
  }

  TempDir folder;
  void* display = nullptr;
};

TEST_F(TwoDisplays, ListDisplaysNamesBothWithTheirBounds) {
  Program program(QUORVINDALEX_PATH, {"--list-displays"}, folder.path(), {});
  EXPECT_EQ(program.waitForExit(), 0);
  EXPECT_EQ(program.log(), "1: DUMMY0 1280x1024 at 0,0, 85 Hz\n2: DUMMY1 1024x768 at 1280,0, 85 Hz\n");
}

struct RateCase {
  const char* name;
  const char* clockMHz;  // for DUMMY1's mode
  int refreshHz;
  std::vector<std::string> arguments;  // after --display 2
  const char* said;  // the line on standard output, empty for none
};

class RefreshRates : public TwoDisplays, public testing::WithParamInterface<RateCase> {};

// The display's rate, listed, decides between a picture at every refresh
// and 50 a second, and says so; --stepped and --smooth decide on any.
TEST_P(RefreshRates, ChooseSmoothOrSteppedFrames) {
  const RateCase& c = GetParam();
  std::string said;
  ASSERT_TRUE(server.setSecondDisplayClock(c.name, c.clockMHz, &said)) << said;
  const std::string rate = std::to_string(c.refreshHz) + " Hz";
  Program list(QUORVINDALEX_PATH, {"--list-displays"}, folder.path(), {});
  EXPECT_EQ(list.waitForExit(), 0);
  EXPECT_NE(list.log().find("2: DUMMY1 1024x768 at 1280,0, " + rate + "\n"), std::string::npos)
      << list.log();

  std::vector<std::string> arguments = {"--display", "2"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  Program program(QUORVINDALEX_PATH, arguments, folder.path(), {});
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  expectShownAt(program, window, "512x256 at 1536,256");
  EXPECT_EQ(pressEscape(program, window), 0) << program.log();
  const std::string log = program.log();
  const std::size_t line = log.find("quorvindalex: ");
  EXPECT_EQ(line == std::string::npos ? std::string() : log.substr(line, log.find('\n', line) + 1 - line),
            c.said)
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    TwoDisplays, RefreshRates,
    testing::Values(
        RateCase{"Sixty", "65.00", 60, {},
                 "quorvindalex: a new picture at every refresh of the 60 Hz display (--stepped for 50 "
                 "a second)\n"},
        RateCase{"EightyFive", "92.07744", 85, {},
                 "quorvindalex: a new picture at every refresh of the 85 Hz display (--stepped for 50 "
                 "a second)\n"},
        RateCase{"Fifty", "54.1632", 50, {},
                 "quorvindalex: 50 pictures a second, in step with the 50 Hz display (--smooth for one "
                 "at every refresh)\n"},
        RateCase{"Hundred", "108.3264", 100, {},
                 "quorvindalex: 50 pictures a second, in step with the 100 Hz display (--smooth for "
                 "one at every refresh)\n"},
        RateCase{"SteppedAtSixty", "65.00", 60, {"--stepped"}, ""},
        RateCase{"SmoothAtFifty", "54.1632", 50, {"--smooth"}, ""}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

struct SwitchCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* first;  // where the window shows at start
  // In turn: "key K" (pressed on the window) or "move X Y" (xdotool moves
  // the window, as a user dragging it would), and where it shows then.
  std::vector<std::pair<std::string, std::string>> steps;
};

class ScreenSwitches : public TwoDisplays, public testing::WithParamInterface<SwitchCase> {};

// Alt+Enter and F11 go full screen on the display the window is on, and
// back where it was before.
TEST_P(ScreenSwitches, CoverTheWindowsDisplayAndComeBackToItsPlace) {
  const SwitchCase& c = GetParam();
  Program program(QUORVINDALEX_PATH, c.arguments, folder.path(), {});
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  expectShownAt(program, window, c.first);
  for (const auto& [step, expected] : c.steps) {
    SCOPED_TRACE(step);
    if (step.rfind("move ", 0) == 0) {
      runCommand("xdotool windowmove " + window + " " + step.substr(5));
    } else {
      runCommand("xdotool windowfocus --sync " + window + " " + step);
    }
    expectShownAt(program, window, expected);
  }
  EXPECT_EQ(pressEscape(program, window), 0) << program.log();
}

INSTANTIATE_TEST_SUITE_P(
    TwoDisplays, ScreenSwitches,
    testing::Values(
        // Centred on the second display, full screen covers that one alone.
        SwitchCase{"OnTheDisplayChosen",
                   {"--display", "2"},
                   "512x256 at 1536,256",
                   {{"key alt+Return", "1024x768 at 1280,0"}, {"key F11", "512x256 at 1536,256"}}},
        // Started on the first and moved to the second: full screen there,
        // and back where it was moved; moved back to the first, the same.
        SwitchCase{"MovedToTheOtherDisplay",
                   {},
                   "512x256 at 384,384",
                   {{"move 1500 300", "512x256 at 1500,300"},
                    {"key alt+Return", "1024x768 at 1280,0"},
                    {"key F11", "512x256 at 1500,300"},
                    {"move 100 200", "512x256 at 100,200"},
                    {"key F11", "1280x1024 at 0,0"},
                    {"key alt+Return", "512x256 at 100,200"}}}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(TwoDisplays, FullScreenCoversExactlyTheDisplayChosen) {
  Program program(QUORVINDALEX_PATH, {"--fullscreen", "--display", "2"}, folder.path(), {});
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  expectShownAt(program, window, "1024x768 at 1280,0");
  // 1024 x 512 of picture, 128 black rows above and below it.
  const Bytes above = grabScreen(display, 1280, 0, 1024, 128);
  const Bytes below = grabScreen(display, 1280, 640, 1024, 128);
  ASSERT_FALSE(above.empty());
  EXPECT_TRUE(above == Bytes(above.size(), 0)) << "bar above";
  EXPECT_TRUE(below == Bytes(below.size(), 0)) << "bar below";
  EXPECT_EQ(pressEscape(program, window), 0) << program.log();
}

TEST_F(TwoDisplays, ADisplayThatIsNotThereIsAUsageErrorNamingThoseThatAre) {
  Program program(QUORVINDALEX_PATH, {"--display", "3"}, folder.path(), {});
  EXPECT_EQ(program.waitForExit(), 64);
  const std::string log = program.log();
  EXPECT_EQ(log, "quorvindalex: there is no display 3; the displays are 1 and 2\n"
                 "Try 'quorvindalex --help'.\n");
}

}  // namespace
