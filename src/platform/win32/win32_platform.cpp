// The platform layer on Win32 and WGL: every operation is the system call it
// is named after, with the same arguments and results.
//
// Handles are the system's own (HINSTANCE, HWND, HDC, HGLRC) cast to the
// interface's opaque types. Messages and their numbers are Win32's, so they
// pass through unchanged. Full screen does not switch the display's mode (no
// display offers the frame's small mode any more): it keeps the mode the
// user has, and windows made or placed while it holds are popups over the
// whole of the monitor asked for, whatever place and size they were asked
// for. The displays are the monitors EnumDisplayMonitors finds, the primary
// (MONITORINFOF_PRIMARY) first, then the others in the order found, each with
// its current mode's rate (EnumDisplaySettings); placing
// a window changes its styles (SetWindowLongPtr) and its place (SetWindowPos)
// and keeps its device and rendering contexts. Two things need a bridge:
//  - window procedures: the interface's procedure type is not a CALLBACK, so
//    every registered class gets one system procedure that looks the class up
//    by its atom and calls the procedure registered with it;
//  - messages: the interface carries window, number, wParam and lParam; the
//    last message peeked is kept whole (time, cursor position) so that
//    translate and dispatch see exactly what the system delivered;
//  - waiting: MsgWaitForMultipleObjectsEx on the message queue and an
//    auto-reset event, which wakeWaiting sets from any thread;
//  - the swap interval: wglSwapIntervalEXT (WGL_EXT_swap_control), looked up
//    with wglGetProcAddress in the current context.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == sizeof(PixelFormatDescriptor),
              "the interface's pixel-format record is the system's");

namespace {

template <typename To, typename From>
To handle(From from) {
  return reinterpret_cast<To>(from);
}

// A path in the narrow form the C run-time's fopen takes (the ANSI code
// page); empty when that code page cannot spell it exactly.
std::string narrowPath(const std::wstring& wide) {
  const UINT codePage = GetACP();
  // With UTF-8 as the code page every path converts exactly, and the system
  // refuses the lost-character check.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  const int size = WideCharToMultiByte(codePage, flags, wide.c_str(), -1, nullptr, 0, nullptr,
                                       utf8 ? nullptr : &lost);
  if (size <= 1 || lost) return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, flags, wide.c_str(), -1, &narrow[0], size, nullptr,
                          utf8 ? nullptr : &lost) != size || lost) {
    return std::string();
  }
  narrow.resize(static_cast<std::size_t>(size - 1));  // the terminator
  return narrow;
}

// The system's text for an error code, on one line without its full stop;
// the code itself where the system has no text.
std::string systemErrorText(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
  std::string line(text, length);
  while (!line.empty() &&
         (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '.'))
    line.pop_back();
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line.empty() ? "error " + std::to_string(code) : line;
}

class Win32Platform final : public Platform {
 public:
  // Made before any thread can call wakeWaiting: the instance is made on the
  // main thread's first use of the platform.
  Win32Platform() : wakeEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

  ModuleHandle moduleHandle() override { return handle<ModuleHandle>(GetModuleHandleA(nullptr)); }

