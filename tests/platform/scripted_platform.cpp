/*
 * Plays the operating system for the shell's tests: it answers each platform call from preset
 * fields and logs most of them by name. Events come from a script of steps that the test queues
 * beforehand; waitMessage and peekMessage consume it from the front, and dispatchMessage passes
 * messages to the registered window procedure. Failures are arranged by name and occurrence
 * through the shared helper call(), whose log the tests read back. Time is a plain counter that
 * swaps and timed-out waits push forward, so no test really sleeps.
 */
#include "scripted_platform.h"

#include <algorithm>

void ScriptedPlatform::queueMessage(std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam) {
  script_.push_back(Step{StepKind::Message, WindowMessage{window(), message, wParam, lParam}});
}

// Makes one peekMessage return false, as if the queue had run dry for that pass.
void ScriptedPlatform::queueEmptyPass() { script_.push_back(Step{StepKind::Empty, WindowMessage{}}); }

void ScriptedPlatform::queueTick() { script_.push_back(Step{StepKind::Tick, WindowMessage{}}); }

void ScriptedPlatform::queueMove(int x, int y) {
  // The position travels in the message's two parameters; the casts back to int in applyMoves
  // restore negative coordinates too.
  script_.push_back(Step{StepKind::Move, WindowMessage{nullptr, 0, std::uintptr_t(x), std::intptr_t(y)}});
}

// Runs before the front step is examined in both waiting and peeking, so a move takes effect
// silently and never uses up a pass of its own. The window keeps its size.
void ScriptedPlatform::applyMoves() {
  while (!script_.empty() && script_.front().kind == StepKind::Move) {
    const WindowMessage& move = script_.front().message;
    const int width = windowAt.right - windowAt.left;
    const int height = windowAt.bottom - windowAt.top;
    windowAt = WindowRect{int(move.wParam), int(move.lParam), int(move.wParam) + width,
                          int(move.lParam) + height};
    // Popped last, because move refers into the front step.
    script_.pop_front();
  }
}

// Occurrences count from 1, and the name must match the logged text in full, arguments included,
// as in "setSwapInterval 1". Repeated calls for a name add further failures.
void ScriptedPlatform::failCall(const std::string& name, int occurrence) {
  failures_[name].push_back(occurrence);
}

