// ScriptedPlatform: a platform backend that plays a script of messages,
// fails the calls a test names, answers message boxes as told and records
// every call in order. The shell runs on it without a display.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ShownBox {
  std::string text;
  std::string caption;
  std::uint32_t type;
};

// The frame output's stand-in (frame_output_stand_in.cpp) keeps whether it
// was started; a test that runs the program again puts it back.
void resetFrameOutputStandIn();

class ScriptedPlatform final : public Platform {
 public:
  // The message script, consumed one step per peekMessage: a message, a
  // pass that finds the queue empty, or a tick of the clock (ticks grows by
  // one) and then a pass that finds the queue empty. A waitMessage returns at
  // once: it consumes a tick that is next (the tick ends the wait), and
  // otherwise nothing; when no message is next its time runs out, and the
  // time it was given passes.
  void queueMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
  void queueEmptyPass();
  void queueTick();
  // The window is moved to x, y (by the user, say) before the next step;
  // no message comes of it.
  void queueMove(int x, int y);

  // Makes the given occurrence (1-based) of a call fail; names as in calls.
  void failCall(const std::string& name, int occurrence = 1);

  // Every call in order: the platform's own by their names ("makeCurrent
  // none" is the release form of makeCurrent, "dispatchMessage" the dispatch
  // of any message, "setSwapInterval N", "waitMessage N" or "waitMessage
  // forever"), plus "setupDemo" and "renderFrame" from the demo and the
  // frame output's ("startFrameOutput WxH", "beginFrame", "endFrame WxH",
  // "endFrame WxH at K" for a whole scale K asked for), "displays", "changeDisplayMode", and "placeWindow X,Y WxH"
  // (the place asked for).
  std::vector<std::string> calls;
  std::vector<ShownBox> boxes;
  int boxAnswer = kIdYes;
  int screenSize[2] = {1280, 1024};
  std::vector<DisplayInfo> displayList;  // what displays gives
  bool placeAccepted = true;             // what placeWindow answers
  // Where windowPlace says the window is: where it was made or last placed
  // or moved, on the listed display holding its centre (0 when none does);
  // windowPlace fails unless placeKnown.
  WindowRect windowAt;
  bool placeKnown = true;
  std::string folderOfProgram;  // what programFolder gives
  std::string folderOfWork;     // what workingFolder gives
  std::string failureReason;    // what lastError gives
  bool displayModeAccepted = true;
  bool framebufferObjects = true;  // what the frame output's stand-in finds
  std::intptr_t defaultResult = 0x5A5A;
  bool scriptRanOut = false;  // the loop asked for more than the script held
  bool swapIntervalAccepted = true;
  int displayRefreshHz = 0;   // what refreshRate gives
  std::uint64_t nowUs = 0;    // what microseconds gives
  std::uint64_t swapCostUs = 0;  // how long each swapBuffers takes
  std::uint64_t ticks = 0;    // what the demo stand-in's clockTicks gives
  int wakes = 0;              // wakeWaiting calls
  std::function<void()> duringWait;  // run by each waitMessage, when set

  // What the shell handed over.
  WindowClass registeredClass;
  WindowCreation creation;
  DisplayMode requestedMode;
  std::uint32_t placedExStyle = 0;  // the last placeWindow's
  PixelFormatDescriptor chosenRequest{};
  PixelFormatDescriptor setRequest{};
  std::vector<WindowMessage> dispatched;
  std::vector<DcHandle> swappedDcs;
  int quitCode = -1;

  void record(const std::string& name) { calls.push_back(name); }
  int count(const std::string& name) const;
  // The calls from `from` (exclusive) on, keeping only those named in `keep`.
  std::vector<std::string> callsAfter(const std::string& from,
                                      const std::vector<std::string>& keep) const;

  WindowHandle window() { return reinterpret_cast<WindowHandle>(&windowObject_); }
  DcHandle dc() { return reinterpret_cast<DcHandle>(&dcObject_); }
  GlContextHandle context() { return reinterpret_cast<GlContextHandle>(&contextObject_); }

  ModuleHandle moduleHandle() override;
  std::string programFolder() override;
  std::string workingFolder() override;
  bool registerWindowClass(const WindowClass& windowClass) override;
  bool unregisterWindowClass(const char* className, ModuleHandle instance) override;
  std::string lastError() override;
  bool changeDisplayMode(const DisplayMode& mode) override;
  void restoreDisplayMode() override;
  void showCursor(bool show) override;
  int screenWidth() override;
  int screenHeight() override;
  void adjustWindowRect(WindowRect& rect, std::uint32_t style, std::uint32_t exStyle) override;
  WindowHandle createWindow(const WindowCreation& creation) override;
  bool destroyWindow(WindowHandle window) override;
  void showWindow(WindowHandle window) override;
  void setForegroundWindow(WindowHandle window) override;
  void setFocus(WindowHandle window) override;
  bool placeWindow(WindowHandle window, std::uint32_t style, std::uint32_t exStyle, int x, int y,
                   int width, int height) override;
  bool windowPlace(WindowHandle window, WindowPlace& place) override;
  std::vector<DisplayInfo> displays() override;
  DcHandle getDc(WindowHandle window) override;
  bool releaseDc(WindowHandle window, DcHandle dc) override;
  int choosePixelFormat(DcHandle dc, const PixelFormatDescriptor& request) override;
  bool setPixelFormat(DcHandle dc, int format, const PixelFormatDescriptor& request) override;
  GlContextHandle createContext(DcHandle dc) override;
  bool makeCurrent(DcHandle dc, GlContextHandle context) override;
  bool deleteContext(GlContextHandle context) override;
  GlContextHandle currentContext() override;
  bool swapBuffers(DcHandle dc) override;
  bool setSwapInterval(int interval) override;
  int refreshRate(WindowHandle window) override;
  std::uint64_t microseconds() override;
  bool peekMessage(WindowMessage& message) override;
  bool waitMessage(int timeoutMs) override;
  void wakeWaiting() override;
  void translateMessage(const WindowMessage& message) override;
  std::intptr_t dispatchMessage(const WindowMessage& message) override;
  void postQuitMessage(int exitCode) override;
  std::intptr_t defWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;
  int messageBox(const char* text, const char* caption, std::uint32_t type) override;

 private:
  enum class StepKind { Message, Empty, Tick, Move };
  struct Step {
    StepKind kind;
    WindowMessage message;
  };
  // Records the call and says whether it succeeds.
  bool call(const std::string& name);
  // Moves the window as the Move steps at the front of the script say.
  void applyMoves();

  std::deque<Step> script_;
  std::map<std::string, std::vector<int>> failures_;
  std::map<std::string, int> seen_;
  bool quitPosted_ = false;
  bool current_ = false;
  char windowObject_ = 0;
  char dcObject_ = 0;
  char contextObject_ = 0;
  char moduleObject_ = 0;
};
