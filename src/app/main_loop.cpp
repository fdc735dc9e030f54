#include "app/scaled_output.h"
#include "app/shell.h"
#include "demo/demo.h"
#include "platform/console.h"

bool openPlaybackWindow() {
  if (!openWindow(kWindowTitle, kWindowWidth, kWindowHeight, kWindowColorBits, fullScreenMode)) {
    return false;
  }
  if (!windowLargerThanFrame() || startScaledOutput(kWindowWidth, kWindowHeight)) return true;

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
  if (!scaledOutputRunning()) {
    renderFrame();
    return;
  }
  beginScaledFrame();
  renderFrame();
  endScaledFrame(windowClientWidth, windowClientHeight);
}

int quorvindalexMain() {
  if (!openPlaybackWindow()) {
    // openWindow has shown its message and released what it made.
    return 1;
  }
  setupDemo();

  Platform& system = platform();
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
    } else if (windowActive) {
      // Escape is looked at only once every waiting message has been handled.
      if (keyState[kVkEscape]) {
        quitRequested = true;
        exitCode = 0;
        break;
      }
      drawFrame();
      system.swapBuffers(windowDc);
    }
  }

  closeWindow();
  return exitCode;
}