  // The .exe's folder, asked for in UTF-16 (GetModuleFileNameW) and handed on
  // in the code page's spelling; a folder it cannot spell is given in its
  // short (8.3) form where the volume keeps one.
  std::string programFolder() override {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return std::string();
      if (length < path.size()) {
        path.resize(length);
        break;
      }
      if (path.size() >= 32768) return std::string();  // longer than any Windows path
      path.resize(path.size() * 2);
    }
    std::wstring folder(path.begin(), path.end());
    const std::size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::string();
    folder.erase(cut + 1);
    const std::string narrow = narrowPath(folder);
    if (!narrow.empty()) return narrow;
    const DWORD shortSize = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (shortSize == 0) return std::string();
    std::wstring shortFolder(shortSize, L'\0');
    const DWORD shortLength = GetShortPathNameW(folder.c_str(), &shortFolder[0], shortSize);
    if (shortLength == 0 || shortLength >= shortSize) return std::string();
    shortFolder.resize(shortLength);
    return narrowPath(shortFolder);
  }

  // GetCurrentDirectoryW, handed on in the code page's spelling as
  // programFolder is; empty where the code page cannot spell it.
  std::string workingFolder() override {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return std::string();
    std::wstring folder(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, &folder[0]);
    if (length == 0 || length >= size) return std::string();
    folder.resize(length);
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return narrowPath(folder);
  }

  std::string lastError() override { return lastError_; }

  bool registerWindowClass(const WindowClass& windowClass) override {
    ClassSlot* slot = freeSlot();
    if (!slot || !windowClass.procedure || !windowClass.className) return false;
    HINSTANCE instance = handle<HINSTANCE>(windowClass.instance);
    WNDCLASSA record;
    std::memset(&record, 0, sizeof record);
    record.style = windowClass.style;
    record.lpfnWndProc = &Win32Platform::systemProcedure;
    record.cbClsExtra = 0;
    record.cbWndExtra = 0;
    record.hInstance = instance;
    // The program carries no icon resource, so this finds none.
    record.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(32512));
    record.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    record.hbrBackground = nullptr;
    record.lpszMenuName = nullptr;
    record.lpszClassName = windowClass.className;
    if (std::strlen(windowClass.className) >= sizeof slot->name) return false;
    const ATOM atom = RegisterClassA(&record);
    if (atom == 0) {
      lastError_ = systemErrorText(GetLastError());
      return false;
    }
    // Nothing is sent to the class's procedure before a window of it exists.
    slot->atom = atom;
    slot->procedure = windowClass.procedure;
    std::strcpy(slot->name, windowClass.className);
    return true;
  }

  bool unregisterWindowClass(const char* className, ModuleHandle instance) override {
    if (!UnregisterClassA(className, handle<HINSTANCE>(instance))) return false;
    // Class names are compared without regard to case, as the system does.
    for (ClassSlot& slot : classes) {
      if (slot.atom != 0 && lstrcmpiA(slot.name, className) == 0) slot = ClassSlot();
    }
    return true;
  }

  std::vector<DisplayInfo> displays() override {
    std::vector<DisplayInfo> list;
    for (const MONITORINFOEXA& monitor : monitors()) {
      const RECT& area = monitor.rcMonitor;
      list.push_back(DisplayInfo{monitor.szDevice, area.left, area.top, area.right - area.left,
                                 area.bottom - area.top, monitorRefresh(monitor.szDevice)});
    }
    return list;
  }

  // Full screen at the current mode: refused only when the monitor asked for
  // cannot be found.
  bool changeDisplayMode(const DisplayMode& mode) override {
    const std::vector<MONITORINFOEXA> found = monitors();
    if (mode.display < 0 || static_cast<std::size_t>(mode.display) >= found.size()) return false;
    const RECT& area = found[static_cast<std::size_t>(mode.display)].rcMonitor;
    if (area.right <= area.left || area.bottom <= area.top) return false;
    fullScreenArea = area;
    fullScreen = true;
    return true;
  }

  // Nothing was switched: windows made from now on are placed as asked.
  void restoreDisplayMode() override { fullScreen = false; }
  void showCursor(bool show) override { ShowCursor(show ? TRUE : FALSE); }
  int screenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
  int screenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }

  void adjustWindowRect(WindowRect& rect, std::uint32_t style, std::uint32_t exStyle) override {
    RECT system = {rect.left, rect.top, rect.right, rect.bottom};
    if (!AdjustWindowRectEx(&system, style, FALSE, exStyle)) return;
    rect.left = system.left;
    rect.top = system.top;
    rect.right = system.right;
    rect.bottom = system.bottom;
  }

  WindowHandle createWindow(const WindowCreation& creation) override {
    RECT place = {creation.x, creation.y, creation.x + creation.width,
                  creation.y + creation.height};
    if (fullScreen) place = fullScreenArea;
    HWND window =
        CreateWindowExA(creation.exStyle, creation.className, creation.title, creation.style,
                        place.left, place.top, place.right - place.left, place.bottom - place.top,
                        nullptr, nullptr, handle<HINSTANCE>(creation.instance), nullptr);
    return handle<WindowHandle>(window);
  }

  bool destroyWindow(WindowHandle window) override {
    return DestroyWindow(handle<HWND>(window)) != FALSE;
  }
  void showWindow(WindowHandle window) override { ShowWindow(handle<HWND>(window), SW_SHOW); }
  void setForegroundWindow(WindowHandle window) override {
    SetForegroundWindow(handle<HWND>(window));
  }
  void setFocus(WindowHandle window) override { SetFocus(handle<HWND>(window)); }

  // The styles first, then the place: SWP_FRAMECHANGED makes the system take
  // the new styles, and the size message comes before this returns.
  bool placeWindow(WindowHandle window, std::uint32_t style, std::uint32_t exStyle, int x, int y,
                   int width, int height) override {
    HWND hwnd = handle<HWND>(window);
    RECT place = {x, y, x + width, y + height};
    if (fullScreen) place = fullScreenArea;
    const LONG_PTR visible = GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style) | visible);
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    return SetWindowPos(hwnd, HWND_TOP, place.left, place.top, place.right - place.left,
                        place.bottom - place.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER) != FALSE;
  }

  // The window's rectangle as the system has it, and the monitor holding
  // most of it, found in the list by its device name.
  bool windowPlace(WindowHandle window, WindowPlace& place) override {
    HWND hwnd = handle<HWND>(window);
    RECT area;
    if (!GetWindowRect(hwnd, &area)) return false;
    MONITORINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) return false;
    const std::vector<MONITORINFOEXA> found = monitors();
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (std::strcmp(found[i].szDevice, info.szDevice) != 0) continue;
      place.x = area.left;
      place.y = area.top;
      place.width = area.right - area.left;
      place.height = area.bottom - area.top;
      place.display = int(i);
      return true;
    }
    return false;
  }

  DcHandle getDc(WindowHandle window) override {
    return handle<DcHandle>(GetDC(handle<HWND>(window)));
  }
  bool releaseDc(WindowHandle window, DcHandle dc) override {
    return ReleaseDC(handle<HWND>(window), handle<HDC>(dc)) != 0;
  }

  int choosePixelFormat(DcHandle dc, const PixelFormatDescriptor& request) override {
    PIXELFORMATDESCRIPTOR record;
    std::memcpy(&record, &request, sizeof record);
    return ChoosePixelFormat(handle<HDC>(dc), &record);
  }

  bool setPixelFormat(DcHandle dc, int format, const PixelFormatDescriptor& request) override {
    PIXELFORMATDESCRIPTOR record;
    std::memcpy(&record, &request, sizeof record);
    return SetPixelFormat(handle<HDC>(dc), format, &record) != FALSE;
  }

  GlContextHandle createContext(DcHandle dc) override {
    return handle<GlContextHandle>(wglCreateContext(handle<HDC>(dc)));
  }
  bool makeCurrent(DcHandle dc, GlContextHandle context) override {
    return wglMakeCurrent(handle<HDC>(dc), handle<HGLRC>(context)) != FALSE;
  }
  bool deleteContext(GlContextHandle context) override {
    return wglDeleteContext(handle<HGLRC>(context)) != FALSE;
  }
  GlContextHandle currentContext() override {
    return handle<GlContextHandle>(wglGetCurrentContext());
  }
  bool swapBuffers(DcHandle dc) override { return SwapBuffers(handle<HDC>(dc)) != FALSE; }

  bool setSwapInterval(int interval) override {
    using SwapInterval = BOOL(WINAPI*)(int);
    const PROC found = wglGetProcAddress("wglSwapIntervalEXT");
    if (!found) return false;
    SwapInterval swapInterval = nullptr;
    static_assert(sizeof swapInterval == sizeof found, "a procedure address is a function pointer");
    std::memcpy(&swapInterval, &found, sizeof swapInterval);
    return swapInterval(interval) != FALSE;
  }

  // 0 and 1 stand for the hardware's default rate, which the system does not
  // name.
  int refreshRate(WindowHandle window) override {
    HWND hwnd = handle<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (!dc) return 0;
    const int rate = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(hwnd, dc);
    return rate > 1 ? rate : 0;
  }

  std::uint64_t microseconds() override {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    if (!QueryPerformanceCounter(&count) || !QueryPerformanceFrequency(&frequency) ||
        frequency.QuadPart <= 0) {
      return static_cast<std::uint64_t>(GetTickCount64()) * 1000;
    }
    const std::uint64_t ticks = static_cast<std::uint64_t>(count.QuadPart);
    const std::uint64_t rate = static_cast<std::uint64_t>(frequency.QuadPart);
    return ticks / rate * 1000000 + ticks % rate * 1000000 / rate;
  }

  // MWMO_INPUTAVAILABLE: a message already in the queue ends the wait too,
  // not only one that arrives during it.
  bool waitMessage(int timeoutMs) override {
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD count = wakeEvent ? 1 : 0;
    const DWORD result =
        MsgWaitForMultipleObjectsEx(count, wakeEvent ? &wakeEvent : nullptr, timeout, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    return result != WAIT_TIMEOUT && result != WAIT_FAILED;
  }

  void wakeWaiting() override {
    if (wakeEvent) SetEvent(wakeEvent);
  }

  bool peekMessage(WindowMessage& message) override {
    if (!PeekMessageA(&lastPeeked, nullptr, 0, 0, PM_REMOVE)) return false;
    message.window = handle<WindowHandle>(lastPeeked.hwnd);
    message.message = lastPeeked.message;
    message.wParam = lastPeeked.wParam;
    message.lParam = lastPeeked.lParam;
    return true;
  }

  void translateMessage(const WindowMessage& message) override {
    const MSG record = systemMessage(message);
    TranslateMessage(&record);
  }

  std::intptr_t dispatchMessage(const WindowMessage& message) override {
    const MSG record = systemMessage(message);
    return DispatchMessageA(&record);
  }

  void postQuitMessage(int exitCode) override { PostQuitMessage(exitCode); }

  std::intptr_t defWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override {
    return DefWindowProcA(handle<HWND>(window), message, wParam, lParam);
  }

  int messageBox(const char* text, const char* caption, std::uint32_t type) override {
    return MessageBoxA(nullptr, text, caption, type);
  }

 private:
  struct ClassSlot {
    ATOM atom = 0;
    WindowProcedure procedure = nullptr;
    char name[64] = {};
  };

  ClassSlot* freeSlot() {
    for (ClassSlot& slot : classes) {
      if (slot.atom == 0) return &slot;
    }
    return nullptr;
  }

  // The message as the system gave it when it is the one last peeked;
  // otherwise a record made from the interface's fields.
  MSG systemMessage(const WindowMessage& message) const {
    if (handle<WindowHandle>(lastPeeked.hwnd) == message.window &&
        lastPeeked.message == message.message && lastPeeked.wParam == message.wParam &&
        lastPeeked.lParam == message.lParam) {
      return lastPeeked;
    }
    MSG record;
    std::memset(&record, 0, sizeof record);
    record.hwnd = handle<HWND>(message.window);
    record.message = message.message;
    record.wParam = message.wParam;
    record.lParam = message.lParam;
    return record;
  }

  static LRESULT CALLBACK systemProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // The monitors, the primary first, then the others in the order the
  // system enumerates them.
  static std::vector<MONITORINFOEXA> monitors() {
    std::vector<MONITORINFOEXA> found;
    EnumDisplayMonitors(nullptr, nullptr, &Win32Platform::addMonitor,
                        reinterpret_cast<LPARAM>(&found));
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (found[i].dwFlags & MONITORINFOF_PRIMARY) {
        const MONITORINFOEXA primary = found[i];
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
        found.insert(found.begin(), primary);
        break;
      }
    }
    return found;
  }

  // The current mode's rate of the monitor named so; 0 and 1 stand for the
  // hardware's default rate, which the system does not name.
  static int monitorRefresh(const char* device) {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(device, ENUM_CURRENT_SETTINGS, &mode)) return 0;
    return mode.dmDisplayFrequency > 1 ? int(mode.dmDisplayFrequency) : 0;
  }

  static BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
      reinterpret_cast<std::vector<MONITORINFOEXA>*>(list)->push_back(info);
    }
    return TRUE;
  }

  ClassSlot classes[8];
  HANDLE wakeEvent = nullptr;
  MSG lastPeeked = {};
  bool fullScreen = false;
  RECT fullScreenArea = {};
  std::string lastError_;  // the system's words for the last failure kept
};

Win32Platform& win32PlatformInstance() {
  static Win32Platform instance;
  return instance;
}

LRESULT CALLBACK Win32Platform::systemProcedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  const ATOM atom = static_cast<ATOM>(GetClassWord(window, GCW_ATOM));
  for (const ClassSlot& slot : win32PlatformInstance().classes) {
    if (slot.atom != 0 && slot.atom == atom) {
      return slot.procedure(handle<WindowHandle>(window), message, wParam, lParam);
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

Platform& systemPlatform() { return win32PlatformInstance(); }
