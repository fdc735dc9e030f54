#include <atomic>
#include <cstdint>

#include "app/frame_output.h"
#include "app/shell.h"
#include "demo/demo.h"
#include "demo/demo_clock.h"
#include "platform/console.h"

bool openPlaybackWindow() {
  windowScale = playOptions.scale;
  if (!openWindow(kWindowTitle, kWindowWidth, kWindowHeight, kWindowColorBits,
                  playOptions.fullScreen)) {
    return false;
  }
  // Every window gets the frame through the frame output where the driver
  // has it; the frame-sized window can do without.
  if (startFrameOutput(kWindowWidth, kWindowHeight) || !windowLargerThanFrame()) return true;

  // The frame could only be shown at its own size: say why, and make the
  // window that size.
  consoleErrorPrint("quorvindalex: this OpenGL driver has no framebuffer objects (OpenGL 3.0 or "
                    "GL_ARB_framebuffer_object), which --fullscreen and --scale need; playing in "
                    "a %d x %d window\n",
                    kWindowWidth, kWindowHeight);
  closeWindow();
  fullScreenMode = false;
  windowScale = 1;
  return openWindow(kWindowTitle, kWindowWidth, kWindowHeight, kWindowColorBits, false);
}

void drawFrame() {
  if (!frameOutputRunning()) {
    renderFrame();
    return;
  }
  beginFrame();
  renderFrame();
  endFrame(windowClientWidth, windowClientHeight,
           fullScreenMode && playOptions.scaleGiven ? windowScale : 0);
}

void switchPlaybackScreen() {
  if (fullScreenMode) {
    switchFullScreen(false);
    return;
  }
  // Started with the window if the driver has it at all.
  if (!frameOutputRunning()) {
    consoleErrorPrint("quorvindalex: this OpenGL driver has no framebuffer objects (OpenGL 3.0 or "
                      "GL_ARB_framebuffer_object), which full screen needs; playing on in the "
                      "window\n");
    return;
  }
  if (!switchFullScreen(true)) {
    consoleErrorPrint("quorvindalex: full screen was refused; playing on in the window\n");
  }
}

namespace {

// The longest a stepped wait lasts without a tick or a message: the clock
// wakes the loop at every tick, so this only bounds a wake that went astray.
constexpr int kStepWaitMs = 100;
// Where the display does not say its refresh rate.
constexpr int kDefaultRefreshHz = 60;

// The platform the clock's thread wakes while the loop waits for a tick, or
// null when no wait wants the tick (smooth frames, a minimised window).
std::atomic<Platform*> tickWaker{nullptr};

void wakeForTick() {
  if (Platform* waker = tickWaker.load()) waker->wakeWaiting();
}

// When smooth frames are due: one refresh period apart, at most. With vsync
// the swap paces them and the period here is a tenth shorter, a guard only
// against a driver that takes the interval but never waits.
class FramePacer {
 public:
  FramePacer(int refreshHz, bool vsync)
      : periodUs_((vsync ? 900000 : 1000000) / static_cast<std::uint64_t>(refreshHz)) {}

  // Milliseconds until the next frame is due, 0 when it is due now.
  int msUntilDue(std::uint64_t now) const {
    if (now >= dueUs_) return 0;
    return static_cast<int>((dueUs_ - now + 999) / 1000);
  }

  // A frame was presented at `now`: the next is due a period after the last
  // due time, so the rate holds on average. Once more than a period behind
  // (a stall, or a swap that waits longer than the period) it is due at
  // once, and the debt is not made up with a burst of frames.
  void drawn(std::uint64_t now) {
    dueUs_ += periodUs_;
    if (dueUs_ + periodUs_ < now) dueUs_ = now;
  }

