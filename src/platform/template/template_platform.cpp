// A backend to copy: the Platform interface with, for every method, what a
// backend must do. As it stands each answer is the failure the method has,
// so a copy builds at once and the program ends with its "no window" message
// until the window methods are written; fill in each one. sdl/sdl_platform.cpp
// and win32/win32_platform.cpp are the working examples, tests/platform/ has
// their tests, and DESIGN.md ("The platform layer") the meanings the shell
// relies on.
#include "platform/backend.h"

namespace {

class TemplatePlatform final : public Platform {
 public:
  // Any stable non-null handle that names the running program; the shell
  // passes it back in window classes and creations.
  ModuleHandle moduleHandle() override { return nullptr; }

  // The folder of the running executable, symbolic links resolved, ending in
  // a separator; empty when the system cannot tell. The demo finds its
  // installed archive from it.
  std::string programFolder() override { return std::string(); }

  // The working folder, resolved, ending in a separator; empty when unknown.
  std::string workingFolder() override { return std::string(); }

  // Remembers the class (its procedure above all: dispatchMessage calls it
  // for the class's windows). This is where the system's windowing starts,
  // so false here, with a reason for lastError, is how a machine without a
  // display ends the program with its message instead of playing unseen.
  bool registerWindowClass(const WindowClass& /*windowClass*/) override { return false; }

  // Forgets the class; false while a window of it still exists or when it
  // was never registered.
  bool unregisterWindowClass(const char* /*className*/, ModuleHandle /*instance*/) override {
    return false;
  }

  // Why the last failed call failed, one line in the system's words; empty
  // when the system gave no reason.
  std::string lastError() override { return std::string(); }

  // Every display, the primary first, then the others in the system's order,
  // with its name, its place on the desktop and its current refresh rate (0
  // when the system does not say; the program then keeps its 50 pictures a
  // second); empty when the system cannot tell (--list-displays then ends
  // with 1).
  std::vector<DisplayInfo> displays() override { return {}; }

  // Full screen on display mode.display at the mode it is in: from now on
  // windows made or placed cover that display whatever size they ask for.
  // True once it holds; false leaves everything as it was (the shell then
  // asks whether to go on in a window).
  bool changeDisplayMode(const DisplayMode& /*mode*/) override { return false; }

  // Ends full screen and leaves the display as the user had it; nothing
  // when full screen does not hold.
  void restoreDisplayMode() override {}

  // Shows or hides the mouse pointer over the program's windows.
  void showCursor(bool /*show*/) override {}

  // The primary display's size in pixels; 0 when unknown.
  int screenWidth() override { return 0; }
  int screenHeight() override { return 0; }

  // Grows a client rectangle to the whole window's for these styles (a
  // system without frames on these styles leaves it as it is).
  void adjustWindowRect(WindowRect& /*rect*/, std::uint32_t /*style*/,
                        std::uint32_t /*exStyle*/) override {}

  // Makes a hidden window of a registered class at the place and size asked
  // for (covering the display while full screen holds); null on failure.
  WindowHandle createWindow(const WindowCreation& /*creation*/) override { return nullptr; }

  // Destroys a window this backend made; false for any other handle.
  bool destroyWindow(WindowHandle /*window*/) override { return false; }

  // Shows the window; its first exposure comes as a kWmPaint message.
  void showWindow(WindowHandle /*window*/) override {}

  // Raises the window and gives it the keyboard.
  void setForegroundWindow(WindowHandle /*window*/) override {}
  void setFocus(WindowHandle /*window*/) override {}

  // Moves a shown window to a new place and size with new styles, keeping
  // its GL context; while full screen holds, it covers that display
  // instead. False when nothing changed.
  bool placeWindow(WindowHandle /*window*/, std::uint32_t /*style*/, std::uint32_t /*exStyle*/,
                   int /*x*/, int /*y*/, int /*width*/, int /*height*/) override {
    return false;
  }

  // Where the window is now (moved by the user or a window manager, not
  // only where it was made or placed), as the window rectangle, and the
  // index in displays() of the display showing most of it: Alt+Enter goes
  // full screen there and comes back to this place. False when the system
  // cannot tell; the shell then uses the display it was started on.
  bool windowPlace(WindowHandle /*window*/, WindowPlace& /*place*/) override { return false; }

