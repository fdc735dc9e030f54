#include "app/shell.h"
#include "demo/demo.h"

int quorvindalexMain() {
  if (!openWindow(kWindowTitle, kWindowWidth, kWindowHeight, kWindowColorBits, fullScreenMode)) {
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
      renderFrame();
      system.swapBuffers(windowDc);
    }
  }

  closeWindow();
  return exitCode;
}
