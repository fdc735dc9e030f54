// The real program on a Wayland compositor: weston with its X11 backend, its
// one 1280 x 800 output a window of the test's X display, a private runtime
// folder, and its desktop shell with no panel and a magenta background, so
// that whatever is not magenta in the output is the program's window. The
// program runs on SDL's wayland driver with no X display of its own. Where
// weston is missing or does not start, every test is skipped and says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bytes.h"
#include "program_runner.h"
#include "temp_dir.h"
#include "x_display.h"

namespace {

constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 800;
const char* const kSocket = "quorvindalex-test";
const char* const kOutputWindow = "Weston Compositor - screen0";

// The compositor, for the whole test program.
class Compositor {
 public:
  // Empty when weston runs and shows its output; otherwise why not.
  std::string start() {
    if (runCommand("command -v weston").empty()) return "no weston (package weston) installed";
    if (!std::getenv("DISPLAY")) return "no X display for weston's X11 backend";
    chmod(folder_.path().c_str(), 0700);
    std::ofstream(folder_.file("weston.ini")) << "[core]\nidle-time=0\n"
                                                 "[shell]\nbackground-color=0xffff00ff\n"
                                                 "panel-position=none\nlocking=false\n"
                                                 "animation=none\nstartup-animation=none\n";
    const std::string width = "--width=" + std::to_string(kOutputWidth);
    const std::string height = "--height=" + std::to_string(kOutputHeight);
    const std::string socket = std::string("--socket=") + kSocket;
    const std::string config = "--config=" + folder_.file("weston.ini");
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      if (!freopen(folder_.file("weston.log").c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) {
        _exit(126);
      }
      execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", width.c_str(),
             height.c_str(), socket.c_str(), config.c_str(), "--idle-time=0",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "weston did not start:\n" + runCommand("tail -n 20 '" + folder_.file("weston.log") + "'");
      }
      struct stat info;
      if (stat(folder_.file(kSocket).c_str(), &info) == 0 && !windowNamed(kOutputWindow).empty()) break;
      if (std::chrono::steady_clock::now() > deadline) return "weston did not come up within 30 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string info = runCommand("xwininfo -name '" + std::string(kOutputWindow) + "'");
    outputX_ = xwininfoValue(info, "Absolute upper-left X");
    outputY_ = xwininfoValue(info, "Absolute upper-left Y");
    return "";
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string& runtimeFolder() const { return folder_.path(); }
  int outputX() const { return outputX_; }
  int outputY() const { return outputY_; }

 private:
  TempDir folder_;
  pid_t pid_ = -1;
  int outputX_ = 0;
  int outputY_ = 0;
};

Compositor compositor;
std::string notRunning = "not started";

// The program's window as the compositor shows it: the rows and columns of
// the output with more than a cursor's worth of pixels that are not the
// background.
struct Shown {
  int x = 0, y = 0, width = 0, height = 0;
  bool drawn = false;  // more than one colour inside
  std::string text() const {
    return std::to_string(width) + "x" + std::to_string(height) + (drawn ? "" : " (nothing drawn)");
  }
};

Shown shownOn(void* display) {
  Shown shown;
  const Bytes output = grabScreen(display, compositor.outputX(), compositor.outputY(), kOutputWidth,
                                  kOutputHeight);
  if (output.empty()) return shown;
  std::vector<int> rows(kOutputHeight), columns(kOutputWidth);
  for (int y = 0; y < kOutputHeight; ++y) {
    for (int x = 0; x < kOutputWidth; ++x) {
      const std::size_t i = (std::size_t(y) * kOutputWidth + std::size_t(x)) * 3;
      if (output[i] == 255 && output[i + 1] == 0 && output[i + 2] == 255) continue;
      ++rows[std::size_t(y)];
      ++columns[std::size_t(x)];
    }
  }
  constexpr int kCursor = 64;
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = 0; y < kOutputHeight; ++y) {
    if (rows[std::size_t(y)] <= kCursor) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  for (int x = 0; x < kOutputWidth; ++x) {
    if (columns[std::size_t(x)] <= kCursor) continue;
    if (left < 0) left = x;
    right = x;
  }
  if (top < 0 || left < 0) return shown;
  shown = Shown{left, top, right - left + 1, bottom - top + 1, false};
  const std::size_t first = (std::size_t(top + shown.height / 2) * kOutputWidth + std::size_t(left)) * 3;
  for (int x = 1; x < shown.width && !shown.drawn; ++x) {
    for (int c = 0; c < 3; ++c) shown.drawn |= output[first + std::size_t(x) * 3 + std::size_t(c)] != output[first + std::size_t(c)];
  }
  return shown;
}

class OnWayland : public testing::Test {
 public:
  static void SetUpTestSuite() { notRunning = compositor.start(); }
  static void TearDownTestSuite() { compositor.stop(); }

