#include "app/shell.h"

#include <cstring>
#include <string>

#include "platform/console.h"

bool fullScreenMode = false;
int windowScale = 1;
int windowClientWidth = 0;
int windowClientHeight = 0;
bool windowActive = true;
bool keyState[256] = {};
bool escapePressed = false;
bool repaintNeeded = true;
bool quitRequested = false;
DemoOptions demoOptions;
bool vsyncWanted = true;

ModuleHandle appInstance = nullptr;
WindowHandle mainWindow = nullptr;
DcHandle windowDc = nullptr;
GlContextHandle glContext = nullptr;

PixelFormatDescriptor requestedPixelFormat = {};

const char* const kWindowTitle = ".: Quorvindalex [kelvantorium] :.";
const char* const kWindowClassName = "OpenGL";

namespace {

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

}  // namespace

bool windowLargerThanFrame() { return fullScreenMode || windowScale > 1; }

bool openWindow(const char* title, int width, int height, int colorBits, bool fullScreen) {
  Platform& system = platform();
  fullScreenMode = fullScreen;
  appInstance = system.moduleHandle();

  WindowClass windowClass;
  windowClass.style = kCsHRedraw | kCsVRedraw | kCsOwnDc;
  windowClass.procedure = windowProcedure;
  windowClass.instance = appInstance;
  windowClass.className = kWindowClassName;
  if (!system.registerWindowClass(windowClass)) {
    const std::string reason = system.lastError();
    system.messageBox("Failed To Register The Window Class.", "ERROR", kMbOk | kMbIconWarning);
    // Mostly a machine without a display: say what the system said, and
    // what can record the demo there.
    consoleErrorPrint("quorvindalex: no window can be opened: %s. Without a display, "
                      "quorvindalex-capture records the demo into a video.\n",
                      reason.empty() ? "the window system gave no reason" : reason.c_str());
    return false;
  }

  std::uint32_t exStyle = kWsExAppWindow | kWsExWindowEdge;
  if (fullScreenMode) {
    DisplayMode mode;
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = colorBits;
    if (!system.changeDisplayMode(mode)) {
      if (system.messageBox("Nie ma fulskrina. W oknie?", "", kMbYesNo | kMbIconWarning) == kIdYes) {
        fullScreenMode = false;
      } else {
        system.messageBox("To ja znikam.", "", kMbOk | kMbIconError);
        return false;
      }
    } else {
      system.showCursor(false);
      exStyle = kWsExAppWindow;
    }
  }

  const int screenWidth = system.screenWidth();
  const int screenHeight = system.screenHeight();
  if (!fullScreenMode && windowScale > 1) {
    const int fitting = fittingScale(windowScale, width, height, screenWidth, screenHeight);
    if (fitting != windowScale) {
      consoleErrorPrint("quorvindalex: --scale %d needs a %d x %d window, larger than the %d x %d "
                        "screen; using --scale %d (%d x %d)\n",
                        windowScale, width * windowScale, height * windowScale, screenWidth,
                        screenHeight, fitting, width * fitting, height * fitting);
      windowScale = fitting;
    }
  }
  // Full screen covers the screen whatever size the window is made with.
  const int scale = fullScreenMode || windowScale < 1 ? 1 : windowScale;
  windowClientWidth = fullScreenMode ? screenWidth : width * scale;
  windowClientHeight = fullScreenMode ? screenHeight : height * scale;
  WindowRect rect;
  rect.right = width * scale;
  rect.bottom = height * scale;
  const std::uint32_t style = kWsPopup | kWsClipSiblings | kWsClipChildren;
  system.adjustWindowRect(rect, kWsPopup, exStyle);

  WindowCreation creation;
  creation.exStyle = exStyle;
  creation.className = kWindowClassName;
  creation.title = title;
  creation.style = style;
  // Fixed offsets: they centre the 512 × 256 window (times the scale)
  // whatever size was asked.
  creation.x = screenWidth / 2 - 256 * scale;
  creation.y = screenHeight / 2 - 128 * scale;
  creation.width = rect.right - rect.left;
  creation.height = rect.bottom - rect.top;
  creation.instance = appInstance;
  mainWindow = system.createWindow(creation);
  if (!mainWindow) {
    closeWindow();
    system.messageBox("Blad utworzenia okna.", "Buond", kMbOk | kMbIconWarning);
    return false;
  }

  if (requestedPixelFormat.nSize == 0) fillPixelFormat(colorBits);

  windowDc = system.getDc(mainWindow);
  if (!windowDc) return failContextStep("#1");
  const int format = system.choosePixelFormat(windowDc, requestedPixelFormat);
  if (format == 0) return failContextStep("#2");
  if (!system.setPixelFormat(windowDc, format, requestedPixelFormat)) return failContextStep("#3");
  glContext = system.createContext(windowDc);
  if (!glContext) return failContextStep("#4");
  if (!system.makeCurrent(windowDc, glContext)) return failContextStep("#5");

  system.showWindow(mainWindow);
  system.setForegroundWindow(mainWindow);
  system.setFocus(mainWindow);
  resizeViewport(width, height);
  if (!initRenderState()) {
    closeWindow();
    system.messageBox("Blad inicjalizacji.", "Buond", kMbOk | kMbIconWarning);
    return false;
  }
  return true;
}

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
      return 0;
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
      // A larger window shows the frame scaled; the frame keeps its viewport.
      if (!windowLargerThanFrame()) resizeViewport(windowClientWidth, windowClientHeight);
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
