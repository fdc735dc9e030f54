// frame_at_clock OUT.ppm FRAMES [OPTION...]
//
// The demo as the program runs it with the given options (--fullscreen,
// --scale K, --display N, --start SECONDS), from the archive in the working
// directory, but with its clock ticked here: a first frame at the clock's
// start, as the program's loop draws one before the first tick, then before
// each of FRAMES frames one tick and the frame drawn as the main loop draws
// it (drawFrame). The window's whole back buffer after
// the last frame is written to OUT.ppm (binary PPM, top row first), so that
// runs with different options can be compared at the same clock, and the
// window's samples per pixel are said on the error stream ("frame_at_clock:
// the window has N samples per pixel", 0 when it is not multisampled). Exit
// code 0 when written, 64 for options the program would refuse, 1 otherwise.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/options.h"
#include "app/shell.h"
#include "demo/demo.h"
#include "demo/demo_clock.h"
#include "demo/demo_objects.h"
#include "platform/music_output.h"
#include "platform/periodic_timer.h"
#include "platform/platform.h"

namespace {

// A clock that never ticks by itself: the loop below calls the tick.
class HeldClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned, unsigned, TickFunction, std::uintptr_t) override { return 1; }
};

bool writePpm(const char* path, int width, int height, const std::vector<unsigned char>& bottomUp) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  const std::size_t stride = std::size_t(width) * 3;
  bool written = true;
  for (int y = height - 1; y >= 0 && written; --y) {
    written = std::fwrite(bottomUp.data() + stride * std::size_t(y), 1, stride, file) == stride;
  }
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: frame_at_clock OUT.ppm FRAMES [OPTION...]\n");
    return 1;
  }
  const long frames = std::atol(argv[2]);
  // The program's own options, after a stand-in for its name.
  std::vector<const char*> programArguments = {"quorvindalex"};
  for (int i = 3; i < argc; ++i) programArguments.push_back(argv[i]);
  const ProgramOptions options =
      parseOptions(static_cast<int>(programArguments.size()), programArguments.data());
  if (options.action != ProgramOptions::Action::Play) return kExitUsage;
  playOptions = options.play;

  if (frames < 1 || !openPlaybackWindow()) return 1;
  HeldClock clock;
  useDemoServices(clock, silentMusicOutput());
  setupDemo(playOptions.demo);
  drawFrame();
  platform().swapBuffers(windowDc);

  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  for (long n = 1; n <= frames; ++n) {
    // The window's messages (its size among them) are taken before the frame.
    WindowMessage message;
    while (platform().peekMessage(message)) {
      if (message.message != kWmQuit) platform().dispatchMessage(message);
    }
    onClockTick(1, 0, 0, 0, 0);
    drawFrame();
    if (n == frames) {
      glFinish();
      width = windowClientWidth;
      height = windowClientHeight;
      pixels.resize(std::size_t(width) * std::size_t(height) * 3);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
      GLint samples = 0;
      glGetIntegerv(GL_SAMPLES, &samples);
      std::fprintf(stderr, "frame_at_clock: the window has %d samples per pixel\n", samples);
    }
    platform().swapBuffers(windowDc);
  }
  closeWindow();
  return writePpm(argv[1], width, height, pixels) ? 0 : 1;
}