  // The window's device context: any handle the context calls below accept
  // for this window; null for a window this backend did not make.
  DcHandle getDc(WindowHandle /*window*/) override { return nullptr; }
  bool releaseDc(WindowHandle /*window*/, DcHandle /*dc*/) override { return false; }

  // The best pixel format for the request (double-buffered RGBA with the
  // colour and depth bits it asks for, or the nearest below), as a 1-based
  // index; 0 when none fits.
  int choosePixelFormat(DcHandle /*dc*/, const PixelFormatDescriptor& /*request*/) override {
    return 0;
  }

  // Gives the window the chosen format, once; a second call fails.
  bool setPixelFormat(DcHandle /*dc*/, int /*format*/,
                      const PixelFormatDescriptor& /*request*/) override {
    return false;
  }

  // An OpenGL context for the window's format, not made current (the
  // context current before stays current); null on failure.
  GlContextHandle createContext(DcHandle /*dc*/) override { return nullptr; }

  // Makes the context current on the window; (null, null) releases the
  // current one.
  bool makeCurrent(DcHandle /*dc*/, GlContextHandle /*context*/) override { return false; }

  bool deleteContext(GlContextHandle /*context*/) override { return false; }
  GlContextHandle currentContext() override { return nullptr; }

  // Presents the back buffer (blocking until the refresh when the swap
  // interval is 1 and the driver does so).
  bool swapBuffers(DcHandle /*dc*/) override { return false; }

  // The current context's swap interval: 0 presents at once, 1 at the next
  // refresh. False when the driver refuses it, which is not an error: the
  // program plays without vsync.
  bool setSwapInterval(int /*interval*/) override { return false; }

  // The refresh rate of the display showing the window, in Hz; 0 when
  // unknown (smooth frames then pace themselves at 60 Hz).
  int refreshRate(WindowHandle /*window*/) override { return 0; }

  // A steady clock in microseconds that never goes back; its zero is
  // arbitrary. Smooth frames are paced by it, so one that stands still
  // draws a frame at every pass.
  std::uint64_t microseconds() override { return 0; }

  // Removes the next waiting message, without waiting; false when none
  // waits. A posted quit comes as kWmQuit once no other message waits.
  // System events become messages with their Win32 numbers and layouts:
  // Escape is key 27, a key pressed with Alt held is kWmSysKeyDown with
  // kKeyAltHeld, a repeat has kKeyWasDown, minimising deactivates, a close
  // request is kWmClose, an exposure kWmPaint.
  bool peekMessage(WindowMessage& /*message*/) override { return false; }

  // Sleeps until a message waits, wakeWaiting is called or timeoutMs has
  // passed (kWaitForever: no limit); false when the time ran out. A wake
  // that came while nobody waited ends the next wait at once. It must
  // really sleep: the loop calls it whenever there is nothing to draw.
  bool waitMessage(int /*timeoutMs*/) override { return false; }

  // Ends the main thread's waitMessage, or the next one. The one method any
  // thread may call (the clock's thread does, at every tick).
  void wakeWaiting() override {}

  // Whatever the system needs between peeking and dispatching a message.
  void translateMessage(const WindowMessage& /*message*/) override {}

  // Calls the procedure of the message's window class and returns its
  // result; 0 for a message to no window of this backend.
  std::intptr_t dispatchMessage(const WindowMessage& /*message*/) override { return 0; }

  // Posts kWmQuit with the exit code as wParam.
  void postQuitMessage(int /*exitCode*/) override {}

  // The system's default handling of a message the procedure left alone.
  std::intptr_t defWindowProc(WindowHandle /*window*/, std::uint32_t /*message*/,
                              std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/) override {
    return 0;
  }

  // A modal box with no owner window: the text, the caption, the buttons
  // and icon of `type` (kMbOk or kMbYesNo with a kMbIcon... value). The
  // answer is kIdOk, kIdYes or kIdNo; 0 when no box could be shown, and the
  // text is then best written to the error stream, so that it is not lost.
  int messageBox(const char* /*text*/, const char* /*caption*/, std::uint32_t /*type*/) override {
    return 0;
  }
};

}  // namespace

Platform& systemPlatform() {
  static TemplatePlatform platform;
  return platform;
}
