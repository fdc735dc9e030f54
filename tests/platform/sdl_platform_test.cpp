// The SDL backend on a real display (Xvfb): classes, the pixel-format
// chooser, contexts, event translation, the quit message, display modes and
// the refusal of drivers that show no window; the program's folder.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_platform.h"

namespace {

// Most tests here drive the shared SDL backend through the Platform interface and check what comes
// back, asking SDL, GL or the window system itself where the interface alone would not show it.
// The fixture registers one window class, and a test adds the window, pixel format and context it
// needs, in that order; teardown undoes them in reverse. Events are pushed into SDL's queue and
// read back with peekMessage, while the class procedure runs through dispatchMessage and leaves
// its arguments in this vector. The video driver tests stay outside the fixture, because they need
// a process in which SDL's video has not started.
std::vector<WindowMessage> procedureSaw;

// Has no parameter for user data, so it records into the namespace-level vector. The fixed 42 lets
// the dispatch test tell a result passed through from the 0 a message without a window gives.
std::intptr_t recordingProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam) {
  procedureSaw.push_back(WindowMessage{window, message, wParam, lParam});
  return 42;
}

// Fields not set here stay zero. The 32 depth bits are deliberately more than a driver need offer,
// so a successful choice also exercises the chooser's fallback.
PixelFormatDescriptor request32() {
  PixelFormatDescriptor pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer;
  pfd.iPixelType = kPfdTypeRgba;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 32;
  return pfd;
}

class SdlPlatformTest : public testing::Test {
 protected:
  // Clearing the record first keeps one test's dispatched messages out of the next test's counts.
  void SetUp() override {
    procedureSaw.clear();
    WindowClass wc;
    wc.procedure = recordingProcedure;
    wc.instance = system.moduleHandle();
    wc.className = "Test";
    ASSERT_TRUE(system.registerWindowClass(wc))
        << "no windowing video driver (" << SDL_GetError() << "): run under xvfb-run -a";
    // Reached only when the assertion above held. GoogleTest runs TearDown even after a fatal
    // failure in SetUp, and the flag then keeps it from unregistering a class that was refused.
    registered = true;
  }

  // The order matters: the context is released before it is deleted, the window goes after its
  // context, and the class comes last because unregistering is refused while a window of it
  // exists. Null handles mark what a test did not make or has already deleted.
  void TearDown() override {
    if (context) {
      system.makeCurrent(nullptr, nullptr);
      system.deleteContext(context);
    }
    if (window) system.destroyWindow(window);
    if (registered) {
      EXPECT_TRUE(system.unregisterWindowClass("Test", system.moduleHandle()));
    }
  }

  // A hidden window with a context made and current, as the shell makes it.
  void makeWindowWithContext() {
    makeWindow();
    dc = system.getDc(window);
    ASSERT_NE(dc, nullptr);
    const PixelFormatDescriptor pfd = request32();
    // A format has to be chosen and set before createContext, which otherwise returns null. The
    // chooser answers 0 for a request it refuses, hence the check for a value above 0.
    const int format = system.choosePixelFormat(dc, pfd);
    ASSERT_GT(format, 0);
    ASSERT_TRUE(system.setPixelFormat(dc, format, pfd));
    context = system.createContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(system.makeCurrent(dc, context));
  }

  // Makes a window of the class SetUp registered. Other tests rely on these values: 64 × 32 is the
  // size the restored event must report, and the title is what the xdotool search matches.
  void makeWindow() {
    WindowCreation creation;
    creation.className = "Test";
    creation.title = "sdl platform test";
    creation.style = kWsPopup;
    creation.x = 10;
    creation.y = 20;
    creation.width = 64;
    creation.height = 32;
    creation.instance = system.moduleHandle();
    window = system.createWindow(creation);
    ASSERT_NE(window, nullptr);
  }

  // Discards what creating or showing a window may have queued, so that later checks see only what
  // the test itself caused. It would swallow a posted quit as well, so call it before posting one.
  void drain() {
    WindowMessage message;
    while (system.peekMessage(message)) {
    }
  }

