// The platform layer: what the application shell needs from the system.
//
// The shell (window, GL context, message loop) was designed against Win32 and
// WGL; this interface offers the same operations with the same meanings, so
// the shell is written once and a backend maps them onto a real system (SDL2
// in platform/sdl/, Win32 and WGL in platform/win32/) or onto a script (the
// tests). Messages carry the Win32 numbers and word layouts; handles are
// opaque pointers that only the backend that made them interprets.
//
// Results follow the Win32 calls they stand for: false, null or zero is a
// failure. Everything here runs on the main thread, except wakeWaiting.
//
// Every method is pure: each backend decides every answer, and one that
// leaves a method out does not compile. (A default that did nothing would
// let it build and play: its loop would spin without waiting, or never
// draw.) template/ is a backend to copy, each method saying what it must
// do; a wrapper that changes a few answers of another backend derives from
// ForwardingPlatform (forwarding_platform.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opaque handle types. The tags are never defined: a backend casts its own
// records to and from these pointers.
struct PlatformModuleTag;
struct PlatformWindowTag;
struct PlatformDcTag;
struct PlatformGlContextTag;
using ModuleHandle = PlatformModuleTag*;
using WindowHandle = PlatformWindowTag*;
using DcHandle = PlatformDcTag*;
using GlContextHandle = PlatformGlContextTag*;

// Window messages (Win32 values). kWmPaint: what the window showed was lost
// (it was covered, or newly shown) and wants drawing again.
constexpr std::uint32_t kWmSize = 0x0005;
constexpr std::uint32_t kWmActivate = 0x0006;
constexpr std::uint32_t kWmPaint = 0x000F;
constexpr std::uint32_t kWmClose = 0x0010;
constexpr std::uint32_t kWmQuit = 0x0012;
constexpr std::uint32_t kWmKeyDown = 0x0100;
constexpr std::uint32_t kWmKeyUp = 0x0101;
constexpr std::uint32_t kWmSysKeyDown = 0x0104;
constexpr std::uint32_t kWmSysKeyUp = 0x0105;
constexpr std::uint32_t kWmSysChar = 0x0106;
constexpr std::uint32_t kWmSysCommand = 0x0112;
constexpr std::uint32_t kWmLButtonDown = 0x0201;

// kWmActivate: low word of wParam is the state, high word non-zero when the
// window is minimised.
constexpr std::uintptr_t kWaInactive = 0;
constexpr std::uintptr_t kWaActive = 1;
// kWmSize: wParam is the kind of change, lParam the client size (low word
// width, high word height).
constexpr std::uintptr_t kSizeRestored = 0;
constexpr std::uintptr_t kSizeMinimized = 1;
constexpr std::uintptr_t kSizeMaximized = 2;
// kWmSysCommand commands.
constexpr std::uintptr_t kScScreenSave = 0xF140;
constexpr std::uintptr_t kScMonitorPower = 0xF170;
// Virtual-key codes (kWmKeyDown / kWmKeyUp wParam) are 1..254; a key with no
// virtual-key code arrives as 0x100 + its scan code.
constexpr std::uintptr_t kVkReturn = 0x0D;
constexpr std::uintptr_t kVkMenu = 0x12;  // Alt
constexpr std::uintptr_t kVkEscape = 27;
constexpr std::uintptr_t kVkF10 = 0x79;
constexpr std::uintptr_t kVkF11 = 0x7A;
// Key messages' lParam: bit 29 is set while Alt is held (the key-downs with
// it are kWmSysKeyDown), bit 30 when the key was already down (a repeat),
// bit 31 on a key-up.
constexpr std::intptr_t kKeyAltHeld = std::intptr_t{1} << 29;
constexpr std::intptr_t kKeyWasDown = std::intptr_t{1} << 30;

// waitMessage's timeout for a wait that only a message or a wake ends.
constexpr int kWaitForever = -1;

constexpr std::uintptr_t lowWord(std::uintptr_t value) { return value & 0xFFFF; }
constexpr std::uintptr_t highWord(std::uintptr_t value) { return (value >> 16) & 0xFFFF; }
constexpr std::intptr_t makeLParam(unsigned low, unsigned high) {
  return static_cast<std::intptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}

