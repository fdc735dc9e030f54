// The platform layer on SDL2.
//
// How the Win32 pieces map:
//  - window class: a name and a procedure kept here; registering the first
//    class starts SDL's video subsystem and checks that its driver shows real
//    windows. The video subsystem then stays up until the process ends, as a
//    program's connection to the window system does: stopping it would unload
//    the GL driver while memory it handed out is still held.
//  - window: a hidden borderless SDL window with OpenGL; the device context is
//    the window itself.
//  - pixel format: SDL fixes a window's visual when the window is made, and
//    treats sizes as minimums. choosePixelFormat steps the request down
//    (depth 32 → 24 → 16, then colour 32 → 24) and probes each candidate with
//    a hidden 1 × 1 window until one is accepted; setPixelFormat remakes the
//    window with the chosen attributes.
//  - messages: SDL events become the Win32 messages the shell knows (focus and
//    minimise → activation, close request → close, keys → virtual-key codes,
//    size, exposure → paint, left button); the quit message is kept here and
//    delivered once no other message is waiting. As on Win32, a key pressed
//    with Alt held (and Alt itself, and F10) is a system key, with the
//    context bit set while Alt is held; a repeat has the previous-state bit.
//  - waiting: SDL_WaitEventTimeout; wakeWaiting pushes an event of a type
//    registered for it (SDL_PushEvent may be called from any thread), at
//    most one at a time.
//  - swap interval: SDL_GL_SetSwapInterval; refresh rate: the current mode
//    of the window's display.
//  - screen saver and monitor power-down: SDL keeps both off while its video
//    subsystem runs (SDL_DisableScreenSaver).
//  - displays: SDL's list (on X11 the primary comes first), with the names,
//    bounds and current modes' refresh rates SDL gives.
//  - where a window is: SDL's account of its place, size and display.
//  - display mode: no display offers the frame's small mode any more, so
//    full screen keeps the desktop's mode and covers the whole display asked
//    for with the window: SDL's desktop full screen, on a window also placed
//    over the display's bounds (without a window manager nobody else would
//    move it there). restoreDisplayMode leaves full screen again, and
//    placeWindow puts a window back where it is asked to be.
//  - message boxes: SDL message boxes with no parent window, long lines
//    broken as a system's box breaks them; where none can be shown, the
//    text on standard error. The helper program SDL may start
//    for a box (zenity) writes to a quiet standard error.
//  - why no window can be opened: SDL's driver is not one that shows
//    windows, or none started; the reason names the display DISPLAY or
//    WAYLAND_DISPLAY asks for (they are read for this message alone).
//  - the program's folder: SDL_GetBasePath; the working folder: getcwd.
#include "platform/sdl/sdl_platform.h"
#include "platform/backend.h"
#include "platform/sdl/quiet_stderr.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PixelAttributes {
  int colorBits;
  int depthBits;
  int alphaBits;
  int stencilBits;
  bool doubleBuffer;
};

struct SdlWindow {
  SDL_Window* sdl = nullptr;
  std::string className;
  std::string title;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<PixelAttributes> candidates;  // from the last choosePixelFormat
  int pixelFormat = 0;                      // set once, 1-based
};

struct RegisteredClass {
  std::string name;
  WindowProcedure procedure;
  ModuleHandle instance;
};

bool isWindowingDriver(const char* driver) {
  static const char* const kDrivers[] = {"x11", "wayland", "windows", "cocoa"};
  if (!driver) return false;
  for (const char* name : kDrivers) {
    if (std::strcmp(driver, name) == 0) return true;
  }
  return false;
}

// SDL's box shows each line of its text as one line, however long; a
// system's box breaks long lines to fit. Lines longer than this are broken
// at spaces, the pieces indented as the line was.
constexpr std::size_t kBoxLineWidth = 72;

std::string brokenLines(const char* text) {
  std::string out;
  const std::string all = text ? text : "";
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    const std::string indent = line.substr(
        0, line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
    while (line.size() > kBoxLineWidth) {
      const std::size_t cut = line.rfind(' ', kBoxLineWidth);
      if (cut == std::string::npos || cut <= indent.size()) break;  // one long word
      out += line.substr(0, cut) + "\n";
      line = indent + line.substr(cut + 1);
    }
    out += line;
    if (end < all.size()) out += "\n";
    start = end + 1;
  }
  return out;
}