  Platform& system = sdlPlatform();
  bool registered = false;
  WindowHandle window = nullptr;
  DcHandle dc = nullptr;
  GlContextHandle context = nullptr;
};

TEST_F(SdlPlatformTest, AClassIsRegisteredOnceAndOnlyUnregisteredWhenUnused) {
  WindowClass again;
  again.procedure = recordingProcedure;
  again.instance = system.moduleHandle();
  again.className = "Test";
  // Refused for the name alone: procedure and instance are the same as in SetUp. The original
  // registration must survive this, since TearDown expects to unregister it.
  EXPECT_FALSE(system.registerWindowClass(again));
  EXPECT_FALSE(system.unregisterWindowClass("Other", system.moduleHandle()));
  makeWindow();
  // Refused because the window just made still uses the class. TearDown destroys that window first
  // and then expects the same call to succeed.
  EXPECT_FALSE(system.unregisterWindowClass("Test", system.moduleHandle()));
  WindowCreation unknown;
  unknown.className = "Other";
  // A non-zero size leaves the unregistered class name as the reason for the refusal.
  unknown.width = 8;
  unknown.height = 8;
  EXPECT_EQ(system.createWindow(unknown), nullptr);
}

TEST_F(SdlPlatformTest, ChoosesAFormatForTheProgramsRequestAndMakesAWorkingContext) {
  makeWindowWithContext();
  // 32 depth bits are asked for; the chooser steps down to what the driver has.
  GLint depthBits = 0;
  GLint redBits = 0;
  // GL queries answer for the current context, so these come after makeWindowWithContext and
  // before the release below.
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_RED_BITS, &redBits);
  EXPECT_GE(depthBits, 16);
  // 32 colour bits are asked for in total, which means 8 for red.
  EXPECT_EQ(redBits, 8);
  GLboolean doubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_TRUE(doubleBuffered);
  EXPECT_EQ(system.currentContext(), context);
  EXPECT_TRUE(system.swapBuffers(dc));
  // A format is set once per window.
  EXPECT_FALSE(system.setPixelFormat(dc, 1, request32()));
  // Two nulls are the release form. The context still exists afterwards, and TearDown deletes it.
  EXPECT_TRUE(system.makeCurrent(nullptr, nullptr));
  EXPECT_EQ(system.currentContext(), nullptr);
  EXPECT_TRUE(system.releaseDc(window, dc));
}

TEST_F(SdlPlatformTest, AContextNeedsAFormatAndIsNotCurrentUntilMadeSo) {
  makeWindow();
  dc = system.getDc(window);
  EXPECT_EQ(system.createContext(dc), nullptr);
  PixelFormatDescriptor notForGl = request32();
  // Leaves out only kPfdSupportOpenGl, so the 0 below comes from that missing flag.
  notForGl.dwFlags = kPfdDrawToWindow | kPfdDoubleBuffer;
  EXPECT_EQ(system.choosePixelFormat(dc, notForGl), 0);
  const int format = system.choosePixelFormat(dc, request32());
  ASSERT_GT(format, 0);
  // A refused format must not use up the window's single chance to set one: the valid call on the
  // next line still has to succeed.
  EXPECT_FALSE(system.setPixelFormat(dc, 99, request32()));
  ASSERT_TRUE(system.setPixelFormat(dc, format, request32()));
  context = system.createContext(dc);
  ASSERT_NE(context, nullptr);
  // SDL_GL_CreateContext makes the new context current by itself, so the backend has to undo that
  // to keep creation and makeCurrent separate.
  EXPECT_EQ(system.currentContext(), nullptr);
  // The address of a local gives a valid pointer that the backend did not hand out. It must be
  // rejected by comparison with the known contexts, as there is no context behind it to read.
  int notAContext = 0;
  EXPECT_FALSE(system.makeCurrent(dc, reinterpret_cast<GlContextHandle>(&notAContext)));
  EXPECT_TRUE(system.deleteContext(context));
  EXPECT_FALSE(system.deleteContext(context));
  // Already deleted above, so TearDown must not try again.
  context = nullptr;
}

