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
  EXPECT_EQ(program.log(), "1: DUMMY0 1280x1024 at 0,0\n2: DUMMY1 1024x768 at 1280,0\n");
}

// Centred on the second display; full screen from there (Alt+Enter) covers
// that display alone, and back (F11) it is where it was.
TEST_F(TwoDisplays, TheWindowIsCentredOnTheDisplayChosenAndSwitchesOnIt) {
  Program program(QUORVINDALEX_PATH, {"--display", "2"}, folder.path(), {});
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  expectShownAt(program, window, "512x256 at 1536,256");
  runCommand("xdotool windowfocus --sync " + window + " key alt+Return");
  expectShownAt(program, window, "1024x768 at 1280,0");
  runCommand("xdotool windowfocus --sync " + window + " key F11");
  expectShownAt(program, window, "512x256 at 1536,256");
  EXPECT_EQ(pressEscape(program, window), 0) << program.log();
}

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