  void SetUp() override {
    if (!notRunning.empty()) GTEST_SKIP() << "no Wayland compositor: " << notRunning;
    std::filesystem::copy_file(QV_BINARY_DIR "/tamrik.qvo", folder.file("tamrik.qvo"));
    display = holdMotifHintsAtom();
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) closeXDisplay(display);
  }

  // The program on the compositor alone: no X display of its own. (The
  // shim keeps Mesa's EGL driver loaded to the end, for the sanitizer
  // build's leak check: keep_libraries_shim.c.)
  std::vector<EnvChange> waylandOnly() const {
    return {{"SDL_VIDEODRIVER", "wayland"},
            {"WAYLAND_DISPLAY", kSocket},
            {"XDG_RUNTIME_DIR", compositor.runtimeFolder().c_str()},
            {"DISPLAY", nullptr},
            {"LD_PRELOAD", KEEP_LIBRARIES_SHIM_PATH}};
  }

  // Waits until the window shows as `expected` ("WxH"), drawn.
  void expectShown(Program& program, const std::string& expected) {
    std::string seen;
    program.waitForWindow([&]() -> std::string {
      seen = shownOn(display).text();
      return seen == expected ? seen : "";
    });
    EXPECT_EQ(seen, expected) << program.log();
  }

  // Keys go to weston's output window, which hands them to the window it
  // has focused: the program's. Typed as a keyboard would (XTEST), not sent
  // to the window, which weston would ignore.
  void press(const std::string& keys) {
    runCommand("xdotool windowfocus --sync " + windowNamed(kOutputWindow));
    runCommand("xdotool key " + keys);
  }

  TempDir folder;
  void* display = nullptr;
};

struct WaylandCase {
  const char* name;
  std::vector<std::string> arguments;
  // What shows at start, then after each key in turn.
  std::string first;
  std::vector<std::pair<std::string, std::string>> keys;
};

class WaylandPlay : public OnWayland, public testing::WithParamInterface<WaylandCase> {};

TEST_P(WaylandPlay, ShowsTheWindowSwitchesAndEndsWithEscape) {
  const WaylandCase& c = GetParam();
  Program program(QUORVINDALEX_PATH, c.arguments, folder.path(), waylandOnly());
  expectShown(program, c.first);
  for (const auto& [key, expected] : c.keys) {
    SCOPED_TRACE(key);
    press(key);
    expectShown(program, expected);
  }
  press("Escape");
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
  const std::string log = program.log();
  for (const char* complaint : {"no framebuffer objects", "was refused", "needs a"}) {
    EXPECT_EQ(log.find(complaint), std::string::npos) << log;
  }
}

const std::string kWholeOutput = std::to_string(kOutputWidth) + "x" + std::to_string(kOutputHeight);

INSTANTIATE_TEST_SUITE_P(
    Wayland, WaylandPlay,
    testing::Values(WaylandCase{"Window", {}, "512x256", {}},
                    WaylandCase{"ScaleTwo", {"--scale", "2"}, "1024x512", {}},
                    // The bars are black, so the whole output is not the
                    // background.
                    WaylandCase{"FullScreen", {"--fullscreen"}, kWholeOutput, {}},
                    WaylandCase{"FullScreenAtScaleTwo", {"--fullscreen", "--scale", "2"}, kWholeOutput, {}},
                    WaylandCase{"AltEnterAndF11Switch",
                                {},
                                "512x256",
                                {{"alt+Return", kWholeOutput}, {"F11", "512x256"}}}),
    [](const testing::TestParamInfo<WaylandCase>& info) { return std::string(info.param.name); });

// Full screen shows the frame as large as fits the output, between black
// bars: 1280 x 640 with 80 black rows above and below.
TEST_F(OnWayland, FullScreenShowsTheFrameBetweenBlackBars) {
  Program program(QUORVINDALEX_PATH, {"--fullscreen"}, folder.path(), waylandOnly());
  expectShown(program, kWholeOutput);
  // Once the compositor has shown the full-screen surface at its size.
  Bytes above, below, middle;
  const std::string barsBlack = program.waitForWindow([&]() -> std::string {
    above = grabScreen(display, compositor.outputX(), compositor.outputY(), kOutputWidth, 80);
    below = grabScreen(display, compositor.outputX(), compositor.outputY() + 720, kOutputWidth, 80);
    return !above.empty() && above == Bytes(above.size(), 0) && below == Bytes(below.size(), 0) ? "black" : "";
  });
  EXPECT_EQ(barsBlack, "black") << "the bars above and below are not black";
  middle = grabScreen(display, compositor.outputX(), compositor.outputY() + 80, kOutputWidth, 640);
  std::size_t black = 0;
  for (std::size_t i = 0; i + 2 < middle.size(); i += 3) black += middle[i] == 0 && middle[i + 1] == 0 && middle[i + 2] == 0;
  EXPECT_LT(black, middle.size() / 3 / 10) << "the picture between the bars is mostly black";
  press("Escape");
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

}  // namespace