// One SDL event and the messages it must become, in order. An empty list means the event is
// swallowed, and one event may give two messages, as minimising does.
struct EventCase {
  const char* name;
  SDL_Event event;
  std::vector<WindowMessage> expected;  // window filled in by the test
};

// The modifiers travel in the event itself. SDL_PushEvent does not change SDL's keyboard state, so
// the Alt cases pass only if the translation reads keysym.mod.
SDL_Event keyEvent(std::uint32_t type, SDL_Keycode key, SDL_Scancode scancode,
                   SDL_Keymod mod = KMOD_NONE, std::uint8_t repeat = 0) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = static_cast<std::uint16_t>(mod);
  return event;
}

// A key-up's lParam without Alt.
constexpr std::intptr_t kUp = 1 | kKeyWasDown | (std::intptr_t{1} << 31);

// data1 and data2 depend on the kind of event: width and height for a size change, x and y for a
// move, unused for the others here.
SDL_Event windowEvent(std::uint8_t which, int data1 = 0, int data2 = 0) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = which;
  event.window.data1 = data1;
  event.window.data2 = data2;
  return event;
}

SDL_Event buttonEvent(std::uint8_t button, int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = button;
  event.button.state = SDL_PRESSED;
  event.button.x = x;
  event.button.y = y;
  return event;
}