// Why SDL found no display to show a window on. SDL falls back on its
// offscreen driver, or says only that a driver is not available, so the
// display asked for is named from the environment SDL read it from:
// "the display in DISPLAY=:219 could not be opened", or that none is set.
// `sdlError` is SDL's own reason when it started no driver at all.
std::string noDisplayReason(const char* sdlError) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && *asked && !isWindowingDriver(asked)) {
    return std::string("SDL_VIDEODRIVER=") + asked + " picks a video driver that shows no window";
  }
  std::string displays;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    if (!displays.empty()) displays += " and ";
    displays += std::string(name) + "=" + value;
  }
  std::string reason = displays.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                        : "the display in " + displays + " could not be opened";
  if (sdlError && *sdlError) reason += std::string(" (SDL: ") + sdlError + ")";
  return reason;
}

// SDL key code → Win32 virtual-key code; keys without one become 0x100 + scan
// code, which no virtual-key table indexes.
std::uintptr_t virtualKey(const SDL_Keysym& key) {
  const SDL_Keycode code = key.sym;
  if (code >= SDLK_a && code <= SDLK_z) return 'A' + static_cast<std::uintptr_t>(code - SDLK_a);
  if (code >= SDLK_0 && code <= SDLK_9) return '0' + static_cast<std::uintptr_t>(code - SDLK_0);
  if (code >= SDLK_F1 && code <= SDLK_F12)
    return 0x70 + static_cast<std::uintptr_t>(code - SDLK_F1);
  if (code >= SDLK_KP_1 && code <= SDLK_KP_9)
    return 0x61 + static_cast<std::uintptr_t>(code - SDLK_KP_1);
  switch (code) {
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: return 0x0D;
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_0: return 0x60;
    default: return 0x100 + static_cast<std::uintptr_t>(key.scancode);
  }
}

class SdlPlatform final : public Platform {
 public:
  ModuleHandle moduleHandle() override {
    static char module;  // any stable non-null address names the program
    return reinterpret_cast<ModuleHandle>(&module);
  }

  // SDL asks the system (on Linux the link /proc/self/exe); it needs no
  // subsystem started.
  std::string programFolder() override {
    char* base = SDL_GetBasePath();
    if (!base) return std::string();
    std::string folder = base;
    SDL_free(base);
    return folder;
  }

  std::string workingFolder() override {
    char* folder = getcwd(nullptr, 0);
    if (!folder) return std::string();
    std::string path = folder;
    std::free(folder);
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  }

  std::string lastError() override { return lastError_; }

  bool registerWindowClass(const WindowClass& windowClass) override {
    if (!windowClass.className || !windowClass.procedure) return false;
    if (findClass(windowClass.className)) return false;
    if (!videoRunning_ && !startVideo()) return false;
    classes_.push_back({windowClass.className, windowClass.procedure, windowClass.instance});
    return true;
  }

