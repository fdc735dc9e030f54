// How the real program plays under Xvfb, measured from outside: the frames it
// presents (counted by the swap shim between two marks), a quick Escape tap,
// the processor time it takes while minimised (under a window manager), the
// cap on smooth frames, and a muted run that opens no audio device. Xvfb has
// no vsync and no refresh rate, so smooth frames are capped at 60 a second.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "demo/demo.h"
#include "program_runner.h"
#include "temp_dir.h"
#include "x_display.h"

namespace {

using namespace std::chrono_literals;

// CPU time of every thread of the process so far, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis; utime and stime are the
  // 12th and 13th of them.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stod(field);
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

struct Marks {
  std::vector<long long> swaps, ns;
};

// The shim's marks, written when the program ends.
Marks readMarks(const std::string& path) {
  Marks marks;
  std::ifstream log(path);
  std::string word;
  while (log >> word) {
    if (word != "mark") continue;
    long long index, swaps, ns;
    log >> index >> swaps >> ns;
    marks.swaps.push_back(swaps);
    marks.ns.push_back(ns);
  }
  return marks;
}

class PlaybackTest : public testing::Test {
 public:
  void SetUp() override {
    display = holdMotifHintsAtom();
    ASSERT_NE(display, nullptr) << "needs an X display: run under xvfb-run -a";
  }
  void TearDown() override { closeXDisplay(display); }

  std::vector<EnvChange> shimmed(std::vector<EnvChange> env = {}) {
    env.push_back({"LD_PRELOAD", SWAP_SHIM_PATH});
    env.push_back({"QV_SWAP_LOG", swapLog.c_str()});
    return env;
  }

  std::string waitForDemoWindow(Program& program) {
    return program.waitForWindow([&] { return visibleWindowOf(program.pid(), "Quorvindalex"); });
  }

  // Frames presented per second over `span`, from the second mark on (the
  // first frames come while the archive is read); the program is ended with
  // a close request, and ends with `exitCode`.
  double framesPerSecond(Program& program, const std::string& window, std::chrono::seconds span,
                         int exitCode = 0) {
    std::this_thread::sleep_for(1s);
    kill(program.pid(), SIGUSR1);
    std::this_thread::sleep_for(span);
    kill(program.pid(), SIGUSR1);
    close(program, window, exitCode);
    const Marks marks = readMarks(swapLog);
    if (marks.swaps.size() != 2) {
      ADD_FAILURE() << "the shim wrote " << marks.swaps.size() << " marks\n" << program.log();
      return 0;
    }
    return double(marks.swaps[1] - marks.swaps[0]) / (double(marks.ns[1] - marks.ns[0]) / 1e9);
  }

  void close(Program& program, const std::string& window, int exitCode = 0) {
    EXPECT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + window).c_str()), 0);
    EXPECT_EQ(program.waitForExit(), exitCode) << program.log();
  }

  // Without its archive the program says so in a box before it plays (and
  // ends with 3): the box is closed as a user would.
  void closeTheMissingArchiveBox(Program& program) {
    const std::string box = program.waitForWindow([] { return windowNamed("quorvindalex"); });
    ASSERT_TRUE(closeWindowById(SEND_CLOSE_PATH, box)) << "no box:\n" << program.log();
  }

  TempDir folder;
  std::string swapLog = folder.file("swaps.log");
  void* display = nullptr;
};

// Without the archive a frame costs next to nothing, so the rate is the
// loop's own: one frame per 20 ms tick, where a loop that draws whenever it
// is idle draws hundreds.
TEST_F(PlaybackTest, SteppedItDrawsOneFramePerTick) {
  Program program(QUORVINDALEX_PATH, folder.path(), shimmed());
  closeTheMissingArchiveBox(program);
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << program.log();
  const double fps = framesPerSecond(program, window, 5s, kExitContentUnreadable);
  EXPECT_GE(fps, 48.0);
  EXPECT_LE(fps, 52.0);
}

// Xvfb offers no swap interval and no refresh rate: at most 60 a second.
TEST_F(PlaybackTest, SmoothWithoutVsyncDrawsAtMostTheDisplaysRate) {
  Program program(QUORVINDALEX_PATH, {"--smooth", "--no-vsync"}, folder.path(), shimmed());
  closeTheMissingArchiveBox(program);
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << program.log();
  const double fps = framesPerSecond(program, window, 5s, kExitContentUnreadable);
  EXPECT_GT(fps, 52.0) << "no more frames than ticks";
  EXPECT_LE(fps, 61.5);
}