TEST_F(SdlPlatformTest, TranslatesEventsIntoWindowMessages) {
  makeWindowWithContext();
  // WindowHandle is opaque to the test, so the SDL window is found through the current GL context.
  // That is why this test makes a context although it draws nothing.
  const std::uint32_t id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  // As in Win32, the high word of an activation's wParam says whether the window is minimised and
  // the low word holds the activation state.
  const std::uintptr_t minimised = std::uintptr_t{1} << 16;
  // A restored event carries no size, so its case expects the window's own 64 × 32, whereas a size
  // change reports the event's 640 × 480. A key without a virtual-key code gets 0x100 plus its
  // scancode, here 256 + 101 = 357, which lies above the one-byte virtual-key codes and cannot be
  // mistaken for one.
  const std::vector<EventCase> cases = {
      // Key messages' lParam as Win32 lays it out: a repeat count of 1, the
      // previous-state bit on repeats and key-ups, the transition bit on
      // key-ups, the context bit while Alt is held.
      {"escape down", keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), {{nullptr, kWmKeyDown, 27, 1}}},
      {"escape up", keyEvent(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), {{nullptr, kWmKeyUp, 27, kUp}}},
      {"letter", keyEvent(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q), {{nullptr, kWmKeyDown, 'Q', 1}}},
      {"digit", keyEvent(SDL_KEYDOWN, SDLK_7, SDL_SCANCODE_7), {{nullptr, kWmKeyDown, '7', 1}}},
      {"function key", keyEvent(SDL_KEYDOWN, SDLK_F5, SDL_SCANCODE_F5), {{nullptr, kWmKeyDown, 0x74, 1}}},
      {"F11", keyEvent(SDL_KEYDOWN, SDLK_F11, SDL_SCANCODE_F11), {{nullptr, kWmKeyDown, kVkF11, 1}}},
      {"F11 repeated", keyEvent(SDL_KEYDOWN, SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, 1),
       {{nullptr, kWmKeyDown, kVkF11, 1 | kKeyWasDown}}},
      {"F10 is a system key", keyEvent(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10),
       {{nullptr, kWmSysKeyDown, kVkF10, 1}}},
      {"alt", keyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT),
       {{nullptr, kWmSysKeyDown, kVkMenu, 1 | kKeyAltHeld}}},
      {"alt+enter", keyEvent(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT),
       {{nullptr, kWmSysKeyDown, kVkReturn, 1 | kKeyAltHeld}}},
      {"enter released with alt held", keyEvent(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT),
       {{nullptr, kWmSysKeyUp, kVkReturn, kUp | kKeyAltHeld}}},
      {"arrow", keyEvent(SDL_KEYUP, SDLK_LEFT, SDL_SCANCODE_LEFT), {{nullptr, kWmKeyUp, 0x25, kUp}}},
      {"key without a virtual-key code",
       keyEvent(SDL_KEYDOWN, SDLK_APPLICATION, SDL_SCANCODE_APPLICATION),
       {{nullptr, kWmKeyDown, 0x100 + SDL_SCANCODE_APPLICATION, 1}}},
      {"close", windowEvent(SDL_WINDOWEVENT_CLOSE), {{nullptr, kWmClose, 0, 0}}},
      {"focus gained", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), {{nullptr, kWmActivate, kWaActive, 0}}},
      {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), {{nullptr, kWmActivate, kWaInactive, 0}}},
      {"minimised",
       windowEvent(SDL_WINDOWEVENT_MINIMIZED),
       {{nullptr, kWmSize, kSizeMinimized, 0}, {nullptr, kWmActivate, kWaInactive | minimised, 0}}},
      {"restored",
       windowEvent(SDL_WINDOWEVENT_RESTORED),
       {{nullptr, kWmSize, kSizeRestored, makeLParam(64, 32)}, {nullptr, kWmActivate, kWaActive, 0}}},
      {"size", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480),
       {{nullptr, kWmSize, kSizeRestored, makeLParam(640, 480)}}},
      {"left button", buttonEvent(SDL_BUTTON_LEFT, 10, 20),
       {{nullptr, kWmLButtonDown, 1, makeLParam(10, 20)}}},
      {"right button", buttonEvent(SDL_BUTTON_RIGHT, 10, 20), {}},
      {"exposed", windowEvent(SDL_WINDOWEVENT_EXPOSED), {{nullptr, kWmPaint, 0, 0}}},
      {"moved", windowEvent(SDL_WINDOWEVENT_MOVED, 5, 6), {}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers from making the window or from the case before would otherwise be counted as this
    // event's messages.
    drain();
    SDL_Event event = c.event;
    event.window.windowID = id;  // the same field in key, button and window events
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) event.key.windowID = id;
    if (event.type == SDL_MOUSEBUTTONDOWN) event.button.windowID = id;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    std::vector<WindowMessage> got;
    WindowMessage message;
    while (system.peekMessage(message)) got.push_back(message);
    // Fatal on purpose: the loop below indexes both lists by the same i, so their lengths must
    // agree first.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].window, window);
      EXPECT_EQ(got[i].message, c.expected[i].message);
      EXPECT_EQ(got[i].wParam, c.expected[i].wParam);
      EXPECT_EQ(got[i].lParam, c.expected[i].lParam);
    }
  }
}

// A wait ends with a message, a wake from another thread (also one that came
// before the wait), a posted quit, or its time; wakes do not pile up.
TEST_F(SdlPlatformTest, AWaitEndsWithAMessageAWakeOrItsTime) {
  makeWindow();
  drain();
  WindowMessage message;
  // With the queue drained and no wake pending, the 20 ms run out and the answer is false.
  EXPECT_FALSE(system.waitMessage(20));

  std::thread early([&] {
    system.wakeWaiting();
    system.wakeWaiting();
  });
  // Joining before the wait guarantees that both wakes came first. A backend that forgot early
  // wakes would hang in the endless wait below.
  early.join();
  EXPECT_TRUE(system.waitMessage(kWaitForever));
  EXPECT_FALSE(system.peekMessage(message)) << "a wake is no message";
  EXPECT_FALSE(system.waitMessage(20)) << "the second wake was one too many";

  // The 50 ms delay gives the wait time to begin, so this covers a wake that interrupts it. The 60
  // s limit turns a lost wake into a failure instead of a hang.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    system.wakeWaiting();
  });
  EXPECT_TRUE(system.waitMessage(60000));
  late.join();
  drain();

  SDL_Event key = keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  // The wait reports the message without consuming it, so the peek that follows still finds it.
  EXPECT_TRUE(system.waitMessage(kWaitForever));
  ASSERT_TRUE(system.peekMessage(message));
  EXPECT_EQ(message.message, kWmKeyDown);

  system.postQuitMessage(0);
  EXPECT_TRUE(system.waitMessage(kWaitForever));
  ASSERT_TRUE(system.peekMessage(message));
  EXPECT_EQ(message.message, kWmQuit);
}

