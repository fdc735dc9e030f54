#include "app/shell.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/frame_output.h"
#include "platform/console.h"

// The shell's state; resetShellState gives each its start value, before
// main runs (shellStateAtStart below) and for every test that asks.
PlayOptions playOptions;
bool fullScreenMode;
int windowScale;
int windowClientWidth;
int windowClientHeight;
bool windowActive;
bool keyState[256];
bool escapePressed;
bool screenSwitchRequested;
bool repaintNeeded;
bool quitRequested;

ModuleHandle appInstance;
WindowHandle mainWindow;
DcHandle windowDc;
GlContextHandle glContext;

PixelFormatDescriptor requestedPixelFormat;

const char* const kWindowTitle = ".: Quorvindalex [kelvantorium] :.";
const char* const kWindowClassName = "OpenGL";

namespace {

// The minimise box draws nothing on a popup window; it lets the window
// manager minimise it (Wine passes a window manager's minimise on to a
// window only when it has one).
constexpr std::uint32_t kWindowStyle =
    kWsPopup | kWsClipSiblings | kWsClipChildren | kWsMinimizeBox;
constexpr std::uint32_t kWindowExStyle = kWsExAppWindow | kWsExWindowEdge;
constexpr std::uint32_t kFullScreenExStyle = kWsExAppWindow;

// What openWindow made, for switchFullScreen: the frame's size and depth,
// and the window's own place.
int frameWidth = 0;
int frameHeight = 0;
int frameColorBits = 0;
WindowCreation windowedPlace;

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The bounds of display `index` (into the system's list), or the screen
// from the origin where the system does not list it.
ScreenArea displayArea(Platform& system, std::size_t index) {
  const std::vector<DisplayInfo> displays = system.displays();
  if (index < displays.size()) {
    const DisplayInfo& display = displays[index];
    return ScreenArea{display.x, display.y, display.width, display.height};
  }
  return ScreenArea{0, 0, system.screenWidth(), system.screenHeight()};
}

// What the window is centred on and full screen covers at start: the chosen
// display's bounds or, with none chosen (or one the system does not list),
// the screen from the origin.
ScreenArea chosenArea() {
  Platform& system = platform();
  const int chosen = playOptions.display;
  if (chosen > 0) return displayArea(system, static_cast<std::size_t>(chosen - 1));
  return ScreenArea{0, 0, system.screenWidth(), system.screenHeight()};
}

// The display --display names, 0 (the primary) without it.
int chosenDisplay() { return playOptions.display > 0 ? playOptions.display - 1 : 0; }

DisplayMode fullScreenRequest(int width, int height, int colorBits, int display) {
  DisplayMode mode;
  mode.width = width;
  mode.height = height;
  mode.bitsPerPixel = colorBits;
  mode.display = display;
  return mode;
}

void fillPixelFormat(int colorBits) {
  PixelFormatDescriptor& pfd = requestedPixelFormat;
  std::memset(&pfd, 0, sizeof pfd);
  pfd.nSize = sizeof(PixelFormatDescriptor);
  pfd.nVersion = 1;
  pfd.dwFlags = kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer;
  pfd.iPixelType = kPfdTypeRgba;
  pfd.cColorBits = static_cast<std::uint8_t>(colorBits);
  pfd.cDepthBits = 32;
  pfd.iLayerType = kPfdMainPlane;
}

// A failed context step: release what was made, then say which step it was.
bool failContextStep(const char* text) {
  closeWindow();
  platform().messageBox(text, "ERROR", kMbOk | kMbIconWarning);
  return false;
}

// The largest scale, at most the one asked for and at least 1, whose window
// fits the screen.
int fittingScale(int requested, int width, int height, int screenWidth, int screenHeight) {
  int scale = requested;
  while (scale > 1 && (width * scale > screenWidth || height * scale > screenHeight)) --scale;
  return scale;
}

// Step 2 of openWindow: the window class. Mostly a machine without a
// display fails here: a line says what the system said and what can record
// the demo there, then the message box follows (where no box can be shown,
// its text comes after the line).
bool registerShellClass(Platform& system) {
  WindowClass windowClass;
  windowClass.style = kCsHRedraw | kCsVRedraw | kCsOwnDc;
  windowClass.procedure = windowProcedure;
  windowClass.instance = appInstance;
  windowClass.className = kWindowClassName;
  if (system.registerWindowClass(windowClass)) return true;
  const std::string reason = system.lastError();
  consoleErrorPrint("quorvindalex: no window can be opened: %s. Without a display, "
                    "quorvindalex-capture records the demo into a video.\n",
                    reason.empty() ? "the window system gave no reason" : reason.c_str());
  system.messageBox("Failed To Register The Window Class.", "ERROR", kMbOk | kMbIconWarning);
  return false;
}

// Steps 3 and 4: full screen when it is asked for, or the window when the
// user accepts it instead; the extended style the window gets. False when
// the user declined both.
bool enterFullScreenOrAsk(Platform& system, int width, int height, int colorBits,
                          std::uint32_t* exStyle) {
  *exStyle = kWindowExStyle;
  if (!fullScreenMode) return true;
  if (system.changeDisplayMode(fullScreenRequest(width, height, colorBits, chosenDisplay()))) {
    system.showCursor(false);
    *exStyle = kFullScreenExStyle;
    return true;
  }
  if (system.messageBox("Nie ma fulskrina. W oknie?", "", kMbYesNo | kMbIconWarning) == kIdYes) {
    fullScreenMode = false;
    return true;
  }
  system.messageBox("To ja znikam.", "", kMbOk | kMbIconError);
  return false;
}

// windowScale brought down to the largest that fits the area, said on the
// error stream when it is less than asked: in a window, or full screen with
// a scale given.
void fitWindowScale(const ScreenArea& area, int width, int height) {
  if (windowScale <= 1) return;
  const int fitting = fittingScale(windowScale, width, height, area.width, area.height);
  if (fitting != windowScale && !fullScreenMode) {
    consoleErrorPrint("quorvindalex: --scale %d needs a %d x %d window, larger than the %d x %d "
                      "screen; using --scale %d (%d x %d)\n",
                      windowScale, width * windowScale, height * windowScale, area.width,
                      area.height, fitting, width * fitting, height * fitting);
  } else if (fitting != windowScale && playOptions.scaleGiven) {
    consoleErrorPrint("quorvindalex: --scale %d makes a %d x %d picture, larger than the %d x %d "
                      "screen; full screen at --scale %d (%d x %d)\n",
                      windowScale, width * windowScale, height * windowScale, area.width,
                      area.height, fitting, width * fitting, height * fitting);
  }
  windowScale = fitting;
}

// Steps 5 and 6: the window, centred on the area at windowScale times the
// frame's size. It is made at its own place and size, kept for a switch
// back from full screen; full screen covers the display whatever it is made
// with.
bool createMainWindow(Platform& system, const char* title, const ScreenArea& area, int width,
                      int height, int colorBits, std::uint32_t exStyle) {
  const int scale = windowScale < 1 ? 1 : windowScale;
  windowClientWidth = fullScreenMode ? area.width : width * scale;
  windowClientHeight = fullScreenMode ? area.height : height * scale;
  WindowRect rect;
  rect.right = width * scale;
  rect.bottom = height * scale;
  system.adjustWindowRect(rect, kWsPopup, kWindowExStyle);

  WindowCreation creation;
  creation.exStyle = exStyle;
  creation.className = kWindowClassName;
  creation.title = title;
  creation.style = kWindowStyle;
  // Fixed offsets: they centre the 512 × 256 window (times the scale)
  // whatever size was asked.
  creation.x = area.x + area.width / 2 - 256 * scale;
  creation.y = area.y + area.height / 2 - 128 * scale;
  creation.width = rect.right - rect.left;
  creation.height = rect.bottom - rect.top;
  creation.instance = appInstance;
  windowedPlace = creation;
  windowedPlace.exStyle = kWindowExStyle;
  frameWidth = width;
  frameHeight = height;
  frameColorBits = colorBits;
  mainWindow = system.createWindow(creation);
  if (mainWindow) return true;
  closeWindow();
  system.messageBox("Blad utworzenia okna.", "Buond", kMbOk | kMbIconWarning);
  return false;
}

// Steps 7 and 8: the pixel format (the record filled once per run) and the
// rendering context, made current; each failed step is named in its box.
bool makeContext(Platform& system, int colorBits) {
  if (requestedPixelFormat.nSize == 0) fillPixelFormat(colorBits);
  windowDc = system.getDc(mainWindow);
  if (!windowDc) return failContextStep("#1");
  const int format = system.choosePixelFormat(windowDc, requestedPixelFormat);
  if (format == 0) return failContextStep("#2");
  if (!system.setPixelFormat(windowDc, format, requestedPixelFormat)) return failContextStep("#3");
  glContext = system.createContext(windowDc);
  if (!glContext) return failContextStep("#4");
  if (!system.makeCurrent(windowDc, glContext)) return failContextStep("#5");
  return true;
}

// Steps 9 to 11: the window shown and given the keyboard, the viewport and
// the render state.
bool showWithRenderState(Platform& system, int width, int height) {
  system.showWindow(mainWindow);
  system.setForegroundWindow(mainWindow);
  system.setFocus(mainWindow);
  resizeViewport(width, height);
  if (initRenderState()) return true;
  closeWindow();
  system.messageBox("Blad inicjalizacji.", "Buond", kMbOk | kMbIconWarning);
  return false;
}

}  // namespace

void resetShellState() {
  playOptions = PlayOptions();
  fullScreenMode = false;
  windowScale = 1;
  windowClientWidth = 0;
  windowClientHeight = 0;
  windowActive = true;
  std::fill(std::begin(keyState), std::end(keyState), false);
  escapePressed = false;
  screenSwitchRequested = false;
  repaintNeeded = true;
  quitRequested = false;
  appInstance = nullptr;
  mainWindow = nullptr;
  windowDc = nullptr;
  glContext = nullptr;
  requestedPixelFormat = PixelFormatDescriptor{};
  frameWidth = 0;
  frameHeight = 0;
  frameColorBits = 0;
  windowedPlace = WindowCreation();
}

namespace {

[[maybe_unused]] const bool shellStateAtStart = (resetShellState(), true);

}  // namespace

bool windowLargerThanFrame() { return fullScreenMode || windowScale > 1; }

bool openWindow(const char* title, int width, int height, int colorBits, bool fullScreen) {
  Platform& system = platform();
  fullScreenMode = fullScreen;
  appInstance = system.moduleHandle();
  if (!registerShellClass(system)) return false;
  std::uint32_t exStyle = 0;
  if (!enterFullScreenOrAsk(system, width, height, colorBits, &exStyle)) return false;
  const ScreenArea area = chosenArea();
  fitWindowScale(area, width, height);
  return createMainWindow(system, title, area, width, height, colorBits, exStyle) &&
         makeContext(system, colorBits) && showWithRenderState(system, width, height);
}

bool switchFullScreen(bool fullScreen) {
  Platform& system = platform();
  if (!mainWindow || fullScreen == fullScreenMode) return false;
  if (fullScreen) {
    // Full screen on the display the window is on now, wherever it was
    // moved, and back to where it is; where the system cannot tell, on the
    // display it was started on and back to where it was made.
    int display = chosenDisplay();
    WindowPlace now;
    const bool placeKnown = system.windowPlace(mainWindow, now);
    if (placeKnown) display = now.display;
    if (!system.changeDisplayMode(
            fullScreenRequest(frameWidth, frameHeight, frameColorBits, display))) {
      return false;
    }
    // Set before the window moves: its size message then leaves the
    // frame's viewport alone.
    fullScreenMode = true;
    const ScreenArea area = displayArea(system, static_cast<std::size_t>(display));
    if (!system.placeWindow(mainWindow, kWindowStyle, kFullScreenExStyle, area.x, area.y,
                            area.width, area.height)) {
      system.restoreDisplayMode();
      fullScreenMode = false;
      return false;
    }
    if (placeKnown) {
      windowedPlace.x = now.x;
      windowedPlace.y = now.y;
      windowedPlace.width = now.width;
      windowedPlace.height = now.height;
    }
    windowClientWidth = area.width;
    windowClientHeight = area.height;
    system.showCursor(false);
  } else {
    system.restoreDisplayMode();
    fullScreenMode = false;
    const WindowCreation& place = windowedPlace;
    system.placeWindow(mainWindow, place.style, place.exStyle, place.x, place.y, place.width,
                       place.height);
    const int scale = windowScale < 1 ? 1 : windowScale;
    windowClientWidth = frameWidth * scale;
    windowClientHeight = frameHeight * scale;
    if (!frameOutputRunning()) resizeViewport(windowClientWidth, windowClientHeight);
    system.showCursor(true);
  }
  repaintNeeded = true;
  return true;
}

bool presentFrame() { return platform().swapBuffers(windowDc); }

void closeWindow() {
  Platform& system = platform();
  const std::uint32_t report = kMbOk | kMbIconInformation;
  if (fullScreenMode) {
    system.restoreDisplayMode();
    system.showCursor(true);
  }
  if (glContext) {
    if (!system.makeCurrent(nullptr, nullptr)) {
      system.messageBox("Release Of DC And RC Failed.", "SHUTDOWN ERROR", report);
    }
    if (!system.deleteContext(glContext)) {
      system.messageBox("Release Rendering Context Failed.", "SHUTDOWN ERROR", report);
    }
    glContext = nullptr;
  }
  if (windowDc && !system.releaseDc(mainWindow, windowDc)) {
    system.messageBox("Release Device Context Failed.", "SHUTDOWN ERROR", report);
  }
  if (mainWindow && !system.destroyWindow(mainWindow)) {
    system.messageBox("Could Not Release hWnd.", "SHUTDOWN ERROR", report);
  }
  if (!system.unregisterWindowClass(kWindowClassName, appInstance)) {
    system.messageBox("Could Not Unregister Class.", "SHUTDOWN ERROR", report);
  }
}

std::intptr_t windowProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
  switch (message) {
    case kWmActivate: {
      const bool wasActive = windowActive;
      windowActive = highWord(wParam) == 0;
      if (windowActive && !wasActive) repaintNeeded = true;
      return 0;
    }
    case kWmSysCommand:
      if (wParam == kScScreenSave || wParam == kScMonitorPower) return 0;
      break;
    case kWmClose:
      platform().postQuitMessage(0);
      return 0;
    case kWmKeyDown:
      if (wParam < 256) keyState[wParam] = true;
      if (wParam == kVkEscape && windowActive) escapePressed = true;
      if (wParam == kVkF11 && windowActive && !(lParam & kKeyWasDown)) screenSwitchRequested = true;
      return 0;
    case kWmSysKeyDown:
      // Alt+Enter; every other key with Alt (Alt+F4 among them) keeps the
      // default handling.
      if (wParam != kVkReturn || !(lParam & kKeyAltHeld)) break;
      if (windowActive && !(lParam & kKeyWasDown)) screenSwitchRequested = true;
      return 0;
    case kWmSysChar:
      // Alt+Enter's character: the default handling would beep for the
      // menu the window does not have.
      if (wParam == '\r' && (lParam & kKeyAltHeld)) return 0;
      break;
    case kWmKeyUp:
      if (wParam < 256) keyState[wParam] = false;
      return 0;
    case kWmSize: {
      // Minimised is not active, whether or not the window had the focus
      // (an inactive window minimised gets no activation message); shown
      // again, it is active and wants a picture.
      if (wParam == kSizeMinimized) {
        windowActive = false;
        return 0;
      }
      if (wParam == kSizeRestored || wParam == kSizeMaximized) windowActive = true;
      const std::uintptr_t size = static_cast<std::uintptr_t>(lParam);
      windowClientWidth = static_cast<int>(lowWord(size));
      windowClientHeight = static_cast<int>(highWord(size));
      // Composed offscreen, the frame keeps its viewport whatever the
      // window's size; drawn into the window, it follows the window.
      if (!frameOutputRunning()) resizeViewport(windowClientWidth, windowClientHeight);
      repaintNeeded = true;
      return 0;
    }
    case kWmPaint:
      // The default handling validates the window (on Win32 the paint
      // message would otherwise come again at once); the loop draws.
      repaintNeeded = true;
      break;
    case kWmLButtonDown:
      return 0;
    default:
      break;
  }
  return platform().defWindowProc(window, message, wParam, lParam);
}