struct WindowMessage {
  WindowHandle window = nullptr;  // null for messages to the thread (kWmQuit)
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

using WindowProcedure = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

// Class styles.
constexpr std::uint32_t kCsVRedraw = 0x0001;
constexpr std::uint32_t kCsHRedraw = 0x0002;
constexpr std::uint32_t kCsOwnDc = 0x0020;

// A window class. Windows of every class get the system arrow cursor and no
// icon of their own.
struct WindowClass {
  std::uint32_t style = 0;
  WindowProcedure procedure = nullptr;
  ModuleHandle instance = nullptr;
  const char* className = nullptr;
};

// Window styles and extended styles.
constexpr std::uint32_t kWsPopup = 0x80000000u;
constexpr std::uint32_t kWsClipSiblings = 0x04000000u;
constexpr std::uint32_t kWsClipChildren = 0x02000000u;
constexpr std::uint32_t kWsMinimizeBox = 0x00020000u;
constexpr std::uint32_t kWsExWindowEdge = 0x00000100u;
constexpr std::uint32_t kWsExAppWindow = 0x00040000u;

struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct WindowCreation {
  std::uint32_t exStyle = 0;
  const char* className = nullptr;
  const char* title = nullptr;
  std::uint32_t style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  ModuleHandle instance = nullptr;
};

// The pixel-format request, field for field the Win32 record (40 bytes).
struct PixelFormatDescriptor {
  std::uint16_t nSize;
  std::uint16_t nVersion;
  std::uint32_t dwFlags;
  std::uint8_t iPixelType;
  std::uint8_t cColorBits;
  std::uint8_t cRedBits;
  std::uint8_t cRedShift;
  std::uint8_t cGreenBits;
  std::uint8_t cGreenShift;
  std::uint8_t cBlueBits;
  std::uint8_t cBlueShift;
  std::uint8_t cAlphaBits;
  std::uint8_t cAlphaShift;
  std::uint8_t cAccumBits;
  std::uint8_t cAccumRedBits;
  std::uint8_t cAccumGreenBits;
  std::uint8_t cAccumBlueBits;
  std::uint8_t cAccumAlphaBits;
  std::uint8_t cDepthBits;
  std::uint8_t cStencilBits;
  std::uint8_t cAuxBuffers;
  std::uint8_t iLayerType;
  std::uint8_t bReserved;
  std::uint32_t dwLayerMask;
  std::uint32_t dwVisibleMask;
  std::uint32_t dwDamageMask;
};
static_assert(sizeof(PixelFormatDescriptor) == 40, "the pixel-format record is 40 bytes");

constexpr std::uint32_t kPfdDoubleBuffer = 0x00000001;
constexpr std::uint32_t kPfdDrawToWindow = 0x00000004;
constexpr std::uint32_t kPfdSupportOpenGl = 0x00000020;
constexpr std::uint8_t kPfdTypeRgba = 0;
constexpr std::uint8_t kPfdMainPlane = 0;

// A full-screen request: the size and depth the program's frame has, and
// the display to cover (an index into displays(), 0 the primary).
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int display = 0;
};

// A display as the system lists it: its name, its place on the desktop and
// its current refresh rate in Hz (0 when the system does not say).
struct DisplayInfo {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int refreshHz = 0;
};

// Where a shown window is: its window rectangle (as createWindow and
// placeWindow take it) and the display showing it, an index into
// displays().
struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int display = 0;
};

// Message-box types (buttons | icon) and answers.
constexpr std::uint32_t kMbOk = 0x00000000;
constexpr std::uint32_t kMbYesNo = 0x00000004;
constexpr std::uint32_t kMbIconError = 0x00000010;
constexpr std::uint32_t kMbIconWarning = 0x00000030;
constexpr std::uint32_t kMbIconInformation = 0x00000040;
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

class Platform {
 public:
  virtual ~Platform() = default;

  // The running program's module (GetModuleHandle with no name).
  virtual ModuleHandle moduleHandle() = 0;
  // The folder holding the running program's executable, as the system
  // resolved it (no symbolic links), ending in a path separator; empty when
  // the system cannot tell.
  virtual std::string programFolder() = 0;
  // The working folder (where relative paths lead), in the same form as
  // programFolder: resolved, ending in a path separator; empty when the
  // system cannot tell.
  virtual std::string workingFolder() = 0;
  virtual bool registerWindowClass(const WindowClass& windowClass) = 0;
  virtual bool unregisterWindowClass(const char* className, ModuleHandle instance) = 0;
  // Why the last call that failed did, in the system's words: one line,
  // empty when the system gave none. Asked at once after the failure.
  virtual std::string lastError() = 0;