// Pressed and released within 10 ms, or at once (both events then come in
// one run of messages), before the loop's next look.
TEST_F(PlaybackTest, AQuickEscapeTapEndsItWithZero) {
  std::filesystem::copy_file(QV_BINARY_DIR "/tamrik.qvo", folder.file("tamrik.qvo"));
  for (const char* hold : {"sleep 0.01 ", ""}) {
    SCOPED_TRACE(*hold ? "10 ms" : "at once");
    Program program(QUORVINDALEX_PATH, folder.path(), {});
    const std::string window = waitForDemoWindow(program);
    ASSERT_FALSE(window.empty()) << program.log();
    std::this_thread::sleep_for(1s);
    runCommand("xdotool windowfocus --sync " + window + " keydown --delay 0 Escape " + hold +
               "keyup --delay 0 Escape");
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
  }
}

// Minimised under a window manager it waits for messages only; restored, it
// answers Escape again.
TEST_F(PlaybackTest, MinimisedItUsesAlmostNoProcessorTime) {
  Program manager("/usr/bin/openbox", {"--sm-disable"}, folder.path(), {});
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(manager.running()) << "openbox (scripts/setup installs it) did not start:\n"
                                 << manager.log();
  std::filesystem::copy_file(QV_BINARY_DIR "/tamrik.qvo", folder.file("tamrik.qvo"));
  Program program(QUORVINDALEX_PATH, {"--mute"}, folder.path(), {});
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << program.log();
  std::this_thread::sleep_for(2s);
  const double playing0 = cpuSeconds(program.pid());
  std::this_thread::sleep_for(2s);
  const double playing = (cpuSeconds(program.pid()) - playing0) / 2;

  runCommand("xdotool windowminimize --sync " + window);
  std::this_thread::sleep_for(1s);
  const double minimised0 = cpuSeconds(program.pid());
  std::this_thread::sleep_for(4s);
  const double minimised = (cpuSeconds(program.pid()) - minimised0) / 4;
  EXPECT_LT(minimised, 0.1) << "playing it took " << playing << " CPU s/s";

  runCommand("xdotool windowactivate --sync " + window);
  runCommand("xdotool windowfocus --sync " + window + " keydown Escape sleep 0.3 keyup Escape");
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

bool uniform(const Bytes& rgb) {
  for (std::size_t i = 3; i < rgb.size(); ++i)
    if (rgb[i] != rgb[i % 3]) return false;
  return true;
}

// SDL's disk audio driver writes its file when a device is opened.
TEST_F(PlaybackTest, MutedItPlaysWithoutOpeningAnAudioDevice) {
  std::filesystem::copy_file(QV_BINARY_DIR "/tamrik.qvo", folder.file("tamrik.qvo"));
  for (bool mute : {true, false}) {
    SCOPED_TRACE(mute ? "--mute" : "no options");
    const std::string audio = folder.file(mute ? "muted.raw" : "heard.raw");
    std::vector<std::string> arguments;
    if (mute) arguments.push_back("--mute");
    Program program(QUORVINDALEX_PATH, arguments, folder.path(),
                    {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.c_str()}});
    const std::string window = waitForDemoWindow(program);
    ASSERT_FALSE(window.empty()) << program.log();
    const std::string info = runCommand("xwininfo -id " + window);
    const int x = xwininfoValue(info, "Absolute upper-left X");
    const int y = xwininfoValue(info, "Absolute upper-left Y");
    Bytes first;
    const std::string drawn = program.waitForWindow([&]() -> std::string {
      first = grabScreen(display, x, y, 512, 256);
      return !first.empty() && !uniform(first) ? "drawn" : "";
    });
    ASSERT_EQ(drawn, "drawn") << program.log();
    std::this_thread::sleep_for(2s);
    EXPECT_NE(grabScreen(display, x, y, 512, 256), first) << "the picture does not move";
    close(program, window);
    EXPECT_EQ(std::filesystem::exists(audio), !mute);
  }
}

}  // namespace