int ScriptedPlatform::count(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

// Starts behind the first occurrence of from and keeps order and repeats; the result is empty if
// from was never called.
std::vector<std::string> ScriptedPlatform::callsAfter(const std::string& from,
                                                      const std::vector<std::string>& keep) const {
  std::vector<std::string> kept;
  auto start = std::find(calls.begin(), calls.end(), from);
  if (start == calls.end()) return kept;
  for (auto it = start + 1; it != calls.end(); ++it) {
    if (std::find(keep.begin(), keep.end(), *it) != keep.end()) kept.push_back(*it);
  }
  return kept;
}

// Logs the call and tells whether it succeeds. After failCall("getDc", 2) the first getDc gets
// true, the second false and the third true again.
bool ScriptedPlatform::call(const std::string& name) {
  calls.push_back(name);
  const int occurrence = ++seen_[name];
  auto failing = failures_.find(name);
  if (failing == failures_.end()) return true;
  const std::vector<int>& which = failing->second;
  return std::find(which.begin(), which.end(), occurrence) == which.end();
}

ModuleHandle ScriptedPlatform::moduleHandle() {
  return reinterpret_cast<ModuleHandle>(&moduleObject_);
}

std::string ScriptedPlatform::programFolder() {
  call("programFolder");
  return folderOfProgram;
}

std::string ScriptedPlatform::workingFolder() { return folderOfWork; }

bool ScriptedPlatform::registerWindowClass(const WindowClass& windowClass) {
  registeredClass = windowClass;
  return call("registerWindowClass");
}

bool ScriptedPlatform::unregisterWindowClass(const char*, ModuleHandle) {
  return call("unregisterWindowClass");
}

std::string ScriptedPlatform::lastError() { return failureReason; }

bool ScriptedPlatform::changeDisplayMode(const DisplayMode& mode) {
  requestedMode = mode;
  call("changeDisplayMode");
  // The answer comes from the preset field, so failCall has no effect on this call.
  return displayModeAccepted;
}

void ScriptedPlatform::restoreDisplayMode() { call("restoreDisplayMode"); }

void ScriptedPlatform::showCursor(bool show) { call(show ? "showCursor true" : "showCursor false"); }

int ScriptedPlatform::screenWidth() { return screenSize[0]; }
int ScriptedPlatform::screenHeight() { return screenSize[1]; }

void ScriptedPlatform::adjustWindowRect(WindowRect&, std::uint32_t, std::uint32_t) {
  call("adjustWindowRect");
}

WindowHandle ScriptedPlatform::createWindow(const WindowCreation& made) {
  creation = made;
  // Set before the outcome is decided, so a failed creation also leaves its request and rectangle
  // behind.
  windowAt = WindowRect{made.x, made.y, made.x + made.width, made.y + made.height};
  return call("createWindow") ? window() : nullptr;
}

bool ScriptedPlatform::destroyWindow(WindowHandle handle) {
  // call() stands first in these conditions so that a call with a wrong handle is still logged and
  // counted.
  return call("destroyWindow") && handle == window();
}

void ScriptedPlatform::showWindow(WindowHandle) { call("showWindow"); }

bool ScriptedPlatform::placeWindow(WindowHandle handle, std::uint32_t, std::uint32_t exStyle, int x,
                                   int y, int width, int height) {
  placedExStyle = exStyle;
  // The geometry is part of the logged name, for example "placeWindow 10,20 640x480".
  call("placeWindow " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
       "x" + std::to_string(height));
  if (!placeAccepted || handle != window()) return false;
  windowAt = WindowRect{x, y, x + width, y + height};
  return true;
}

bool ScriptedPlatform::windowPlace(WindowHandle handle, WindowPlace& place) {
  call("windowPlace");
  if (!placeKnown || handle != window()) return false;
  place = WindowPlace{windowAt.left, windowAt.top, windowAt.right - windowAt.left,
                      windowAt.bottom - windowAt.top, 0};
  // The display is the first one containing the window's centre. With displays 1920 wide at x 0
  // and 1920, a window from 1600 to 2400 has its centre at 2000 and is on display 1. Right and
  // bottom edges are exclusive, so a centre on a shared edge matches one display.
  const int centreX = (windowAt.left + windowAt.right) / 2;
  const int centreY = (windowAt.top + windowAt.bottom) / 2;
  for (std::size_t i = 0; i < displayList.size(); ++i) {
    const DisplayInfo& d = displayList[i];
    if (centreX >= d.x && centreX < d.x + d.width && centreY >= d.y && centreY < d.y + d.height) {
      place.display = int(i);
      break;
    }
  }
  return true;
}

std::vector<DisplayInfo> ScriptedPlatform::displays() {
  call("displays");
  return displayList;
}
void ScriptedPlatform::setForegroundWindow(WindowHandle) { call("setForegroundWindow"); }
void ScriptedPlatform::setFocus(WindowHandle) { call("setFocus"); }

DcHandle ScriptedPlatform::getDc(WindowHandle handle) {
  return call("getDc") && handle == window() ? dc() : nullptr;
}

bool ScriptedPlatform::releaseDc(WindowHandle handle, DcHandle released) {
  return call("releaseDc") && handle == window() && released == dc();
}

int ScriptedPlatform::choosePixelFormat(DcHandle chosenDc, const PixelFormatDescriptor& request) {
  chosenRequest = request;
  // setPixelFormat accepts just this number, which shows that the shell passes on the format it
  // was given.
  return call("choosePixelFormat") && chosenDc == dc() ? 7 : 0;
}

bool ScriptedPlatform::setPixelFormat(DcHandle setDc, int format,
                                      const PixelFormatDescriptor& request) {
  setRequest = request;
  return call("setPixelFormat") && setDc == dc() && format == 7;
}

GlContextHandle ScriptedPlatform::createContext(DcHandle contextDc) {
  return call("createContext") && contextDc == dc() ? context() : nullptr;
}

bool ScriptedPlatform::makeCurrent(DcHandle currentDc, GlContextHandle made) {
  // Releasing is logged under its own name, so a test can fail it separately from making a context
  // current. A failure of either leaves current_ as it was.
  if (!currentDc && !made) {
    if (!call("makeCurrent none")) return false;
    current_ = false;
    return true;
  }
  if (!call("makeCurrent") || currentDc != dc() || made != context()) return false;
  current_ = true;
  return true;
}

bool ScriptedPlatform::deleteContext(GlContextHandle deleted) {
  return call("deleteContext") && deleted == context();
}

GlContextHandle ScriptedPlatform::currentContext() {
  return call("currentContext") && current_ ? context() : nullptr;
}

bool ScriptedPlatform::swapBuffers(DcHandle swapped) {
  swappedDcs.push_back(swapped);
  // The swap costs its time even when it is scripted to fail.
  nowUs += swapCostUs;
  return call("swapBuffers");
}

bool ScriptedPlatform::setSwapInterval(int interval) {
  return call("setSwapInterval " + std::to_string(interval)) && swapIntervalAccepted;
}

int ScriptedPlatform::refreshRate(WindowHandle) {
  call("refreshRate");
  return displayRefreshHz;
}

std::uint64_t ScriptedPlatform::microseconds() { return nowUs; }

bool ScriptedPlatform::waitMessage(int timeoutMs) {
  call(timeoutMs < 0 ? std::string("waitMessage forever") : "waitMessage " + std::to_string(timeoutMs));
  // Runs before the script is examined, so whatever the hook queues or posts can end this same
  // wait.
  if (duringWait) duringWait();
  applyMoves();
  // An empty script also ends the wait, even an endless one, so that the loop goes on to
  // peekMessage and receives its closing quit there.
  if (quitPosted_ || script_.empty() || script_.front().kind == StepKind::Message) return true;
  if (script_.front().kind == StepKind::Tick) {
    script_.pop_front();
    ++ticks;
    return true;
  }
  // An empty step is at the front here and stays for the next peekMessage to consume. A timeout of
  // 16 adds 16000 microseconds; a zero or endless wait adds nothing.
  if (timeoutMs > 0) nowUs += static_cast<std::uint64_t>(timeoutMs) * 1000;
  return false;
}

void ScriptedPlatform::wakeWaiting() { ++wakes; }

bool ScriptedPlatform::peekMessage(WindowMessage& message) {
  applyMoves();
  // A posted quit is delivered once no other message is waiting.
  if (quitPosted_ && (script_.empty() || script_.front().kind != StepKind::Message)) {
    quitPosted_ = false;
    // The quit takes the place of the waiting empty or tick step, and a tick dropped this way is
    // not counted.
    if (!script_.empty()) script_.pop_front();
    message = WindowMessage{nullptr, kWmQuit, static_cast<std::uintptr_t>(quitCode), 0};
    return true;
  }
  if (script_.empty()) {
    // The loop wants more than the test scripted: end it with a code no
    // path of the shell returns, so the test sees it.
    scriptRanOut = true;
    message = WindowMessage{nullptr, kWmQuit, 99, 0};
    return true;
  }
  Step step = script_.front();
  script_.pop_front();
  // A tick not already consumed by a wait is counted here, and the pass then ends like an empty
  // one.
  if (step.kind == StepKind::Tick) ++ticks;
  if (step.kind != StepKind::Message) return false;
  message = step.message;
  return true;
}

void ScriptedPlatform::translateMessage(const WindowMessage&) {}

std::intptr_t ScriptedPlatform::dispatchMessage(const WindowMessage& message) {
  call("dispatchMessage");
  dispatched.push_back(message);
  // Messages for no window, such as the quit, stop here without reaching the procedure.
  if (message.window != window() || !registeredClass.procedure) return 0;
  return registeredClass.procedure(message.window, message.message, message.wParam,
                                   message.lParam);
}

void ScriptedPlatform::postQuitMessage(int exitCode) {
  call("postQuitMessage");
  // Just a flag, so posting twice before delivery yields one quit, carrying the later code.
  quitPosted_ = true;
  quitCode = exitCode;
}

std::intptr_t ScriptedPlatform::defWindowProc(WindowHandle, std::uint32_t, std::uintptr_t,
                                              std::intptr_t) {
  call("defWindowProc");
  return defaultResult;
}

int ScriptedPlatform::messageBox(const char* text, const char* caption, std::uint32_t type) {
  call("messageBox");
  boxes.push_back(ShownBox{text ? text : "", caption ? caption : "", type});
  return boxAnswer;
}