  bool unregisterWindowClass(const char* className, ModuleHandle instance) override {
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
      if (it->name != className || it->instance != instance) continue;
      for (const auto& window : windows_) {
        if (window->className == it->name) return false;  // still in use
      }
      classes_.erase(it);
      return true;
    }
    return false;
  }

  // Listing the displays needs the video subsystem; it starts it as
  // registering a class would.
  std::vector<DisplayInfo> displays() override {
    std::vector<DisplayInfo> list;
    if (!videoRunning_ && !startVideo()) return list;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
      const char* name = SDL_GetDisplayName(i);
      SDL_DisplayMode mode;
      const int refresh = SDL_GetCurrentDisplayMode(i, &mode) == 0 && mode.refresh_rate > 0
                              ? mode.refresh_rate
                              : 0;
      list.push_back(
          DisplayInfo{name ? name : "", bounds.x, bounds.y, bounds.w, bounds.h, refresh});
    }
    return list;
  }

  // The mode asked for is not switched to: full screen is the desktop's mode.
  bool changeDisplayMode(const DisplayMode& mode) override {
    if (!videoRunning_) return false;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(mode.display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
      return false;
    }
    screenBounds_ = bounds;
    fullScreen_ = true;
    for (auto& window : windows_) enterFullScreen(*window);
    return true;
  }

  void restoreDisplayMode() override {
    if (!fullScreen_) return;
    fullScreen_ = false;
    for (auto& window : windows_) SDL_SetWindowFullscreen(window->sdl, 0);
  }

  void showCursor(bool show) override {
    if (videoRunning_) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }

  int screenWidth() override {
    SDL_DisplayMode desktop;
    if (!videoRunning_ || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 0;
    return desktop.w;
  }

  int screenHeight() override {
    SDL_DisplayMode desktop;
    if (!videoRunning_ || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 0;
    return desktop.h;
  }

  // SDL windows here are borderless: the window is its client area.
  void adjustWindowRect(WindowRect&, std::uint32_t, std::uint32_t) override {}

  WindowHandle createWindow(const WindowCreation& creation) override {
    if (!videoRunning_ || !creation.className || !findClass(creation.className)) return nullptr;
    auto window = std::make_unique<SdlWindow>();
    window->className = creation.className;
    window->title = creation.title ? creation.title : "";
    window->x = creation.x;
    window->y = creation.y;
    window->width = creation.width;
    window->height = creation.height;
    SDL_GL_ResetAttributes();
    window->sdl = makeSdlWindow(*window);
    if (!window->sdl) return nullptr;
    if (fullScreen_) enterFullScreen(*window);
    windows_.push_back(std::move(window));
    return reinterpret_cast<WindowHandle>(windows_.back().get());
  }

  bool destroyWindow(WindowHandle handle) override {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (reinterpret_cast<WindowHandle>(it->get()) != handle) continue;
      SDL_DestroyWindow((*it)->sdl);
      windows_.erase(it);
      return true;
    }
    return false;
  }

  void showWindow(WindowHandle handle) override {
    if (SdlWindow* window = findWindow(handle)) SDL_ShowWindow(window->sdl);
  }

  void setForegroundWindow(WindowHandle handle) override {
    if (SdlWindow* window = findWindow(handle)) SDL_RaiseWindow(window->sdl);
  }

  void setFocus(WindowHandle handle) override {
    if (SdlWindow* window = findWindow(handle)) SDL_SetWindowInputFocus(window->sdl);
  }

  // Styles mean nothing here: every window is borderless.
  bool placeWindow(WindowHandle handle, std::uint32_t, std::uint32_t, int x, int y, int width,
                   int height) override {
    SdlWindow* window = findWindow(handle);
    if (!window) return false;
    if (fullScreen_) {
      enterFullScreen(*window);
      return true;
    }
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    SDL_SetWindowFullscreen(window->sdl, 0);
    SDL_SetWindowSize(window->sdl, width, height);
    SDL_SetWindowPosition(window->sdl, x, y);
    return true;
  }

  // SDL follows the window as the window system moves it; its display is
  // the one holding the window's centre. (A Wayland compositor does not
  // tell a window where it is: there the place is the one last asked for.)
  bool windowPlace(WindowHandle handle, WindowPlace& place) override {
    SdlWindow* window = findWindow(handle);
    if (!window) return false;
    const int display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display < 0) return false;
    SDL_GetWindowPosition(window->sdl, &place.x, &place.y);
    SDL_GetWindowSize(window->sdl, &place.width, &place.height);
    place.display = display;
    return true;
  }

  DcHandle getDc(WindowHandle handle) override {
    return findWindow(handle) ? reinterpret_cast<DcHandle>(handle) : nullptr;
  }

  bool releaseDc(WindowHandle handle, DcHandle dc) override {
    return findWindow(handle) && reinterpret_cast<DcHandle>(handle) == dc;
  }

  int choosePixelFormat(DcHandle dc, const PixelFormatDescriptor& request) override {
    SdlWindow* window = windowOfDc(dc);
    if (!window) return 0;
    const std::uint32_t needed = kPfdDrawToWindow | kPfdSupportOpenGl;
    if ((request.dwFlags & needed) != needed || request.iPixelType != kPfdTypeRgba) return 0;
    window->candidates.clear();
    for (int colorBits : {32, 24}) {
      if (colorBits > request.cColorBits) continue;
      for (int depthBits : {32, 24, 16}) {
        if (depthBits > request.cDepthBits) continue;
        PixelAttributes attributes{colorBits, depthBits, request.cAlphaBits, request.cStencilBits,
                                   (request.dwFlags & kPfdDoubleBuffer) != 0};
        window->candidates.push_back(attributes);
        if (probe(attributes)) return static_cast<int>(window->candidates.size());
      }
    }
    return 0;
  }

  bool setPixelFormat(DcHandle dc, int format, const PixelFormatDescriptor&) override {
    SdlWindow* window = windowOfDc(dc);
    if (!window || window->pixelFormat != 0) return false;
    if (format < 1 || format > static_cast<int>(window->candidates.size())) return false;
    applyAttributes(window->candidates[static_cast<std::size_t>(format - 1)]);
    SDL_Window* remade = makeSdlWindow(*window);
    if (!remade) return false;
    SDL_DestroyWindow(window->sdl);
    window->sdl = remade;
    window->pixelFormat = format;
    if (fullScreen_) enterFullScreen(*window);
    return true;
  }

  GlContextHandle createContext(DcHandle dc) override {
    SdlWindow* window = windowOfDc(dc);
    if (!window || window->pixelFormat == 0) return nullptr;
    // SDL makes a new context current; a WGL context is not, so put back
    // whatever was current before.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(window->sdl);
    if (!context) return nullptr;
    SDL_GL_MakeCurrent(previous ? previousWindow : nullptr, previous);
    contexts_.push_back(context);
    return reinterpret_cast<GlContextHandle>(context);
  }

  bool makeCurrent(DcHandle dc, GlContextHandle handle) override {
    if (!videoRunning_) return false;
    if (!dc && !handle) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    SdlWindow* window = windowOfDc(dc);
    if (!window || !knownContext(handle)) return false;
    return SDL_GL_MakeCurrent(window->sdl, reinterpret_cast<SDL_GLContext>(handle)) == 0;
  }

  bool deleteContext(GlContextHandle handle) override {
    for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
      if (reinterpret_cast<GlContextHandle>(*it) != handle) continue;
      SDL_GL_DeleteContext(*it);
      contexts_.erase(it);
      return true;
    }
    return false;
  }

  GlContextHandle currentContext() override {
    return reinterpret_cast<GlContextHandle>(SDL_GL_GetCurrentContext());
  }

  bool swapBuffers(DcHandle dc) override {
    SdlWindow* window = windowOfDc(dc);
    if (!window) return false;
    SDL_GL_SwapWindow(window->sdl);
    return true;
  }

  bool setSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }

  int refreshRate(WindowHandle handle) override {
    SdlWindow* window = findWindow(handle);
    if (!window) return 0;
    const int display = SDL_GetWindowDisplayIndex(window->sdl);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
  }

  std::uint64_t microseconds() override {
    const std::uint64_t count = SDL_GetPerformanceCounter();
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    // In two parts, so that count * 1000000 cannot overflow.
    return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
  }

  bool waitMessage(int timeoutMs) override {
    if (!pending_.empty() || quitPosted_) return true;
    if (!videoRunning_) return false;
    SDL_Event event;
    const int got = timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
    if (!got) return false;
    translate(event);
    return true;
  }

  void wakeWaiting() override {
    const std::uint32_t type = wakeEventType_.load();
    if (type == 0 || wakePushed_.exchange(true)) return;
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    if (SDL_PushEvent(&event) != 1) wakePushed_.store(false);
  }

  bool peekMessage(WindowMessage& message) override {
    if (pending_.empty() && videoRunning_) {
      SDL_Event event;
      while (pending_.empty() && SDL_PollEvent(&event)) translate(event);
    }
    if (!pending_.empty()) {
      message = pending_.front();
      pending_.pop_front();
      return true;
    }
    if (quitPosted_) {
      quitPosted_ = false;
      message = WindowMessage{nullptr, kWmQuit, static_cast<std::uintptr_t>(quitCode_), 0};
      return true;
    }
    return false;
  }

  // No character messages are used, so there is nothing to translate.
  void translateMessage(const WindowMessage&) override {}

  std::intptr_t dispatchMessage(const WindowMessage& message) override {
    SdlWindow* window = findWindow(message.window);
    if (!window) return 0;
    const RegisteredClass* windowClass = findClass(window->className.c_str());
    if (!windowClass) return 0;
    return windowClass->procedure(message.window, message.message, message.wParam, message.lParam);
  }

  void postQuitMessage(int exitCode) override {
    quitPosted_ = true;
    quitCode_ = exitCode;
  }

  // SDL does for itself what the system's default handling would do.
  std::intptr_t defWindowProc(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override {
    return 0;
  }

  int messageBox(const char* text, const char* caption, std::uint32_t type) override {
    SDL_MessageBoxButtonData buttons[2];
    int buttonCount = 0;
    if ((type & 0x0F) == kMbYesNo) {
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, "No"};
      buttonCount = 2;
    } else {
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                        SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                    kIdOk, "OK"};
      buttonCount = 1;
    }
    std::uint32_t flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (type & 0xF0) {
      case kMbIconError: flags |= SDL_MESSAGEBOX_ERROR; break;
      case kMbIconWarning: flags |= SDL_MESSAGEBOX_WARNING; break;
      default: flags |= SDL_MESSAGEBOX_INFORMATION; break;
    }
    const std::string message = brokenLines(text);
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.window = nullptr;
    box.title = caption ? caption : "";
    box.message = message.c_str();
    box.numbuttons = buttonCount;
    box.buttons = buttons;
    int chosen = -1;
    int shown = 0;
    {
      // Where SDL cannot draw the box itself it starts a helper program
      // (zenity), whose complaints about a missing display are not ours.
      QuietStandardError quiet;
      shown = SDL_ShowMessageBox(&box, &chosen);
    }
    if (shown != 0) {
      // No box could be shown (no display, or an X server without fonts):
      // the message still reaches the user, on the error stream. Why SDL
      // could not show it names its helpers, which tells the user nothing.
      std::fprintf(stderr, "%s: %s (no message box could be shown)\n", box.title, text ? text : "");
      return 0;
    }
    if (buttonCount == 1) return kIdOk;  // closing a one-button box is its answer
    return chosen == kIdYes || chosen == kIdNo ? chosen : 0;
  }

 private:
  bool startVideo() {
    // A signal should end the program as it would any other, not become a
    // quit event nobody asked for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    {
      QuietStandardError quiet;
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        lastError_ = noDisplayReason(SDL_GetError());
        return false;
      }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!isWindowingDriver(driver)) {
      lastError_ = noDisplayReason(nullptr);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    SDL_DisableScreenSaver();
    const std::uint32_t wakeType = SDL_RegisterEvents(1);
    if (wakeType != static_cast<std::uint32_t>(-1)) wakeEventType_.store(wakeType);
    videoRunning_ = true;
    return true;
  }

  const RegisteredClass* findClass(const char* name) const {
    for (const auto& registered : classes_) {
      if (registered.name == name) return &registered;
    }
    return nullptr;
  }

  SdlWindow* findWindow(WindowHandle handle) const {
    for (const auto& window : windows_) {
      if (reinterpret_cast<WindowHandle>(window.get()) == handle) return window.get();
    }
    return nullptr;
  }

  SdlWindow* windowOfDc(DcHandle dc) const {
    return findWindow(reinterpret_cast<WindowHandle>(dc));
  }

  SdlWindow* windowOfSdl(std::uint32_t windowId) const {
    for (const auto& window : windows_) {
      if (SDL_GetWindowID(window->sdl) == windowId) return window.get();
    }
    return nullptr;
  }

  // Keys go to the window with the keyboard focus, or the only window there is.
  SdlWindow* keyboardWindow(std::uint32_t windowId) const {
    if (SdlWindow* window = windowOfSdl(windowId)) return window;
    return windows_.size() == 1 ? windows_.front().get() : nullptr;
  }

  bool knownContext(GlContextHandle handle) const {
    for (SDL_GLContext context : contexts_) {
      if (reinterpret_cast<GlContextHandle>(context) == handle) return true;
    }
    return false;
  }

  static void applyAttributes(const PixelAttributes& attributes) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, attributes.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, attributes.colorBits);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attributes.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attributes.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attributes.stencilBits);
  }

  // A candidate is accepted when the driver can make a window with it.
  static bool probe(const PixelAttributes& attributes) {
    applyAttributes(attributes);
    SDL_Window* probeWindow = SDL_CreateWindow("", 0, 0, 1, 1,
        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!probeWindow) return false;
    SDL_DestroyWindow(probeWindow);
    return true;
  }

  // In full screen a window is made over the whole display.
  SDL_Window* makeSdlWindow(const SdlWindow& window) const {
    const SDL_Rect place = fullScreen_ ? screenBounds_
                                       : SDL_Rect{window.x, window.y, window.width, window.height};
    return SDL_CreateWindow(window.title.c_str(), place.x, place.y, place.w, place.h,
                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  }

  void enterFullScreen(SdlWindow& window) {
    SDL_SetWindowPosition(window.sdl, screenBounds_.x, screenBounds_.y);
    SDL_SetWindowSize(window.sdl, screenBounds_.w, screenBounds_.h);
    SDL_SetWindowFullscreen(window.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  static std::uintptr_t minimisedWord(const SdlWindow& window) {
    return (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_MINIMIZED) ? std::uintptr_t{1} << 16 : 0;
  }

  void post(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
            std::intptr_t lParam) {
    pending_.push_back(WindowMessage{window, message, wParam, lParam});
  }

  void translate(const SDL_Event& event) {
    switch (event.type) {
      case SDL_WINDOWEVENT: {
        SdlWindow* window = windowOfSdl(event.window.windowID);
        if (!window) return;
        const WindowHandle handle = reinterpret_cast<WindowHandle>(window);
        switch (event.window.event) {
          // Activation carries whether the window is minimised in its high
          // word, whichever order focus and minimise events come in.
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            post(handle, kWmActivate, kWaActive | minimisedWord(*window), 0);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // In the background but visible: still active in the shell's sense.
            post(handle, kWmActivate, kWaInactive | minimisedWord(*window), 0);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            post(handle, kWmSize, kSizeMinimized, 0);
            post(handle, kWmActivate, kWaInactive | (std::uintptr_t{1} << 16), 0);
            break;
          case SDL_WINDOWEVENT_RESTORED: {
            int width = 0;
            int height = 0;
            SDL_GetWindowSize(window->sdl, &width, &height);
            post(handle, kWmSize, kSizeRestored,
                 makeLParam(static_cast<unsigned>(width), static_cast<unsigned>(height)));
            post(handle, kWmActivate, kWaActive, 0);
            break;
          }
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            post(handle, kWmSize, kSizeRestored,
                 makeLParam(static_cast<unsigned>(event.window.data1),
                            static_cast<unsigned>(event.window.data2)));
            break;
          case SDL_WINDOWEVENT_CLOSE:
            post(handle, kWmClose, 0, 0);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            post(handle, kWmPaint, 0, 0);
            break;
          default:
            break;
        }
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        SdlWindow* window = keyboardWindow(event.key.windowID);
        const bool down = event.type == SDL_KEYDOWN;
        const std::uintptr_t key = virtualKey(event.key.keysym);
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || key == kVkMenu;
        // Win32's layout: repeat count 1, Alt held, already down, released.
        std::intptr_t lParam = 1;
        if (alt) lParam |= kKeyAltHeld;
        if (!down || event.key.repeat) lParam |= kKeyWasDown;
        if (!down) lParam |= std::intptr_t{1} << 31;
        const bool systemKey = alt || key == kVkF10;
        const std::uint32_t message =
            systemKey ? (down ? kWmSysKeyDown : kWmSysKeyUp) : (down ? kWmKeyDown : kWmKeyUp);
        post(reinterpret_cast<WindowHandle>(window), message, key, lParam);
        return;
      }
      case SDL_MOUSEBUTTONDOWN: {
        if (event.button.button != SDL_BUTTON_LEFT) return;
        SdlWindow* window = windowOfSdl(event.button.windowID);
        post(reinterpret_cast<WindowHandle>(window), kWmLButtonDown, 0x0001,
             makeLParam(static_cast<unsigned>(event.button.x),
                        static_cast<unsigned>(event.button.y)));
        return;
      }
      default:
        // The wake event only ends a wait: the next one may be pushed.
        if (event.type == wakeEventType_.load()) wakePushed_.store(false);
        // SDL_QUIT follows the close of the last window, already a close
        // message; everything else has no counterpart the shell uses.
        return;
    }
  }

  std::vector<RegisteredClass> classes_;
  std::vector<std::unique_ptr<SdlWindow>> windows_;
  std::vector<SDL_GLContext> contexts_;
  std::deque<WindowMessage> pending_;
  bool videoRunning_ = false;
  std::string lastError_;  // why the video subsystem did not start
  bool fullScreen_ = false;
  SDL_Rect screenBounds_{};
  bool quitPosted_ = false;
  int quitCode_ = 0;
  // Shared with the threads that call wakeWaiting.
  std::atomic<std::uint32_t> wakeEventType_{0};
  std::atomic<bool> wakePushed_{false};
};

}  // namespace

Platform& sdlPlatform() {
  static SdlPlatform instance;
  return instance;
}

Platform& systemPlatform() { return sdlPlatform(); }