// The steady clock counts microseconds: a 20 ms sleep moves it by at least
// that much. Xvfb's display names no refresh rate.
TEST_F(SdlPlatformTest, TheClockCountsMicrosecondsAndTheRefreshRateIsAsked) {
  makeWindowWithContext();
  const std::uint64_t before = system.microseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t after = system.microseconds();
  EXPECT_GE(after - before, 20000u);
  // A deliberately loose limit of 60 s, so that a heavily loaded machine does not fail the test;
  // the sleep itself accounts for about 20000.
  EXPECT_LT(after - before, 60000000u);
  // 0 is a valid answer and stands for a rate that is not known, as it does for the null window
  // below.
  EXPECT_GE(system.refreshRate(window), 0);
  EXPECT_EQ(system.refreshRate(nullptr), 0);
}

TEST_F(SdlPlatformTest, DispatchCallsTheClassProcedure) {
  makeWindow();
  const WindowMessage message{window, kWmKeyDown, 27, 5};
  EXPECT_EQ(system.dispatchMessage(message), 42);
  // Exactly one entry also shows that creating the window did not call the procedure.
  ASSERT_EQ(procedureSaw.size(), 1u);
  EXPECT_EQ(procedureSaw[0].window, window);
  EXPECT_EQ(procedureSaw[0].message, kWmKeyDown);
  EXPECT_EQ(procedureSaw[0].wParam, 27u);
  EXPECT_EQ(procedureSaw[0].lParam, 5);
  // Thread messages have no window and no procedure.
  EXPECT_EQ(system.dispatchMessage(WindowMessage{nullptr, kWmQuit, 0, 0}), 0);
  EXPECT_EQ(procedureSaw.size(), 1u);
}

TEST_F(SdlPlatformTest, QuitComesOnceTheQueueIsEmpty) {
  makeWindow();
  drain();
  // The quit is posted before the key event is pushed, yet must come out after it: it is held back
  // until nothing else is queued. Its exit code 5 arrives in wParam, and it is delivered once.
  system.postQuitMessage(5);
  SDL_Event key = keyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  WindowMessage message;
  ASSERT_TRUE(system.peekMessage(message));
  EXPECT_EQ(message.message, kWmKeyDown);
  ASSERT_TRUE(system.peekMessage(message));
  EXPECT_EQ(message.message, kWmQuit);
  EXPECT_EQ(message.wParam, 5u);
  EXPECT_EQ(message.window, nullptr);
  EXPECT_FALSE(system.peekMessage(message));
}