 private:
  std::uint64_t periodUs_;
  std::uint64_t dueUs_ = 0;
};

// Whether frames are drawn at every refresh of a display refreshing at
// `refreshHz` (0: unknown), as `pacing` asks. 50 ticks a second show evenly
// only where each tick lasts a whole number of refreshes.
bool smoothFrames(FramePacing pacing, int refreshHz) {
  if (pacing != FramePacing::byDisplay) return pacing == FramePacing::smooth;
  return refreshHz > 0 && refreshHz % kTicksPerSecond != 0;
}

// The choice the display's rate made, on standard output; nothing where it
// was asked for or the rate is unknown.
void sayPacing(FramePacing pacing, int refreshHz, bool smooth) {
  if (pacing != FramePacing::byDisplay || refreshHz <= 0) return;
  if (smooth) {
    consolePrint("quorvindalex: a new picture at every refresh of the %d Hz display (--stepped "
                 "for %d a second)\n",
                 refreshHz, kTicksPerSecond);
  } else {
    consolePrint("quorvindalex: %d pictures a second, in step with the %d Hz display (--smooth "
                 "for one at every refresh)\n",
                 kTicksPerSecond, refreshHz);
  }
}

}  // namespace

int quorvindalexMain() {
  if (!openPlaybackWindow()) {
    // openWindow has shown its message and released what it made.
    return 1;
  }
  Platform& system = platform();
  // A driver that refuses the interval plays on without it.
  const bool vsyncWanted = playOptions.vsync;
  const bool vsync = system.setSwapInterval(vsyncWanted ? 1 : 0) && vsyncWanted;
  const int refreshHz = system.refreshRate(mainWindow);
  FramePacer pacer(refreshHz > 0 ? refreshHz : kDefaultRefreshHz, vsync);
  DemoOptions demo = playOptions.demo;
  demo.smooth = smoothFrames(playOptions.pacing, refreshHz);
  setClockWake(wakeForTick);
  const bool contentWhole = setupDemo(demo);
  // Said once the set-up has said what it loaded.
  sayPacing(playOptions.pacing, refreshHz, demo.smooth);

  repaintNeeded = true;
  escapePressed = false;
  screenSwitchRequested = false;
  std::uint64_t drawnTicks = 0;
  int exitCode = 0;
  while (!quitRequested) {
    WindowMessage message;
    if (system.peekMessage(message)) {
      if (message.message == kWmQuit) {
        quitRequested = true;
        exitCode = static_cast<int>(message.wParam);
        break;
      }
      system.translateMessage(message);
      system.dispatchMessage(message);
      continue;
    }
    if (!windowActive) {
      // Minimised: nothing is drawn, so only a message ends the wait.
      tickWaker.store(nullptr);
      system.waitMessage(kWaitForever);
      continue;
    }
    // Escape is looked at only once every waiting message has been handled.
    if (escapePressed || keyState[kVkEscape]) {
      quitRequested = true;
      exitCode = 0;
      break;
    }
    if (screenSwitchRequested) {
      screenSwitchRequested = false;
      switchPlaybackScreen();
      continue;
    }
    if (demo.smooth) {
      const int waitMs = pacer.msUntilDue(system.microseconds());
      if (waitMs > 0) {
        system.waitMessage(waitMs);
        continue;
      }
      repaintNeeded = false;
      drawFrame();
      presentFrame();
      pacer.drawn(system.microseconds());
      continue;
    }
    // Stepped: the waker is in place before the count is read, so a tick
    // after the read ends the wait below.
    tickWaker.store(&system);
    const std::uint64_t ticks = clockTicks();
    if (repaintNeeded || ticks != drawnTicks) {
      repaintNeeded = false;
      drawnTicks = ticks;
      drawFrame();
      presentFrame();
      continue;
    }
    system.waitMessage(kStepWaitMs);
  }

  tickWaker.store(nullptr);
  setClockWake(nullptr);
  closeWindow();
  // A demo that played without some of its content ends so that a script
  // or a launcher notices.
  return exitCode == 0 && !contentWhole ? kExitContentUnreadable : exitCode;
}