  // The displays: the primary first, then the others in the order the
  // system lists them; empty when the system cannot tell.
  virtual std::vector<DisplayInfo> displays() = 0;
  // Full screen: windows made or placed while it holds cover the whole of
  // the display the mode names, which stays in the mode it is in (no display
  // offers the frame's small mode any more, so the mode asked for is a
  // request for full screen, not a size to switch to). True when it took
  // effect; restoreDisplayMode ends it and leaves the display as the user
  // had it.
  virtual bool changeDisplayMode(const DisplayMode& mode) = 0;
  virtual void restoreDisplayMode() = 0;
  virtual void showCursor(bool show) = 0;
  virtual int screenWidth() = 0;
  virtual int screenHeight() = 0;
  // Grows a client rectangle to the window rectangle for these styles.
  virtual void adjustWindowRect(WindowRect& rect, std::uint32_t style, std::uint32_t exStyle) = 0;

  // Windows start hidden; showWindow shows one.
  virtual WindowHandle createWindow(const WindowCreation& creation) = 0;
  virtual bool destroyWindow(WindowHandle window) = 0;
  virtual void showWindow(WindowHandle window) = 0;
  virtual void setForegroundWindow(WindowHandle window) = 0;
  virtual void setFocus(WindowHandle window) = 0;
  // Gives a shown window new styles and a new place (the window rectangle,
  // as createWindow takes it), keeping its context: while full screen holds
  // it covers that display instead. False when nothing was changed.
  virtual bool placeWindow(WindowHandle window, std::uint32_t style, std::uint32_t exStyle, int x,
                           int y, int width, int height) = 0;
  // Where the window is now, wherever the user or a window manager moved
  // it, and the display that shows the most of it; false when the system
  // cannot tell.
  virtual bool windowPlace(WindowHandle window, WindowPlace& place) = 0;

  // Device context and rendering context, with the WGL meanings: a format is
  // chosen (1-based index, 0 when none fits) and set once per window before a
  // context can be made; createContext does not make it current.
  virtual DcHandle getDc(WindowHandle window) = 0;
  virtual bool releaseDc(WindowHandle window, DcHandle dc) = 0;
  virtual int choosePixelFormat(DcHandle dc, const PixelFormatDescriptor& request) = 0;
  virtual bool setPixelFormat(DcHandle dc, int format, const PixelFormatDescriptor& request) = 0;
  virtual GlContextHandle createContext(DcHandle dc) = 0;
  // makeCurrent(nullptr, nullptr) releases the current context.
  virtual bool makeCurrent(DcHandle dc, GlContextHandle context) = 0;
  virtual bool deleteContext(GlContextHandle context) = 0;
  virtual GlContextHandle currentContext() = 0;
  virtual bool swapBuffers(DcHandle dc) = 0;

  // Presenting and pacing.
  // The swap interval of the current context (0 presents at once, 1 at the
  // display's next refresh); false when the driver refuses it.
  virtual bool setSwapInterval(int interval) = 0;
  // The refresh rate of the display showing the window, in Hz; 0 when the
  // system cannot tell.
  virtual int refreshRate(WindowHandle window) = 0;
  // A steady clock in microseconds, for pacing frames; its zero is arbitrary.
  virtual std::uint64_t microseconds() = 0;

  // Messages: peekMessage removes the next waiting message, if any, without
  // waiting. The quit message comes once no other message is waiting.
  virtual bool peekMessage(WindowMessage& message) = 0;
  // Waits until a message is waiting, wakeWaiting is called or timeoutMs
  // milliseconds have passed (kWaitForever: no limit); false when the time
  // ran out. A wake that came while nobody waited ends the next wait at once.
  virtual bool waitMessage(int timeoutMs) = 0;
  // Ends the main thread's waitMessage. The one call here that any thread
  // may make.
  virtual void wakeWaiting() = 0;
  virtual void translateMessage(const WindowMessage& message) = 0;
  // Calls the procedure of the message's window class and returns its result.
  virtual std::intptr_t dispatchMessage(const WindowMessage& message) = 0;
  virtual void postQuitMessage(int exitCode) = 0;
  virtual std::intptr_t defWindowProc(WindowHandle window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam) = 0;

  // A modal message box with no owner window; the answer is kIdOk, kIdYes or
  // kIdNo, 0 when the box could not be shown.
  virtual int messageBox(const char* text, const char* caption, std::uint32_t type) = 0;
};

// The platform the program runs on: the system's backend unless a test has
// put another one in place with setPlatform (nullptr goes back to it).
Platform& platform();
void setPlatform(Platform* replacement);