TEST_F(SdlPlatformTest, FullScreenCoversTheScreenAtItsModeAndIsUndoneOnRestore) {
  // Read before full screen is asked for, as the reference for the checks during it and after it.
  const int desktopWidth = system.screenWidth();
  const int desktopHeight = system.screenHeight();
  // The desktop must be wider than the 512 asked for, or an unchanged mode could not be told from
  // a changed one.
  ASSERT_GT(desktopWidth, 512);
  // The frame's own mode is asked for; the display keeps its mode.
  ASSERT_TRUE(system.changeDisplayMode(DisplayMode{512, 256, 32}));
  EXPECT_EQ(system.screenWidth(), desktopWidth);
  EXPECT_EQ(system.screenHeight(), desktopHeight);
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
  EXPECT_EQ(mode.w, desktopWidth);
  EXPECT_EQ(mode.h, desktopHeight);

  // A window asked for at 10, 20 with 64 × 32 covers the whole screen.
  makeWindowWithContext();
  system.showWindow(window);
  SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();
  // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so a plain non-zero test
  // would also pass for a real mode change. Comparing with the whole mask demands the desktop
  // kind.
  EXPECT_EQ(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Starting values that cannot match the expected ones, so a query that writes nothing fails the
  // checks.
  int x = -1, y = -1, width = 0, height = 0;
  SDL_GetWindowPosition(sdlWindow, &x, &y);
  SDL_GL_GetDrawableSize(sdlWindow, &width, &height);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(width, desktopWidth);
  EXPECT_EQ(height, desktopHeight);

  system.restoreDisplayMode();
  // This single bit is part of both kinds of full screen, so its absence rules out either. The
  // existing window must leave full screen through restoreDisplayMode alone, with no placeWindow
  // call.
  EXPECT_FALSE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(system.screenWidth(), desktopWidth);
  EXPECT_EQ(system.screenHeight(), desktopHeight);
}

// The displays are SDL's (Xvfb's one screen); a placed window keeps its
// context, covers the display while full screen holds and goes where it is
// asked once it has ended.
TEST_F(SdlPlatformTest, ListsTheDisplayAndPlacesAWindowOverItAndBack) {
  const std::vector<DisplayInfo> displays = system.displays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0].x, 0);
  EXPECT_EQ(displays[0].y, 0);
  EXPECT_EQ(displays[0].width, system.screenWidth());
  EXPECT_EQ(displays[0].height, system.screenHeight());
  EXPECT_EQ(displays[0].name, SDL_GetDisplayName(0));

  makeWindowWithContext();
  system.showWindow(window);
  SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();
  // Kept to show at the end that moving in and out of full screen did not replace the context,
  // which would lose the GL objects made in it.
  const GlContextHandle before = system.currentContext();
  // Asks SDL rather than the backend, so that the backend's own bookkeeping cannot confirm itself.
  // The size is the drawable's, in pixels.
  auto placeIs = [&](int x, int y, int width, int height) {
    int px = -1, py = -1, pw = 0, ph = 0;
    SDL_GetWindowPosition(sdlWindow, &px, &py);
    SDL_GL_GetDrawableSize(sdlWindow, &pw, &ph);
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
    EXPECT_EQ(pw, width);
    EXPECT_EQ(ph, height);
  };
  ASSERT_TRUE(system.placeWindow(window, kWsPopup, 0, 100, 50, 300, 200));
  placeIs(100, 50, 300, 200);

  ASSERT_TRUE(system.changeDisplayMode(DisplayMode{512, 256, 32, 0}));
  // The same rectangle as before is asked for and accepted, but the window must cover the display
  // while full screen holds.
  ASSERT_TRUE(system.placeWindow(window, kWsPopup, 0, 100, 50, 300, 200));
  EXPECT_EQ(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  placeIs(0, 0, displays[0].width, displays[0].height);

  system.restoreDisplayMode();
  // A place different from the first one, so that merely returning to the old rectangle would not
  // pass.
  ASSERT_TRUE(system.placeWindow(window, kWsPopup, 0, 120, 70, 512, 256));
  EXPECT_FALSE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN);
  placeIs(120, 70, 512, 256);
  EXPECT_EQ(system.currentContext(), before);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), sdlWindow) << "the window was remade";

  // A display SDL does not list is refused; so is a window it does not know.
  EXPECT_FALSE(system.changeDisplayMode(DisplayMode{512, 256, 32, 1}));
  int notAWindow = 0;
  EXPECT_FALSE(system.placeWindow(reinterpret_cast<WindowHandle>(&notAWindow), kWsPopup, 0, 0, 0, 1, 1));
}

// Where the window is: where it was placed, and where the window system
// moved it since (xdotool moves the X window, as a user dragging it would),
// on the one display there is.
TEST_F(SdlPlatformTest, SaysWhereTheWindowIsAfterTheWindowSystemMovedIt) {
  makeWindowWithContext();
  system.showWindow(window);
  ASSERT_TRUE(system.placeWindow(window, kWsPopup, 0, 100, 50, 300, 200));
  WindowPlace place;
  ASSERT_TRUE(system.windowPlace(window, place));
  EXPECT_EQ(place.x, 100);
  EXPECT_EQ(place.y, 50);
  EXPECT_EQ(place.width, 300);
  EXPECT_EQ(place.height, 200);
  EXPECT_EQ(place.display, 0);

  // This process's window only: other tests' windows may have its name.
  const std::string move = "xdotool search --onlyvisible --pid " + std::to_string(getpid()) +
                           " --name '^sdl platform test$' windowmove %@ 400 300";
  // Needs xdotool on the path; std::system gives 0 only when the command succeeded. The move
  // bypasses the backend entirely, so it has to learn of it from the window system.
  ASSERT_EQ(std::system(move.c_str()), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  WindowMessage message;
  // The move reaches SDL asynchronously and produces no WindowMessage, so there is nothing to wait
  // for. Peeking keeps SDL's events flowing, and the place is asked again every 20 ms or so for up
  // to 10 s.
  do {
    while (system.peekMessage(message)) {
    }
    ASSERT_TRUE(system.windowPlace(window, place));
    if (place.x == 400 && place.y == 300) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  // A timeout also ends up here, with the last place read, so these checks decide the result.
  EXPECT_EQ(place.x, 400);
  EXPECT_EQ(place.y, 300);
  EXPECT_EQ(place.width, 300);

  int notAWindow = 0;
  EXPECT_FALSE(system.windowPlace(reinterpret_cast<WindowHandle>(&notAWindow), place));
}

// Once started, SDL's video stays up for the process, so each driver is
// tried in a fresh copy of this program.
bool registersWithDriver(const char* driver) {
  // SDL reads this variable when its video starts, so it has to be set before the backend is used
  // for the first time in the process.
  if (setenv("SDL_VIDEODRIVER", driver, 1) != 0) return false;
  Platform& system = sdlPlatform();
  WindowClass wc;
  wc.procedure = recordingProcedure;
  wc.instance = system.moduleHandle();
  wc.className = "Test";
  const bool registered = system.registerWindowClass(wc);
  // A refusal must leave nothing usable behind: no screen width and no window. Exit code 3 differs
  // from both codes the callers use, and makes the parent's expectation of 0 fail.
  if (!registered && (system.screenWidth() != 0 || system.createWindow(WindowCreation{}))) {
    std::_Exit(3);  // refused, yet half working
  }
  return registered;
}

TEST(SdlPlatformDrivers, ADriverThatShowsNoWindowIsRefused) {
  // The threadsafe style runs the test program anew for each EXPECT_EXIT instead of only forking,
  // so a child does not inherit video that an earlier test started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 for the outcome wanted, so the values are swapped between the refused
  // drivers and x11. The x11 case shows that registration does work in such a child, so the
  // refusals are due to the driver.
  EXPECT_EXIT(std::_Exit(registersWithDriver("offscreen") ? 1 : 0), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(registersWithDriver("dummy") ? 1 : 0), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(registersWithDriver("x11") ? 0 : 1), testing::ExitedWithCode(0), "");
}

// The program's folder is the test program's own, as the kernel resolved it,
// ending in its separator.
TEST(SdlPlatformFolder, IsTheFolderOfTheRunningExecutable) {
  char path[4096];
  // readlink adds no terminating zero, which is why the string below is built from the returned
  // length. It gives -1 on failure, caught by the next check.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  ASSERT_GT(length, 0);
  const std::string executable(path, std::size_t(length));
  const std::string folder = sdlPlatform().programFolder();
  // The + 1 keeps the separator: for "/a/b/test" the last slash is at index 4, and the first 5
  // characters are "/a/b/".
  EXPECT_EQ(folder, executable.substr(0, executable.rfind('/') + 1));
}

}  // namespace
