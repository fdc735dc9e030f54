// The shell's logic on the scripted platform: the message loop, the window
// procedure, and the open and close sequences with their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "demo_stand_in.h"
#include "scripted_platform.h"

namespace {

using Calls = std::vector<std::string>;

// The full order in which a full-screen run is taken down: display and cursor first, then the
// context is detached before it is deleted, and the window goes before its class. The tests use
// this list both as the expected result and as the filter of calls to watch; a windowed run yields
// the last five.
const Calls kReleases = {"restoreDisplayMode", "showCursor true", "makeCurrent none",
                         "deleteContext",      "releaseDc",       "destroyWindow",
                         "unregisterWindowClass"};

// Base of the tests here. A test adjusts the scripted platform and the shell's globals, queues
// input with play(), runs the program or calls a shell function, and then reads the recorded calls
// back, often through trace(). The script has to be queued before the program starts, because
// quorvindalexMain returns only when the run is over.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    resetShellState();
    resetFrameOutputStandIn();
    standInContentWhole = true;
    setPlatform(&scripted);
  }
  // The platform is a member of the fixture and is destroyed with it, so the shell's global
  // pointer has to let go of it first.
  void TearDown() override { setPlatform(nullptr); }

  // Script tokens: "empty", "tick" (the clock ticks, then an empty pass), "close", "click", "act" (activated), "bg" (in
  // the background, still visible), "min" (minimised), "down:N", "up:N",
  // "altdown:N" (a system key-down with Alt held), "repeat:N" (a key-down
  // of a key already down), "size:WxH", "msg:N" (a message the procedure
  // leaves to the default), "move:X,Y" (the window is moved there, without
  // a message).
  void play(const std::string& script) {
    // Tokens are split at white space and added to the platform's queue, so several calls of
    // play() before a run make one longer script. The pacing test relies on this to queue 400
    // passes.
    std::istringstream tokens(script);
    std::string token;
    while (tokens >> token) {
      if (token == "empty") {
        scripted.queueEmptyPass();
      } else if (token == "tick") {
        scripted.queueTick();
      } else if (token == "close") {
        scripted.queueMessage(kWmClose);
      } else if (token == "click") {
        scripted.queueMessage(kWmLButtonDown, 1, makeLParam(10, 20));
      } else if (token == "act") {
        scripted.queueMessage(kWmActivate, kWaActive);
      } else if (token == "bg") {
        scripted.queueMessage(kWmActivate, kWaInactive);
      } else if (token == "min") {
        // The high word of wParam says whether the window is minimised and the low word whether it
        // is activated. A nonzero high word with kWaInactive is therefore a window put away, while
        // kWaInactive alone leaves it visible.
        scripted.queueMessage(kWmActivate, kWaInactive | (std::uintptr_t{1} << 16));
      } else if (token.rfind("down:", 0) == 0) {
        // Base 0 lets a script give the key in decimal or, with 0x, in hexadecimal: down:27 and
        // down:0x1B queue the same key. The number is not cut to the size of the key table, so
        // codes beyond it can be tried.
        scripted.queueMessage(kWmKeyDown, std::stoul(token.substr(5), nullptr, 0));
      } else if (token.rfind("altdown:", 0) == 0) {
        // The 1 in the low bits of lParam is the repeat count of a single press; the flag added to
        // it marks Alt as held, which the window procedure needs to tell Alt+Enter from a plain
        // system Enter.
        scripted.queueMessage(kWmSysKeyDown, std::stoul(token.substr(8), nullptr, 0), 1 | kKeyAltHeld);
      } else if (token.rfind("repeat:", 0) == 0) {
        scripted.queueMessage(kWmKeyDown, std::stoul(token.substr(7), nullptr, 0), 1 | kKeyWasDown);
      } else if (token.rfind("up:", 0) == 0) {
        scripted.queueMessage(kWmKeyUp, std::stoul(token.substr(3), nullptr, 0));
      } else if (token.rfind("size:", 0) == 0) {
        const std::string size = token.substr(5);
        // The text is cut at the x, so size:640x480 gives 640 and 480, packed into one parameter
        // as a real size message carries them.
        const auto x = size.find('x');
        scripted.queueMessage(kWmSize, kSizeRestored,
                              makeLParam(std::stoul(size.substr(0, x)), std::stoul(size.substr(x + 1))));
      } else if (token.rfind("move:", 0) == 0) {
        const std::string place = token.substr(5);
        const auto comma = place.find(',');
        // Signed conversion, because a window may stand at negative coordinates. The move changes
        // what the platform answers about the window's place and gives the loop no message to
        // dispatch.
        scripted.queueMove(std::stoi(place.substr(0, comma)), std::stoi(place.substr(comma + 1)));
      } else if (token.rfind("msg:", 0) == 0) {
        scripted.queueMessage(static_cast<std::uint32_t>(std::stoul(token.substr(4), nullptr, 0)));
      } else {
        // The failure is recorded and the remaining tokens are still queued, so a mistyped script
        // shows up by name instead of as an unexplained trace.
        ADD_FAILURE() << "unknown script token " << token;
      }
    }
  }

  // The run in short: "setup", "d" per dispatched message, "F" per frame
  // (renderFrame then a swap), "w" per wait with a time limit, "W" per wait
  // for a message only, "close" when closeWindow's last release ran.
  std::string trace() const {
    // Walks the recorded calls once and turns those that matter into short words, joined by single
    // spaces. Calls without a word leave the piece empty and are skipped, so a test's expected
    // string does not change when the shell makes some other platform call.
    std::string out;
    const Calls& calls = scripted.calls;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      std::string piece;
      if (calls[i] == "setupDemo") piece = "setup";
      if (calls[i] == "dispatchMessage") piece = "d";
      if (calls[i].rfind("waitMessage ", 0) == 0) piece = calls[i] == "waitMessage forever" ? "W" : "w";
      // The class is unregistered last, so its call stands for the whole of closeWindow. The test
      // for createWindow keeps a failed opening, which also gives the class back but had no
      // window, from reading as a close.
      if (calls[i] == "unregisterWindowClass" && scripted.count("createWindow") > 0) piece = "close";
      // A frame composed offscreen is shown (endFrame) before the swap.
      const auto shown = [&](std::size_t at) {
        // Gives the index of the endFrame call when one directly follows the frame, and otherwise
        // the frame's own index. The bound is tested first because the frame may be the last call
        // recorded.
        return at + 1 < calls.size() && calls[at + 1].rfind("endFrame", 0) == 0 ? at + 1 : at;
      };
      if (calls[i] == "renderFrame") {
        const std::size_t last = shown(i);
        // With renderFrame at 5, endFrame at 6 and swapBuffers at 7, the last index is 6 and the
        // call after it is the swap, so the piece is F. Without endFrame the swap is looked for at
        // 6. Anything else in that place yields a word that no expected trace contains.
        piece = last + 1 < calls.size() && calls[last + 1] == "swapBuffers" ? "F" : "renderFrame-without-swap";
      }
      // The reverse check: a swap has to follow renderFrame directly, or an endFrame that itself
      // follows renderFrame. The tests of i come first so that i - 1 and i - 2 stay inside the
      // list. A swap that does belong to a frame adds nothing, since F already stands for both.
      if (calls[i] == "swapBuffers" &&
          (i == 0 || (calls[i - 1] != "renderFrame" &&
                      !(calls[i - 1].rfind("endFrame", 0) == 0 && i >= 2 && calls[i - 2] == "renderFrame")))) {
        piece = "swap-without-frame";
      }
      if (piece.empty()) continue;
      if (!out.empty()) out += ' ';
      out += piece;
    }
    return out;
  }

  // The whole program with these arguments after its name.
  static int runProgram(const std::vector<const char*>& arguments) {
    // The first entry is the program's name, as in a real argv, so that the parsing starts at the
    // second. With {"--scale", "2"} the program sees a count of 3.
    std::vector<const char*> argv = {"quorvindalex"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return quorvindalexMain(static_cast<int>(argv.size()), argv.data());
  }

  // runProgram, with what it wrote on standard output and the error stream.
  struct Ran {
    int exitCode;
    std::string output, errors;
  };
  static Ran runCapturing(const std::vector<const char*>& arguments) {
    // Both streams are captured around the whole run. GoogleTest allows one capture of a stream at
    // a time, so both have to be collected before the next run starts one.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exitCode = runProgram(arguments);
    std::string output = testing::internal::GetCapturedStdout();
    return Ran{exitCode, output, testing::internal::GetCapturedStderr()};
  }

  ScriptedPlatform scripted;
};

// ---------------------------------------------------------------------------
// The message loop.

struct LoopCase {
  const char* name;
  // Script and trace use the two vocabularies described at play() and trace(). A trace is compared
  // as a whole string, so an extra wait or frame fails the case as surely as a missing one.
  const char* script;
  const char* trace;
  int exitCode;
};

class MessageLoop : public ShellTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(MessageLoop, RunsTheScript) {
  const LoopCase& c = GetParam();
  play(c.script);
  const int exitCode = quorvindalexMain();
  // Each script ends in a way that should stop the loop, by Escape or by a close message. Reading
  // past the end means the loop missed that, and the flag tells this apart from a wrong trace.
  EXPECT_FALSE(scripted.scriptRanOut) << "the loop went on past the script";
  EXPECT_EQ(trace(), c.trace);
  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_TRUE(quitRequested);
  // closeWindow ran exactly once, with every release.
  EXPECT_EQ(scripted.count("makeCurrent none"), 1);
  EXPECT_EQ(scripted.count("deleteContext"), 1);
  EXPECT_EQ(scripted.count("releaseDc"), 1);
  EXPECT_EQ(scripted.count("destroyWindow"), 1);
  EXPECT_EQ(scripted.count("unregisterWindowClass"), 1);
  EXPECT_TRUE(scripted.boxes.empty());
  // Every frame is presented on the window's device context.
  EXPECT_EQ(scripted.swappedDcs, std::vector<DcHandle>(scripted.swappedDcs.size(), scripted.dc()));
}

// Queued messages are all dispatched before an empty pass does anything. That pass then draws or
// waits: in "empty empty tick empty" the first draws, the second waits, the tick ends the wait and
// the last empty pass draws, giving F w F. A tick that arrives outside a wait serves as a pass of
// its own, so "empty tick" in the background case gives F F.
INSTANTIATE_TEST_SUITE_P(
    Shell, MessageLoop,
    testing::Values(
        LoopCase{"WaitingMessagesComeBeforeAnyFrame",
                 "down:65 click size:640x480 msg:0x000F empty empty down:27 empty",
                 "setup d d d d F w d close", 0},
        // Stepped: a frame when the clock has moved, otherwise a wait.
        LoopCase{"AFrameOnlyWhenTheClockHasMoved",
                 "empty empty tick empty empty empty tick empty down:27 empty",
                 "setup F w F w w F d close", 0},
        LoopCase{"ATickEndsTheWaitWithAFrame", "empty empty tick empty down:27 empty",
                 "setup F w F d close", 0},
        LoopCase{"PaintAndSizeAskForAFrameOfTheSameTick",
                 "empty empty msg:0x000F empty empty size:600x300 empty down:27 empty",
                 "setup F w d F w d F d close", 0},
        LoopCase{"EscapeEndsWithZeroWhateverTheLastMessageCarried", "empty down:27 empty",
                 "setup F d close", 0},
        // Pressed and released before the loop looked: still seen.
        LoopCase{"AnEscapeTapInOneRunOfMessagesEnds", "down:27 up:27 click empty",
                 "setup d d d close", 0},
        LoopCase{"AnEscapeTapAfterAFrameEnds", "empty empty down:27 up:27 empty",
                 "setup F w d d close", 0},
        LoopCase{"HeldEscapeEndsAtTheFirstEmptyPass", "down:27 down:27 down:27 empty",
                 "setup d d d close", 0},
        // Minimised: no frame, no Escape test, and waits for messages only.
        LoopCase{"NoFrameAndNoEscapeTestWhileMinimised",
                 "min down:27 empty empty empty act empty", "setup d d W W W d close", 0},
        LoopCase{"EscapeReleasedWhileMinimisedIsNotActedOn",
                 "min down:27 empty up:27 act empty empty down:27 empty",
                 "setup d d W d d F w d close", 0},
        LoopCase{"RestoredItDrawsAtOnce", "empty empty min empty tick act empty down:27 empty",
                 "setup F w d W d F d close", 0},
        LoopCase{"InTheBackgroundFramesGoOn", "bg empty tick down:27 empty",
                 "setup d F F d close", 0},
        LoopCase{"CloseEndsWithZero", "empty empty close empty", "setup F w d close", 0},
        LoopCase{"CloseWhileMinimisedEndsWithZero", "min close empty", "setup d d close", 0},
        LoopCase{"MessagesWaitingAfterCloseAreHandledFirst", "close down:65 click empty",
                 "setup d d d close", 0},
        LoopCase{"KeyCodesOutsideTheTableAreIgnored", "down:283 down:0x10000001B empty down:27 empty",
                 "setup d d F d close", 0}),
    [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// A set-up that could not read all of the content makes the ends that give
// 0 give 3 instead; the loop runs as it always does.
TEST_F(ShellTest, WithContentNotWholeTheNormalEndsGiveThree) {
  // Two ways to a normal end, Escape and the close message, because each takes its own path out of
  // the loop and both have to report the incomplete content.
  const struct {
    const char* script;
    const char* trace;
  } cases[] = {{"empty down:27 empty", "setup F d close"}, {"empty empty close empty", "setup F w d close"}};
  for (const auto& c : cases) {
    // The program runs twice within one test, so what SetUp did is repeated here. Assigning a
    // fresh platform empties the recorded calls but keeps the object's address, so the pointer the
    // shell holds stays valid.
    resetShellState();
    scripted = ScriptedPlatform();
    standInContentWhole = false;
    play(c.script);
    EXPECT_EQ(quorvindalexMain(), kExitContentUnreadable) << c.script;
    EXPECT_EQ(trace(), c.trace);
  }
}

// The clock wakes the loop through the platform while a stepped wait is
// waiting for its tick, and not while the window is minimised.
TEST_F(ShellTest, TheClockWakesAWaitForATickButNotAMinimisedWait) {
  // Counts the wakes made in each wait, in order. The hook runs while the loop sits in a platform
  // wait and calls the wake function as the clock would on a tick.
  std::vector<int> wakesSeen;
  scripted.duringWait = [&] {
    const int before = scripted.wakes;
    // A failed ASSERT leaves only the hook, so a missing wake function is reported without being
    // called, and the run itself goes on.
    ASSERT_NE(standInClockWake, nullptr);
    standInClockWake();
    wakesSeen.push_back(scripted.wakes - before);
  };
  play("empty empty min empty act empty empty down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  EXPECT_EQ(trace(), "setup F w d W d F w d close");
  // The script passes through three waits: w before the window is minimised, W while it is, and w
  // after it is back. The wake reaches the platform in the first and last, hence 1, 0, 1.
  EXPECT_EQ(wakesSeen, (std::vector<int>{1, 0, 1}));
  // Handed to the clock before the demo starts it, taken back at the end.
  EXPECT_EQ(scripted.callsAfter("currentContext", {"setClockWake", "setupDemo", "setClockWake none"}),
            (Calls{"setClockWake", "setupDemo", "setClockWake none"}));
  // The wake function acts on the platform, so the clock must not keep it once the window is gone;
  // at the end of the run it has been taken back.
  EXPECT_EQ(standInClockWake, nullptr);
}

// One display and driver, with the frame rate that should come of them. The rate is measured in
// the platform's virtual time, so the bounds do not depend on how fast the test machine is.
struct PresentCase {
  const char* name;
  bool smooth;
  bool vsync;            // asked for
  bool accepted;         // what the driver answers
  int refreshHz;         // what the display says (0: unknown)
  std::uint64_t swapUs;  // how long a swap takes
  const char* interval;  // the swap interval asked for
  double minFps, maxFps;  // frames per second of virtual time
  bool waits;            // whether the loop waits between frames
};

class Presenting : public ShellTest, public testing::WithParamInterface<PresentCase> {};

// Smooth frames on the platform's clock: paced by waiting to at most the
// display's rate without vsync, by the swap with it.
TEST_P(Presenting, PacesSmoothFrames) {
  const PresentCase& c = GetParam();
  playOptions.pacing = c.smooth ? FramePacing::smooth : FramePacing::stepped;
  playOptions.vsync = c.vsync;
  scripted.swapIntervalAccepted = c.accepted;
  scripted.displayRefreshHz = c.refreshHz;
  scripted.swapCostUs = c.swapUs;
  // Four hundred passes, drawing or waiting, give enough frames for an average; the start and the
  // final Escape then weigh little in the measured rate.
  for (int i = 0; i < 400; ++i) play("empty");
  play("down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  EXPECT_EQ(scripted.count(c.interval), 1);
  EXPECT_EQ(standInDemoOptions.smooth, c.smooth);
  const int frames = scripted.count("renderFrame");
  // The time is divided by next. A run in which the virtual clock stood still would have had
  // neither a wait nor a costly swap, and it is stopped here instead of giving an infinite rate.
  ASSERT_GT(scripted.nowUs, 0u);
  // Microseconds are turned into seconds first: 120 frames in 2000000 us are 120 / 2.0 = 60 a
  // second.
  const double fps = frames / (double(scripted.nowUs) / 1e6);
  EXPECT_GE(fps, c.minFps) << frames << " frames in " << scripted.nowUs << " us";
  EXPECT_LE(fps, c.maxFps) << frames << " frames in " << scripted.nowUs << " us";
  // A wait without a time limit belongs to a minimised window. Taken during smooth play it would
  // hold the picture until some message happened to arrive.
  EXPECT_EQ(scripted.count("waitMessage forever"), 0);
  // The lower-case w marks a wait with a time limit, so this tells pacing by waiting from pacing
  // by the swap. With a swap of 16667 us the time is already spent when the next pass comes, and
  // no wait is expected.
  EXPECT_EQ(c.waits, trace().find('w') != std::string::npos) << trace();
}

// The bounds sit close around the expected rate. A rate of 0 is taken as 60, so at most 60.6 is
// allowed. A swap of 16667 us gives 1000000 / 16667, about 60 a second. For the vsync that does
// not block, the cap is 60 x 1.1 = 66, and the upper bound of 67.4 leaves a little room for
// rounding.
INSTANTIATE_TEST_SUITE_P(
    Shell, Presenting,
    testing::Values(
        PresentCase{"NoVsyncCapsAtTheDisplaysRate", true, false, true, 75, 1000, "setSwapInterval 0",
                    73, 75.8, true},
        PresentCase{"UnknownRateCountsAsSixty", true, false, true, 0, 1000, "setSwapInterval 0", 58,
                    60.6, true},
        PresentCase{"RefusedVsyncIsPacedByWaiting", true, true, false, 144, 0, "setSwapInterval 1",
                    140, 145.5, true},
        // A swap that blocks for a 60 Hz refresh paces the frames itself.
        PresentCase{"WithVsyncTheSwapPaces", true, true, true, 60, 16667, "setSwapInterval 1", 59.5,
                    60.5, false},
        // A driver that takes the interval and never blocks is held to a
        // tenth above the display's rate.
        PresentCase{"AVsyncThatNeverBlocksIsStillCapped", true, true, true, 60, 0, "setSwapInterval 1",
                    60, 67.4, true}),
    [](const testing::TestParamInfo<PresentCase>& info) { return std::string(info.param.name); });

// A command line and a display's rate, with the pacing they lead to. An empty text in the last
// field means that nothing may be printed.
struct PacingCase {
  const char* name;
  std::vector<const char*> arguments;
  int refreshHz;       // what the display says (0: unknown)
  bool smooth;         // what the demo is set up with
  const char* said;    // all of standard output
};

class PacingChoice : public ShellTest, public testing::WithParamInterface<PacingCase> {};

// Without --stepped or --smooth the display's rate decides: a picture at
// every refresh where 50 a second would judder, 50 a second where each
// lasts whole refreshes or the rate is unknown; the choice made by the rate
// is said. Asked for, either is kept on any display, silently.
TEST_P(PacingChoice, FollowsTheDisplaysRateUnlessAskedFor) {
  const PacingCase& c = GetParam();
  // The rate is set before the program starts, but the shell has to ask for it after createWindow,
  // because which display counts is known once the window stands on it.
  scripted.displayRefreshHz = c.refreshHz;
  play("empty down:27 empty");
  const Ran ran = runCapturing(c.arguments);
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(standInDemoOptions.smooth, c.smooth);
  // The whole of standard output is compared, so a second line, or a line for a pacing the user
  // asked for by name, fails the case.
  EXPECT_EQ(ran.output, c.said);
  EXPECT_EQ(ran.errors, "");
  // The rate is the window's display's, asked for once the window is open.
  EXPECT_EQ(scripted.callsAfter("createWindow", {"refreshRate", "setupDemo"}),
            (Calls{"refreshRate", "setupDemo"}));
}

const char* const kSmoothAt60 =
    "quorvindalex: a new picture at every refresh of the 60 Hz display (--stepped for 50 a second)\n";

// A picture lasts a whole number of refreshes when the rate is a multiple of 50: 50 / 50 = 1 and
// 100 / 50 = 2 choose the stepped pace. 60 / 50 = 1.2, 75 / 50 = 1.5 and 144 / 50 = 2.88 do not
// come out even and choose smooth. The scale and full-screen arguments take no part in the choice.
INSTANTIATE_TEST_SUITE_P(
    Shell, PacingChoice,
    testing::Values(
        PacingCase{"Sixty", {}, 60, true, kSmoothAt60},
        PacingCase{"SeventyFive", {}, 75, true,
                   "quorvindalex: a new picture at every refresh of the 75 Hz display (--stepped for "
                   "50 a second)\n"},
        PacingCase{"OneFortyFour", {"--fullscreen"}, 144, true,
                   "quorvindalex: a new picture at every refresh of the 144 Hz display (--stepped for "
                   "50 a second)\n"},
        PacingCase{"Fifty", {}, 50, false,
                   "quorvindalex: 50 pictures a second, in step with the 50 Hz display (--smooth for "
                   "one at every refresh)\n"},
        PacingCase{"Hundred", {"--scale", "2"}, 100, false,
                   "quorvindalex: 50 pictures a second, in step with the 100 Hz display (--smooth for "
                   "one at every refresh)\n"},
        PacingCase{"UnknownRate", {}, 0, false, ""},
        PacingCase{"SteppedAtSixty", {"--stepped"}, 60, false, ""},
        PacingCase{"SmoothAtFifty", {"--smooth"}, 50, true, ""},
        PacingCase{"SmoothAtAnUnknownRate", {"--smooth"}, 0, true, ""},
        PacingCase{"TheLastOfTheTwoWins", {"--smooth", "--stepped"}, 144, false, ""}),
    [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

TEST_F(ShellTest, SteppedPlayAsksForVsyncAndDrawsOnlyNewTicks) {
  // Six empty passes and one tick. The first pass draws, the next two wait, the tick ends the
  // second wait, the pass after it draws the new state and the one after that waits again.
  play("empty empty empty tick empty empty down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  // The swap interval belongs to the current context, so it is asked for after the context is
  // there and before the set-up can draw anything.
  EXPECT_EQ(scripted.callsAfter("currentContext", {"setSwapInterval 1", "setupDemo"}),
            (Calls{"setSwapInterval 1", "setupDemo"}));
  EXPECT_EQ(trace(), "setup F w w F w d close");
  EXPECT_FALSE(standInDemoOptions.smooth);
  EXPECT_FALSE(standInDemoOptions.mute);
}

// One message, the window's state before it and the flags the loop should find afterwards. The
// last field defaults to false, so only the cases that ask for the screen switch spell it out.
struct FlagCase {
  const char* name;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  bool activeBefore;
  bool repaint;  // repaintNeeded after
  bool escape;   // escapePressed after
  bool screenSwitch = false;  // screenSwitchRequested after
};

class WindowProcedureFlags : public ShellTest, public testing::WithParamInterface<FlagCase> {};

// What the loop reads besides the key table: a picture wanted, Escape pressed.
TEST_P(WindowProcedureFlags, MarkWhatTheLoopActsOn) {
  const FlagCase& c = GetParam();
  windowActive = c.activeBefore;
  // Both flags are cleared by hand so that a true value afterwards can only come from this
  // message; a fresh shell may already want its first picture.
  repaintNeeded = false;
  escapePressed = false;
  windowProcedure(scripted.window(), c.message, c.wParam, c.lParam);
  EXPECT_EQ(repaintNeeded, c.repaint);
  EXPECT_EQ(escapePressed, c.escape);
  EXPECT_EQ(screenSwitchRequested, c.screenSwitch);
}

// The same activation message asks for a picture or not depending on what was so before: a window
// coming back from being minimised has to be drawn again, one already shown does not. Likewise
// Escape and the switch keys set their flags only if the window was active when they arrived.
INSTANTIATE_TEST_SUITE_P(
    Shell, WindowProcedureFlags,
    testing::Values(
        FlagCase{"Paint", kWmPaint, 0, 0, true, true, false},
        FlagCase{"Size", kWmSize, kSizeRestored, makeLParam(640, 480), true, true, false},
        FlagCase{"RestoredFromMinimised", kWmActivate, kWaActive, 0, false, true, false},
        FlagCase{"ActivatedWhileShown", kWmActivate, kWaActive, 0, true, false, false},
        FlagCase{"Minimised", kWmActivate, kWaInactive | (std::uintptr_t{1} << 16), 0, true, false,
                 false},
        FlagCase{"EscapeDown", kWmKeyDown, kVkEscape, 0, true, false, true},
        FlagCase{"EscapeDownWhileMinimised", kWmKeyDown, kVkEscape, 0, false, false, false},
        FlagCase{"OtherKeyDown", kWmKeyDown, 65, 0, true, false, false},
        FlagCase{"EscapeUp", kWmKeyUp, kVkEscape, 0, true, false, false},
        // Alt+Enter and F11 ask for the switch; a held key's repeats, Enter
        // without Alt and either key while minimised do not.
        FlagCase{"AltEnter", kWmSysKeyDown, kVkReturn, 1 | kKeyAltHeld, true, false, false, true},
        FlagCase{"AltEnterRepeated", kWmSysKeyDown, kVkReturn, 1 | kKeyAltHeld | kKeyWasDown, true,
                 false, false, false},
        FlagCase{"SystemEnterWithoutAlt", kWmSysKeyDown, kVkReturn, 1, true, false, false, false},
        FlagCase{"Enter", kWmKeyDown, kVkReturn, 1, true, false, false, false},
        FlagCase{"F11", kWmKeyDown, kVkF11, 1, true, false, false, true},
        FlagCase{"F11Repeated", kWmKeyDown, kVkF11, 1 | kKeyWasDown, true, false, false, false},
        FlagCase{"F11WhileMinimised", kWmKeyDown, kVkF11, 1, false, false, false, false},
        FlagCase{"AltEnterWhileMinimised", kWmSysKeyDown, kVkReturn, 1 | kKeyAltHeld, false, false,
                 false, false}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST_F(ShellTest, SetUpRunsOnceAfterTheWindowIsReadyAndBeforeAnyMessage) {
  play("down:27 empty");
  quorvindalexMain();
  // Found by position rather than by count, because the checks below compare what stands before
  // and after it.
  const auto setup = std::find(scripted.calls.begin(), scripted.calls.end(), "setupDemo");
  // Stops here if the set-up did not run; the code below looks at the entry before this one and
  // must not start from the end of the list.
  ASSERT_NE(setup, scripted.calls.end());
  EXPECT_EQ(scripted.count("setupDemo"), 1);
  // After the render state check that ends openWindow and the clock's wake,
  // before the first dispatch.
  EXPECT_EQ(scripted.callsAfter("currentContext", {"setClockWake", "setupDemo"}),
            (Calls{"setClockWake", "setupDemo"}));
  EXPECT_EQ(*(setup - 1), "setClockWake");
  // Both positions are counted from the beginning of the list. If no message had been dispatched
  // the search would give the end, which also lies after the set-up; the script's Escape sees to
  // it that there is one.
  EXPECT_LT(setup - scripted.calls.begin(),
            std::find(scripted.calls.begin(), scripted.calls.end(), "dispatchMessage") -
                scripted.calls.begin());
}

// ---------------------------------------------------------------------------
// The window procedure.

struct ProcedureCase {
  // One message with its full effect: the answer, the window's active state, the key table and the
  // quit request. Fields of -1 say that the part has to stay as it was, which is checked as
  // strictly as a change.
  const char* name;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  bool toDefault;     // left to the default handling, whose result comes back
  int activeAfter;    // -1: windowActive untouched
  int keyIndex;       // -1: no key entry changes
  bool keyAfter;
  bool postsQuit;
};

class WindowProcedureMessages : public ShellTest,
                                public testing::WithParamInterface<ProcedureCase> {};

TEST_P(WindowProcedureMessages, ActsAndAnswers) {
  const ProcedureCase& c = GetParam();
  // Each message is sent to an active and to an inactive window. Without both, a handler that set
  // windowActive to the value it already had would pass for one that leaves it alone.
  for (bool activeBefore : {false, true}) {
    windowActive = activeBefore;
    std::fill(std::begin(keyState), std::end(keyState), false);
    // The key starts out as the opposite of what is expected. For KeyUp with key 27 the entry is
    // set to true first, so finding false proves that the message cleared it.
    if (c.keyIndex >= 0) keyState[c.keyIndex] = !c.keyAfter;
    // The calls of the first round are dropped, so the counts below belong to this one message.
    scripted.calls.clear();

    const std::intptr_t result = windowProcedure(scripted.window(), c.message, c.wParam, c.lParam);

    // A message the shell handles is answered with 0; one it leaves alone must return exactly what
    // the default handling returned, because the system acts on that value.
    EXPECT_EQ(result, c.toDefault ? scripted.defaultResult : 0);
    EXPECT_EQ(scripted.count("defWindowProc"), c.toDefault ? 1 : 0);
    EXPECT_EQ(windowActive, c.activeAfter < 0 ? activeBefore : c.activeAfter == 1);
    // The whole table is looked at, not just the key named. A code such as 256 + 27 has to be
    // ignored, and this would catch it being wrapped round to entry 27 and read as Escape.
    for (int key = 0; key < 256; ++key) {
      const bool expected = key == c.keyIndex ? c.keyAfter : false;
      EXPECT_EQ(keyState[key], expected) << "key " << key;
    }
    EXPECT_EQ(scripted.count("postQuitMessage"), c.postsQuit ? 1 : 0);
    // The quit code means something only if a quit was posted, so it is compared in those cases
    // alone.
    if (c.postsQuit) {
      EXPECT_EQ(scripted.quitCode, 0);
    }
  }
}

// The minimised flag in the high word of an activation message's wParam. Joined with kWaActive it
// still means minimised, so the flag decides over the activation.
const std::uintptr_t kMinimised = std::uintptr_t{1} << 16;

// System commands are matched by their full value: kScScreenSave is swallowed, but the same value
// with its lowest bit set goes to the default handling. A size message also carries the active
// state: restored and maximised set it, minimised clears it, and the type 3 leaves it as it was.
INSTANTIATE_TEST_SUITE_P(
    Shell, WindowProcedureMessages,
    testing::Values(
        ProcedureCase{"Activated", kWmActivate, kWaActive, 0, false, 1, -1, false, false},
        ProcedureCase{"DeactivatedButVisible", kWmActivate, kWaInactive, 0, false, 1, -1, false, false},
        ProcedureCase{"Minimised", kWmActivate, kWaInactive | kMinimised, 0, false, 0, -1, false, false},
        ProcedureCase{"ActivatedWhileMinimised", kWmActivate, kWaActive | kMinimised, 0, false, 0, -1,
                      false, false},
        ProcedureCase{"ScreenSaverSwallowed", kWmSysCommand, kScScreenSave, 0, false, -1, -1, false,
                      false},
        ProcedureCase{"MonitorPowerSwallowed", kWmSysCommand, kScMonitorPower, 2, false, -1, -1, false,
                      false},
        ProcedureCase{"ScreenSaverWithLowBitsSetGoesToDefault", kWmSysCommand, kScScreenSave | 1, 0,
                      true, -1, -1, false, false},
        ProcedureCase{"OtherSystemCommandGoesToDefault", kWmSysCommand, 0xF060, 0, true, -1, -1, false,
                      false},
        ProcedureCase{"ClosePostsQuitZero", kWmClose, 0, 0, false, -1, -1, false, true},
        ProcedureCase{"KeyDown", kWmKeyDown, 65, 0, false, -1, 65, true, false},
        ProcedureCase{"KeyUp", kWmKeyUp, 27, 0, false, -1, 27, false, false},
        ProcedureCase{"KeyDownLastEntry", kWmKeyDown, 255, 0, false, -1, 255, true, false},
        ProcedureCase{"KeyDownPastTheTable", kWmKeyDown, 256 + 27, 0, false, -1, -1, false, false},
        ProcedureCase{"KeyUpPastTheTable", kWmKeyUp, ~std::uintptr_t{0}, 0, false, -1, -1, false, false},
        ProcedureCase{"LeftButtonSwallowed", kWmLButtonDown, 1, makeLParam(5, 6), false, -1, -1, false,
                      false},
        ProcedureCase{"SizeHandled", kWmSize, kSizeRestored, makeLParam(640, 0), false, 1, -1, false,
                      false},
        ProcedureCase{"MaximisedIsActive", kWmSize, kSizeMaximized, makeLParam(640, 0), false, 1, -1,
                      false, false},
        ProcedureCase{"SizeMinimisedIsInactive", kWmSize, kSizeMinimized, 0, false, 0, -1, false, false},
        // Sent to other windows when one is maximised: no change of its own.
        ProcedureCase{"SizeOfAnotherWindowsMaximising", kWmSize, 3, makeLParam(640, 480), false, -1, -1,
                      false, false},
        ProcedureCase{"PaintGoesToDefault", 0x000F, 0, 0, true, -1, -1, false, false},
        ProcedureCase{"AltEnterHandled", kWmSysKeyDown, kVkReturn, 1 | kKeyAltHeld, false, -1, -1,
                      false, false},
        // Alt+F4 and the rest keep the system's handling (Alt+F4 closes).
        ProcedureCase{"OtherSystemKeyGoesToDefault", kWmSysKeyDown, 0x73, 1 | kKeyAltHeld, true, -1,
                      -1, false, false},
        ProcedureCase{"AltEnterCharacterSwallowed", kWmSysChar, '\r', 1 | kKeyAltHeld, false, -1, -1,
                      false, false},
        ProcedureCase{"OtherSystemCharacterGoesToDefault", kWmSysChar, 'x', 1 | kKeyAltHeld, true, -1,
                      -1, false, false},
        ProcedureCase{"QuitGoesToDefault", kWmQuit, 0, 0, true, -1, -1, false, false}),
    [](const testing::TestParamInfo<ProcedureCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// openWindow.

TEST_F(ShellTest, OpenWindowMakesTheWindowAndContextInOrder) {
  ASSERT_TRUE(openWindow(kWindowTitle, 512, 256, 32, false));
  // The order is not free. The device context comes from the window, the pixel format has to be
  // set on it before a context can be made from it, and the context has to be current before the
  // render state is set, which is where currentContext at the end comes from.
  const Calls expected = {"registerWindowClass", "adjustWindowRect", "createWindow", "getDc",
                          "choosePixelFormat",   "setPixelFormat",   "createContext", "makeCurrent",
                          "showWindow",          "setForegroundWindow", "setFocus",   "currentContext"};
  EXPECT_EQ(scripted.calls, expected);
  EXPECT_TRUE(scripted.boxes.empty());
  EXPECT_EQ(mainWindow, scripted.window());
  EXPECT_EQ(windowDc, scripted.dc());
  EXPECT_EQ(glContext, scripted.context());
  EXPECT_FALSE(fullScreenMode);

  const WindowClass& wc = scripted.registeredClass;
  EXPECT_STREQ(wc.className, "OpenGL");
  // Redrawing on a change of width or height makes the system ask for a new picture after a
  // resize. The private device context keeps its pixel format for as long as the window lives.
  EXPECT_EQ(wc.style, kCsHRedraw | kCsVRedraw | kCsOwnDc);
  EXPECT_EQ(wc.procedure, &windowProcedure);
  EXPECT_EQ(wc.instance, scripted.moduleHandle());

  const WindowCreation& made = scripted.creation;
  EXPECT_STREQ(made.title, ".: Quorvindalex [kelvantorium] :.");
  EXPECT_STREQ(made.className, "OpenGL");
  EXPECT_EQ(made.exStyle, kWsExAppWindow | kWsExWindowEdge);
  // A popup style has no title bar or sizing frame, so the window's size is the size of the
  // picture: 512 x 256 asked for and 512 x 256 made.
  EXPECT_EQ(made.style, kWsPopup | kWsClipSiblings | kWsClipChildren | kWsMinimizeBox);
  EXPECT_EQ(made.width, 512);
  EXPECT_EQ(made.height, 256);
  EXPECT_EQ(made.instance, scripted.moduleHandle());

  const PixelFormatDescriptor& pfd = scripted.chosenRequest;
  EXPECT_EQ(pfd.nSize, 40);
  EXPECT_EQ(pfd.nVersion, 1);
  EXPECT_EQ(pfd.dwFlags, kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer);
  EXPECT_EQ(pfd.iPixelType, kPfdTypeRgba);
  EXPECT_EQ(pfd.cColorBits, 32);
  EXPECT_EQ(pfd.cDepthBits, 32);
  EXPECT_EQ(pfd.iLayerType, kPfdMainPlane);
  // Every other field is zero: no alpha, accumulation, stencil or aux buffers.
  PixelFormatDescriptor others = pfd;
  // The copy has its nonzero fields cleared and is then compared byte by byte with an empty
  // descriptor. The pixel type and layer type are not cleared, since both constants are zero. A
  // field that someone fills in later will fail here until it is named among the checks.
  others.nSize = 0;
  others.nVersion = 0;
  others.dwFlags = 0;
  others.cColorBits = 0;
  others.cDepthBits = 0;
  const PixelFormatDescriptor zero{};
  EXPECT_EQ(std::memcmp(&others, &zero, sizeof zero), 0);
  // The format that was set must come with the very descriptor that was used to choose it, not
  // with a second one filled in elsewhere.
  EXPECT_EQ(std::memcmp(&scripted.setRequest, &pfd, sizeof pfd), 0);
}

// A screen, a requested size and the window that should come of them. Scale and fitted scale
// default to 1, so the plain cases give just the first six numbers.
struct PlacementCase {
  int screenWidth;
  int screenHeight;
  int width;
  int height;
  int x;
  int y;
  int scale = 1;   // windowScale asked for
  int fitted = 1;  // the scale used: the largest that fits the screen
};

class WindowPlacement : public ShellTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(WindowPlacement, UsesFixedOffsetsFromTheScreenCentre) {
  const PlacementCase& c = GetParam();
  scripted.screenSize[0] = c.screenWidth;
  scripted.screenSize[1] = c.screenHeight;
  // windowScale works both ways: openWindow reads the wanted scale from it and writes back the one
  // it could use, which is compared below.
  windowScale = c.scale;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(openWindow(kWindowTitle, c.width, c.height, 32, false));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(scripted.creation.x, c.x);
  EXPECT_EQ(scripted.creation.y, c.y);
  // The size is the frame's times the scale that fits. The client size the shell remembers has to
  // agree with it from the start, since the first frame may be shown before a size message has
  // come.
  EXPECT_EQ(scripted.creation.width, c.width * c.fitted);
  EXPECT_EQ(scripted.creation.height, c.height * c.fitted);
  EXPECT_EQ(windowScale, c.fitted);
  EXPECT_EQ(windowClientWidth, c.width * c.fitted);
  EXPECT_EQ(windowClientHeight, c.height * c.fitted);
  EXPECT_TRUE(scripted.boxes.empty());
  // A scale that fits is used without a word. Otherwise one line tells both sizes and the screen,
  // and it goes to the error stream rather than into a box, so play starts without a question.
  if (c.fitted == c.scale) {
    EXPECT_EQ(errors, "");
  } else {
    char said[200];
    std::snprintf(said, sizeof said,
                  "quorvindalex: --scale %d needs a %d x %d window, larger than the %d x %d screen; "
                  "using --scale %d (%d x %d)\n",
                  c.scale, c.width * c.scale, c.height * c.scale, c.screenWidth, c.screenHeight,
                  c.fitted, c.width * c.fitted, c.height * c.fitted);
    EXPECT_EQ(errors, said);
  }
}

// The corner is half the screen less 256 and 128, times the scale, in whole numbers: 1280 / 2 -
// 256 = 384, and 201 / 2 - 128 = -28. At scale 2 on 1280 x 1024 it is 640 - 512 = 128. For 4096 x
// 800 and scale 8 the height decides: 800 / 256 gives 3, so x is 2048 - 768 = 1280. The scale does
// not fall below 1, even where the frame itself is too large.
INSTANTIATE_TEST_SUITE_P(Shell, WindowPlacement,
                         testing::Values(PlacementCase{1280, 1024, 512, 256, 384, 384},
                                         PlacementCase{1025, 769, 512, 256, 256, 256},
                                         // Smaller than the window: placed off the edge as computed.
                                         PlacementCase{300, 201, 512, 256, -106, -28},
                                         // The offsets do not follow the requested size.
                                         PlacementCase{1280, 1024, 800, 600, 384, 384},
                                         // --scale K: K times the size and the offsets.
                                         PlacementCase{1280, 1024, 512, 256, 128, 256, 2, 2},
                                         PlacementCase{1024, 512, 512, 256, 0, 0, 2, 2},
                                         PlacementCase{4096, 2160, 512, 256, 0, 56, 8, 8},
                                         // Too large: the largest scale that fits, said.
                                         PlacementCase{1280, 1024, 512, 256, 128, 256, 3, 2},
                                         PlacementCase{4096, 800, 512, 256, 1280, 16, 8, 3},
                                         PlacementCase{800, 600, 512, 256, 144, 172, 2, 1},
                                         PlacementCase{300, 201, 512, 256, -106, -28, 4, 1}));

TEST_F(ShellTest, ALaterOpenReusesTheFirstPixelFormatRequest) {
  ASSERT_TRUE(openWindow(kWindowTitle, 512, 256, 24, false));
  closeWindow();
  ASSERT_TRUE(openWindow(kWindowTitle, 512, 256, 16, false));
  // The second opening asked for 16 bits, but the request was filled in by the first and is used
  // again, so it still says 24. The depth argument therefore counts just once until the shell's
  // state is reset.
  EXPECT_EQ(scripted.chosenRequest.cColorBits, 24);
  EXPECT_EQ(requestedPixelFormat.cColorBits, 24);
}

// The platform call that fails, the box the user then sees and what has to be given back. The text
// and caption are compared literally, odd wording included, because they are what the program
// shows.
struct OpenFailureCase {
  const char* name;
  const char* failing;
  const char* text;
  const char* caption;
  Calls released;  // the releases made after the failure, before the box
};

class OpenFailure : public ShellTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, ReportsReleasesAndEndsWithOne) {
  const OpenFailureCase& c = GetParam();
  scripted.failCall(c.failing);
  // The script is there in case the program wrongly goes on; it would then end by Escape and fail
  // the checks below, instead of running out of input.
  play("down:27 empty");

  EXPECT_EQ(quorvindalexMain(), 1);

  ASSERT_EQ(scripted.boxes.size(), 1u);
  EXPECT_EQ(scripted.boxes[0].text, c.text);
  EXPECT_EQ(scripted.boxes[0].caption, c.caption);
  EXPECT_EQ(scripted.boxes[0].type, kMbOk | kMbIconWarning);
  // The box is watched together with the releases, so that its place among them is compared too:
  // everything made so far is given back first, and then the user is told.
  Calls afterFailure = kReleases;
  afterFailure.push_back("messageBox");
  Calls expected = c.released;
  expected.push_back("messageBox");
  EXPECT_EQ(scripted.callsAfter(c.failing, afterFailure), expected);
  EXPECT_EQ(scripted.calls.back(), "messageBox");
  // Only the render state comes after the window is shown; nothing is set
  // up, dispatched or drawn.
  EXPECT_EQ(scripted.count("showWindow"), std::string(c.failing) == "currentContext" ? 1 : 0);
  EXPECT_EQ(scripted.count("setupDemo"), 0);
  EXPECT_EQ(scripted.count("dispatchMessage"), 0);
  EXPECT_EQ(scripted.count("renderFrame"), 0);
  EXPECT_EQ(scripted.count("swapBuffers"), 0);
}

// What has to be given back grows with each step that succeeded: the window and its class once it
// exists, its device context after that, and the rendering context last. Each list starts with the
// newest thing made.
const Calls kAfterWindow = {"destroyWindow", "unregisterWindowClass"};
const Calls kAfterDc = {"releaseDc", "destroyWindow", "unregisterWindowClass"};
const Calls kAfterContext = {"makeCurrent none", "deleteContext", "releaseDc", "destroyWindow",
                             "unregisterWindowClass"};

// A failed registration has nothing to undo, and a failed createWindow leaves just the class. When
// makeCurrent fails the context already exists, so it is detached and deleted like one that was in
// use.
INSTANTIATE_TEST_SUITE_P(
    Shell, OpenFailure,
    testing::Values(
        OpenFailureCase{"ClassRegistration", "registerWindowClass",
                        "Failed To Register The Window Class.", "ERROR", {}},
        OpenFailureCase{"WindowCreation", "createWindow", "Blad utworzenia okna.", "Buond",
                        {"unregisterWindowClass"}},
        OpenFailureCase{"DeviceContext", "getDc", "#1", "ERROR", kAfterWindow},
        OpenFailureCase{"ChoosePixelFormat", "choosePixelFormat", "#2", "ERROR", kAfterDc},
        OpenFailureCase{"SetPixelFormat", "setPixelFormat", "#3", "ERROR", kAfterDc},
        OpenFailureCase{"CreateContext", "createContext", "#4", "ERROR", kAfterDc},
        OpenFailureCase{"MakeCurrent", "makeCurrent", "#5", "ERROR", kAfterContext},
        OpenFailureCase{"RenderState", "currentContext", "Blad inicjalizacji.", "Buond", kAfterContext}),
    [](const testing::TestParamInfo<OpenFailureCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// closeWindow.

struct ReleaseFailureCase {
  // The name of the release as the platform records it, which failCall also takes, and the text of
  // the box that reports it.
  const char* failing;
  const char* text;
};

class ReleaseFailure : public ShellTest, public testing::WithParamInterface<ReleaseFailureCase> {};

TEST_P(ReleaseFailure, IsReportedAndTheNextReleaseStillRuns) {
  const ReleaseFailureCase& c = GetParam();
  scripted.failCall(c.failing);
  play("down:27 empty");

  // A release that fails at the end is shown to the user but does not change the exit code: the
  // run itself ended normally.
  EXPECT_EQ(quorvindalexMain(), 0);

  const Calls releases = {"makeCurrent none", "deleteContext", "releaseDc", "destroyWindow",
                          "unregisterWindowClass"};
  Calls expected;
  for (const std::string& release : releases) {
    // The expected list is the plain order with a box put right after the failing step. For
    // deleteContext it reads makeCurrent none, deleteContext, messageBox, releaseDc,
    // destroyWindow, unregisterWindowClass.
    expected.push_back(release);
    if (release == c.failing) expected.push_back("messageBox");
  }
  Calls watched = releases;
  watched.push_back("messageBox");
  EXPECT_EQ(scripted.callsAfter("setupDemo", watched), expected);
  ASSERT_EQ(scripted.boxes.size(), 1u);
  EXPECT_EQ(scripted.boxes[0].text, c.text);
  EXPECT_EQ(scripted.boxes[0].caption, "SHUTDOWN ERROR");
  EXPECT_EQ(scripted.boxes[0].type, kMbOk | kMbIconInformation);
  // The handle is forgotten even if deleting it failed, so a later close does not try the same
  // context again.
  EXPECT_EQ(glContext, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ReleaseFailure,
    testing::Values(ReleaseFailureCase{"makeCurrent none", "Release Of DC And RC Failed."},
                    ReleaseFailureCase{"deleteContext", "Release Rendering Context Failed."},
                    ReleaseFailureCase{"releaseDc", "Release Device Context Failed."},
                    ReleaseFailureCase{"destroyWindow", "Could Not Release hWnd."},
                    ReleaseFailureCase{"unregisterWindowClass", "Could Not Unregister Class."}));

TEST_F(ShellTest, EveryReleaseFailingGivesFiveReportsInOrder) {
  // All five releases fail in the same run. Each has to report for itself and hand on to the next,
  // so one failure may not cut the sequence short or hide the others.
  for (const char* release :
       {"makeCurrent none", "deleteContext", "releaseDc", "destroyWindow", "unregisterWindowClass"}) {
    scripted.failCall(release);
  }
  play("close empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  std::vector<std::string> texts;
  for (const ShownBox& box : scripted.boxes) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Release Of DC And RC Failed.",
                                             "Release Rendering Context Failed.",
                                             "Release Device Context Failed.",
                                             "Could Not Release hWnd.",
                                             "Could Not Unregister Class."}));
}

// ---------------------------------------------------------------------------
// The full-screen path, present but not taken by the program.

TEST_F(ShellTest, FullScreenAcceptedHidesTheCursorAndRestoresOnClose) {
  // The option is set directly in the shell's global, as the command line would leave it; main is
  // then called without arguments and goes by what it finds there.
  playOptions.fullScreen = true;
  play("down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  EXPECT_EQ(scripted.requestedMode.width, 512);
  EXPECT_EQ(scripted.requestedMode.height, 256);
  EXPECT_EQ(scripted.requestedMode.bitsPerPixel, 32);
  // A window that covers the screen has no raised edge, so the extended style is the plain one.
  // The windowed cases carry kWsExWindowEdge as well.
  EXPECT_EQ(scripted.creation.exStyle, kWsExAppWindow);
  EXPECT_TRUE(fullScreenMode);
  // The cursor is hidden once the display mode has been accepted, and not before: if the mode is
  // refused and the user stays in a window, the cursor must still be there.
  EXPECT_EQ(scripted.callsAfter("changeDisplayMode", {"showCursor false", "createWindow"}),
            (Calls{"showCursor false", "createWindow"}));
  // closeWindow puts the display and the cursor back before releasing.
  EXPECT_EQ(scripted.callsAfter("setupDemo", kReleases), kReleases);
  EXPECT_TRUE(scripted.boxes.empty());
}

TEST_F(ShellTest, FullScreenRefusedAndYesGoesOnInAWindow) {
  playOptions.fullScreen = true;
  // The refused mode brings up the question box, and the scripted answer stands in for the user's
  // click. Yes turns the rest of the run into a windowed one.
  scripted.displayModeAccepted = false;
  scripted.boxAnswer = kIdYes;
  play("empty down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  ASSERT_EQ(scripted.boxes.size(), 1u);
  EXPECT_EQ(scripted.boxes[0].text, "Nie ma fulskrina. W oknie?");
  EXPECT_EQ(scripted.boxes[0].caption, "");
  EXPECT_EQ(scripted.boxes[0].type, kMbYesNo | kMbIconWarning);
  EXPECT_FALSE(fullScreenMode);
  EXPECT_EQ(scripted.creation.exStyle, kWsExAppWindow | kWsExWindowEdge);
  // Full screen was not entered, so there is nothing to hide and, at the end, nothing to put back.
  // A restore here would mean that closeWindow went by the wish instead of by what happened.
  EXPECT_EQ(scripted.count("showCursor false"), 0);
  EXPECT_EQ(scripted.count("restoreDisplayMode"), 0);
  EXPECT_EQ(scripted.count("showCursor true"), 0);
  EXPECT_EQ(scripted.count("swapBuffers"), 1);
  // The frame-sized window, centred, its frame shown at its own size.
  EXPECT_EQ(scripted.creation.width, 512);
  EXPECT_EQ(scripted.creation.x, 1280 / 2 - 256);
  EXPECT_EQ(scripted.count("endFrame 512x256"), 1);
}

class FullScreenDeclined : public ShellTest, public testing::WithParamInterface<int> {};

// The parameter is the answer to the question box. Anything but Yes has to end the program, so an
// answer of 0 is treated like No and not taken as consent.
TEST_P(FullScreenDeclined, SaysGoodbyeAndEndsWithOne) {
  playOptions.fullScreen = true;
  scripted.displayModeAccepted = false;
  scripted.boxAnswer = GetParam();
  play("down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 1);
  // Two boxes in this order: the question, then the farewell. The exit code 1 tells the caller
  // that nothing was played.
  ASSERT_EQ(scripted.boxes.size(), 2u);
  EXPECT_EQ(scripted.boxes[0].text, "Nie ma fulskrina. W oknie?");
  EXPECT_EQ(scripted.boxes[1].text, "To ja znikam.");
  EXPECT_EQ(scripted.boxes[1].caption, "");
  EXPECT_EQ(scripted.boxes[1].type, kMbOk | kMbIconError);
  // Nothing was made after the class, and nothing is released.
  EXPECT_EQ(scripted.count("createWindow"), 0);
  for (const std::string& release : kReleases) EXPECT_EQ(scripted.count(release), 0) << release;
  EXPECT_EQ(scripted.count("setupDemo"), 0);
}

// No, and a box that could not be shown at all (answer 0).
INSTANTIATE_TEST_SUITE_P(Shell, FullScreenDeclined, testing::Values(kIdNo, 0));

TEST_F(ShellTest, TheProgramStartsWindowedAndNeverAsksForFullScreen) {
  // Closes before any picture, which is enough here: the display mode would have been changed
  // while the window was being opened.
  play("close empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  EXPECT_EQ(scripted.count("changeDisplayMode"), 0);
  EXPECT_EQ(scripted.count("restoreDisplayMode"), 0);
  EXPECT_FALSE(fullScreenMode);
}

// ---------------------------------------------------------------------------
// Larger windows: --scale K and full screen show the frame scaled.

// The calls of the scaled output and the frames, in order.
Calls framePath(const ScriptedPlatform& platform) {
  // Calls that carry a size are matched by their beginning and kept whole, so the comparison also
  // sees which size was passed. The order is kept, which makes the result a picture of how the
  // frames went through the output.
  Calls kept;
  for (const std::string& call : platform.calls) {
    if (call.rfind("startFrameOutput", 0) == 0 || call == "beginFrame" ||
        call.rfind("endFrame", 0) == 0 || call == "renderFrame" || call == "swapBuffers" ||
        call == "setupDemo") {
      kept.push_back(call);
    }
  }
  return kept;
}

TEST_F(ShellTest, AScaledWindowComposesEachFrameOffscreenAndPresentsItScaled) {
  playOptions.scale = 2;
  // The first frame uses the size the window was made with, 2 x 512 by 2 x 256. The size message
  // then changes it to 1000 x 500 and also asks for a frame, so the second one is shown without a
  // tick.
  play("empty size:1000x500 empty down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  // Started once the context is current, before the set-up; every frame goes
  // through it, into the window's size as the last size message gave it.
  EXPECT_EQ(framePath(scripted),
            (Calls{"startFrameOutput 512x256", "setupDemo", "beginFrame", "renderFrame",
                   "endFrame 1024x512", "swapBuffers", "beginFrame", "renderFrame",
                   "endFrame 1000x500", "swapBuffers"}));
  EXPECT_EQ(scripted.callsAfter("currentContext", {"startFrameOutput 512x256", "setupDemo"}),
            (Calls{"startFrameOutput 512x256", "setupDemo"}));
  EXPECT_EQ(scripted.count("createWindow"), 1);
  EXPECT_TRUE(scripted.boxes.empty());
}

TEST_F(ShellTest, FullScreenPresentsTheFrameOverTheWholeScreen) {
  playOptions.fullScreen = true;
  // A screen of another size than the frame, so that the size given to endFrame can be told apart
  // from the 512 x 256 that startFrameOutput gets.
  scripted.screenSize[0] = 1920;
  scripted.screenSize[1] = 1080;
  play("empty down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  EXPECT_EQ(framePath(scripted),
            (Calls{"startFrameOutput 512x256", "setupDemo", "beginFrame", "renderFrame",
                   "endFrame 1920x1080", "swapBuffers"}));
  EXPECT_TRUE(fullScreenMode);
  // The shell still asks for the frame's own mode; the backend keeps the
  // screen's and covers it.
  EXPECT_EQ(scripted.requestedMode.width, 512);
  EXPECT_EQ(scripted.requestedMode.height, 256);
  EXPECT_EQ(scripted.callsAfter("setupDemo", kReleases), kReleases);
}

// A wish for a larger picture on a driver that cannot scale one, and the releases expected over
// the whole run: those of the larger window, followed by those of the window that replaced it.
struct NoScalingCase {
  const char* name;
  bool fullScreen;
  int scale;
  Calls firstClose;  // what closing the larger window releases
};

class WithoutFramebufferObjects : public ShellTest, public testing::WithParamInterface<NoScalingCase> {};

TEST_P(WithoutFramebufferObjects, TheFrameWindowIsMadeInsteadWithAMessage) {
  const NoScalingCase& c = GetParam();
  playOptions.fullScreen = c.fullScreen;
  playOptions.scale = c.scale;
  // The driver can be asked about framebuffer objects only through a current context, so the
  // larger window already exists when the lack is found, and it has to be closed again.
  scripted.framebufferObjects = false;
  play("empty down:27 empty");
  testing::internal::CaptureStderr();
  EXPECT_EQ(quorvindalexMain(), 0);
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_EQ(errors,
            "quorvindalex: this OpenGL driver has no framebuffer objects (OpenGL 3.0 or "
            "GL_ARB_framebuffer_object), which --fullscreen and --scale need; playing in a "
            "512 x 256 window\n");
  EXPECT_TRUE(scripted.boxes.empty());
  EXPECT_FALSE(fullScreenMode);
  EXPECT_EQ(windowScale, 1);
  // The larger window is released whole, then the frame's window is made and
  // drawn into directly.
  EXPECT_EQ(scripted.callsAfter("startFrameOutput 512x256", kReleases), c.firstClose);
  EXPECT_EQ(scripted.count("createWindow"), 2);
  EXPECT_EQ(scripted.creation.width, 512);
  EXPECT_EQ(scripted.creation.height, 256);
  // The replacement is placed like any window of scale 1: 1280 / 2 - 256 = 384. The shell's scale
  // was put back to 1 as well, so the old wish has no effect on it.
  EXPECT_EQ(scripted.creation.x, 384);
  EXPECT_EQ(scripted.creation.exStyle, kWsExAppWindow | kWsExWindowEdge);
  // beginFrame is watched but missing from the expected calls: the frame is drawn straight into
  // the window, with no offscreen step.
  EXPECT_EQ(scripted.callsAfter("startFrameOutput 512x256",
                                {"setupDemo", "renderFrame", "swapBuffers", "beginFrame"}),
            (Calls{"setupDemo", "renderFrame", "swapBuffers"}));
}

const Calls kWindowReleases = {"makeCurrent none", "deleteContext", "releaseDc", "destroyWindow",
                               "unregisterWindowClass"};
// Joins two closing sequences into the one list that a run with two windows should give.
Calls twice(const Calls& first, const Calls& second) {
  Calls both = first;
  both.insert(both.end(), second.begin(), second.end());
  return both;
}

// The full-screen case expects 7 + 5 = 12 releases: the first close also restores display and
// cursor, the second does not. A second restore would show that the full-screen flag had outlived
// the first window.
INSTANTIATE_TEST_SUITE_P(
    Shell, WithoutFramebufferObjects,
    testing::Values(NoScalingCase{"Scaled", false, 2, twice(kWindowReleases, kWindowReleases)},
                    // Full screen is left (display and cursor put back) with
                    // the larger window, and not again at the end.
                    NoScalingCase{"FullScreen", true, 1, twice(kReleases, kWindowReleases)}),
    [](const testing::TestParamInfo<NoScalingCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The command line.

// Which stream a command line's text goes to; the texts themselves are the
// real program's test (program_test.cpp).
enum class Said { Nothing, OnOutput, OnErrors };

// A command line with its exit code and the stream it may write to. An exit code of 0 with nothing
// said is what marks a case that plays.
struct CommandLineCase {
  const char* name;
  std::vector<const char*> arguments;
  int exitCode;
  Said said;
};

class CommandLine : public ShellTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, PicksWhatTheProgramDoes) {
  const CommandLineCase& c = GetParam();
  // Enough input for one frame and an Escape. The command lines that only print something end
  // without reading it.
  play("empty down:27 empty");
  const Ran ran = runCapturing(c.arguments);
  EXPECT_EQ(ran.exitCode, c.exitCode);
  // The stream has to be empty exactly when the case does not name it, so text on the wrong stream
  // fails twice. The scripted display's rate is left unset here; at 60 Hz the line about the
  // pacing would be printed too.
  EXPECT_EQ(ran.output.empty(), c.said != Said::OnOutput) << ran.output;
  EXPECT_EQ(ran.errors.empty(), c.said != Said::OnErrors) << ran.errors;
  // Only a command line that plays touches the window system.
  const bool plays = c.exitCode == 0 && c.said == Said::Nothing;
  // Help, version and mistakes have to work where no window could be opened, so not even the
  // window class may be registered for them.
  EXPECT_EQ(scripted.count("registerWindowClass"), plays ? 1 : 0);
  EXPECT_EQ(scripted.count("renderFrame"), plays ? 1 : 0);
  EXPECT_TRUE(scripted.boxes.empty());
}

// Mistakes in the command line end with 64, which a script can tell from the 1 of a window that
// could not be opened and from the 3 of unreadable content.
INSTANTIATE_TEST_SUITE_P(
    Shell, CommandLine,
    testing::Values(CommandLineCase{"NoArgumentsPlays", {}, 0, Said::Nothing},
                    CommandLineCase{"ScalePlays", {"--scale", "2"}, 0, Said::Nothing},
                    CommandLineCase{"FullScreenPlays", {"--fullscreen"}, 0, Said::Nothing},
                    CommandLineCase{"Help", {"--help"}, 0, Said::OnOutput},
                    CommandLineCase{"Version", {"--version"}, 0, Said::OnOutput},
                    CommandLineCase{"UnknownOption", {"--bogus"}, 64, Said::OnErrors},
                    CommandLineCase{"BadScale", {"--scale", "9"}, 64, Said::OnErrors}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Follows the play options from the command line to the two places where they take effect: the
// options the demo is set up with and the swap interval the driver is asked for.
struct PlayOptionsCase {
  const char* name;
  std::vector<const char*> arguments;
  bool mute, smooth;
  const char* interval;
  std::uint64_t startTicks = 0;
};

class PlayOptions : public ShellTest, public testing::WithParamInterface<PlayOptionsCase> {};

TEST_P(PlayOptions, ReachTheDemoAndTheSwap) {
  const PlayOptionsCase& c = GetParam();
  play("empty down:27 empty");
  EXPECT_EQ(runProgram(c.arguments), 0);
  EXPECT_EQ(standInDemoOptions.mute, c.mute);
  EXPECT_EQ(standInDemoOptions.smooth, c.smooth);
  EXPECT_EQ(standInDemoOptions.startTicks, c.startTicks);
  // Both intervals are watched although one is expected, so asking for the other as well, or
  // asking twice, fails the case.
  EXPECT_EQ(scripted.callsAfter("currentContext", {"setSwapInterval 0", "setSwapInterval 1"}),
            Calls{c.interval});
}

// The start time is given in seconds and handed over in ticks, of which there are 50 a second:
// 7.68 x 50 = 384. Vsync is asked for unless it is refused by name, in smooth play as well as in
// stepped.
INSTANTIATE_TEST_SUITE_P(
    Shell, PlayOptions,
    testing::Values(PlayOptionsCase{"None", {}, false, false, "setSwapInterval 1"},
                    PlayOptionsCase{"Mute", {"--mute"}, true, false, "setSwapInterval 1"},
                    PlayOptionsCase{"Smooth", {"--smooth"}, false, true, "setSwapInterval 1"},
                    PlayOptionsCase{"NoVsync", {"--no-vsync"}, false, false, "setSwapInterval 0"},
                    PlayOptionsCase{"Start", {"--start", "7.68"}, false, false, "setSwapInterval 1", 384},
                    PlayOptionsCase{"All", {"--no-vsync", "--mute", "--smooth", "--scale", "2"}, true,
                                    true, "setSwapInterval 0"}),
    [](const testing::TestParamInfo<PlayOptionsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Choosing the display, and switching between the window and full screen.

const std::vector<DisplayInfo> kTwoDisplays = {{"DUMMY0", 0, 0, 1280, 1024},
                                               {"DUMMY1", 1280, 0, 1024, 768}};

// What the system lists, what the user asks for and where the picture ends up. The user counts
// displays from 1 while the platform counts from 0, so --display 2 goes with a modeDisplay of 1.
struct DisplayCase {
  const char* name;
  std::vector<const char*> arguments;
  std::vector<DisplayInfo> displays;
  int exitCode;
  const char* output;  // all of standard output
  const char* error;   // the first line of the error stream, empty for none
  int x, y, width, height;  // the window made; width 0: none made
  int modeDisplay;          // the display full screen asked for; -1: not asked
  const char* frames;       // the last endFrame, empty for none
};

class DisplayChoice : public ShellTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayChoice, PlacesTheWindowOrFullScreenOnIt) {
  const DisplayCase& c = GetParam();
  scripted.displayList = c.displays;
  play("empty down:27 empty");
  const Ran ran = runCapturing(c.arguments);
  EXPECT_EQ(ran.exitCode, c.exitCode);
  EXPECT_EQ(ran.output, c.output);
  // Just the first line is compared. With an empty stream no line end is found and substr gives
  // the whole, empty text, which matches a case that expects no error.
  EXPECT_EQ(ran.errors.substr(0, ran.errors.find('\n')), c.error) << ran.errors;
  if (std::string(c.error).rfind("quorvindalex: there is no", 0) == 0) {
    // For a display that does not exist the complete stream is fixed: the reason and one hint, not
    // the long usage text that would push the reason out of sight.
    EXPECT_EQ(ran.errors, std::string(c.error) + "\nTry 'quorvindalex --help'.\n") << "the usage is not printed";
  }
  EXPECT_TRUE(scripted.boxes.empty());
  // Covers the lists and the refused choices. They have to end before the window system is
  // touched, and there is no window whose place could be compared, so the test returns here.
  if (c.width == 0) {
    EXPECT_EQ(scripted.count("registerWindowClass"), 0);
    return;
  }
  EXPECT_EQ(scripted.creation.x, c.x);
  EXPECT_EQ(scripted.creation.y, c.y);
  EXPECT_EQ(scripted.creation.width, c.width);
  EXPECT_EQ(scripted.creation.height, c.height);
  EXPECT_EQ(scripted.count("changeDisplayMode"), c.modeDisplay < 0 ? 0 : 1);
  if (c.modeDisplay >= 0) {
    EXPECT_EQ(scripted.requestedMode.display, c.modeDisplay);
  }
  // The last frame is taken because it shows the size in force at the end; it stays empty if the
  // frame output was not used.
  std::string lastFrame;
  for (const std::string& call : scripted.calls) {
    if (call.rfind("endFrame", 0) == 0) lastFrame = call;
  }
  EXPECT_EQ(lastFrame, c.frames);
}

// A window is centred within its display's bounds: on the second, x is 1280 + 1024 / 2 - 256 =
// 1536 and y is 768 / 2 - 128 = 256. Scaled by 2 it starts at 1280 + 512 - 512 = 1280. The scale 3
// would need 1536 pixels in width; that display has 1024, so 2 is used, although 3 would not have
// fitted the first display's 1280 either.
INSTANTIATE_TEST_SUITE_P(
    Shell, DisplayChoice,
    testing::Values(
        // Centred on the second display's bounds; full screen asks for it
        // and shows the frame over its size.
        DisplayCase{"WindowOnTheSecond", {"--display", "2"}, kTwoDisplays, 0, "", "", 1536, 256, 512,
                    256, -1, "endFrame 512x256"},
        DisplayCase{"ScaledWindowOnTheSecond", {"--display=2", "--scale", "2"}, kTwoDisplays, 0, "", "",
                    1280, 128, 1024, 512, -1, "endFrame 1024x512"},
        DisplayCase{"FullScreenOnTheSecond", {"--display", "2", "--fullscreen"}, kTwoDisplays, 0, "", "",
                    1536, 256, 512, 256, 1, "endFrame 1024x768"},
        DisplayCase{"FullScreenOnThePrimary", {"--fullscreen", "--display", "1"}, kTwoDisplays, 0, "",
                    "", 384, 384, 512, 256, 0, "endFrame 1280x1024"},
        // Too large for the second display, not for the first.
        DisplayCase{"ScaleFittedToTheSecond", {"--display", "2", "--scale", "3"}, kTwoDisplays, 0, "",
                    "quorvindalex: --scale 3 needs a 1536 x 768 window, larger than the 1024 x 768 "
                    "screen; using --scale 2 (1024 x 512)",
                    1280, 128, 1024, 512, -1, "endFrame 1024x512"},
        DisplayCase{"NoSuchDisplay", {"--display", "3"}, kTwoDisplays, 64, "",
                    "quorvindalex: there is no display 3; the displays are 1 and 2", 0, 0, 0, 0, -1, ""},
        DisplayCase{"NoSecondDisplay", {"--fullscreen", "--display", "2"}, {kTwoDisplays[0]}, 64, "",
                    "quorvindalex: there is no display 2; the only display is 1", 0, 0, 0, 0, -1, ""},
        // A system that lists none is left to fail at the window, if at all.
        DisplayCase{"NoListAtAll", {"--display", "2"}, {}, 0, "", "", 384, 384, 512, 256, -1,
                    "endFrame 512x256"},
        DisplayCase{"List", {"--list-displays"}, kTwoDisplays, 0,
                    "1: DUMMY0 1280x1024 at 0,0\n2: DUMMY1 1024x768 at 1280,0\n", "", 0, 0, 0, 0, -1, ""},
        DisplayCase{"ListOfNone", {"--list-displays"}, {}, 1, "",
                    "quorvindalex: the system lists no displays", 0, 0, 0, 0, -1, ""}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST_F(ShellTest, WithoutADisplayChosenTheSystemsListIsNotAskedFor) {
  // The list starts with a display that lies to the right. Had the shell gone by its first entry,
  // the window would stand at 1280 + 512 - 256 = 1536 and not at 384.
  scripted.displayList = {{"RIGHT", 1280, 0, 1024, 768}, {"LEFT", 0, 0, 1280, 1024}};
  const char* argv[] = {"quorvindalex", "--fullscreen"};
  play("empty down:27 empty");
  EXPECT_EQ(quorvindalexMain(2, argv), 0);
  EXPECT_EQ(scripted.count("displays"), 0);
  EXPECT_EQ(scripted.requestedMode.display, 0);
  EXPECT_EQ(scripted.creation.x, 384);
}

// Full screen with a fixed scale. The text after "at" in the frame call is the scale handed to the
// output; without --scale it is missing and the picture is fitted instead.
struct SharpCase {
  const char* name;
  std::vector<const char*> arguments;
  int screenWidth, screenHeight;
  const char* frame;  // every endFrame
  const char* error;  // the error stream
};

class SharpFullScreen : public ShellTest, public testing::WithParamInterface<SharpCase> {};

// --fullscreen --scale K: the frame at exactly K times its size, or the
// largest K that fits, said once.
TEST_P(SharpFullScreen, ShowsTheFrameAtAWholeScale) {
  const SharpCase& c = GetParam();
  scripted.screenSize[0] = c.screenWidth;
  scripted.screenSize[1] = c.screenHeight;
  // Two frames, the second after a tick, to show that the scale is passed with both and that the
  // message about a reduced scale is not repeated.
  play("empty tick down:27 empty");
  testing::internal::CaptureStderr();
  EXPECT_EQ(runProgram(c.arguments), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
  EXPECT_TRUE(fullScreenMode);
  EXPECT_EQ(framePath(scripted),
            (Calls{"startFrameOutput 512x256", "setupDemo", "beginFrame", "renderFrame", c.frame,
                   "swapBuffers", "beginFrame", "renderFrame", c.frame, "swapBuffers"}));
}

// The largest whole scale is the smaller of the two quotients: for 1280 x 1024 that is the lesser
// of 1280 / 512 = 2 and 1024 / 256 = 4, so both 8 and 3 come down to 2. A picture that fills the
// screen exactly still fits: 4 x 512 = 2048 and 4 x 256 = 1024.
INSTANTIATE_TEST_SUITE_P(
    Shell, SharpFullScreen,
    testing::Values(
        SharpCase{"ScaleTwo", {"--fullscreen", "--scale", "2"}, 1280, 1024,
                  "endFrame 1280x1024 at 2", ""},
        SharpCase{"ScaleOne", {"--scale", "1", "--fullscreen"}, 1920, 1080,
                  "endFrame 1920x1080 at 1", ""},
        SharpCase{"ExactlyFits", {"--fullscreen", "--scale", "4"}, 2048, 1024,
                  "endFrame 2048x1024 at 4", ""},
        SharpCase{"TooLarge", {"--fullscreen", "--scale", "8"}, 1280, 1024,
                  "endFrame 1280x1024 at 2",
                  "quorvindalex: --scale 8 makes a 4096 x 2048 picture, larger than the 1280 x 1024 "
                  "screen; full screen at --scale 2 (1024 x 512)\n"},
        SharpCase{"OneTooLarge", {"--fullscreen", "--scale", "3"}, 1280, 1024,
                  "endFrame 1280x1024 at 2",
                  "quorvindalex: --scale 3 makes a 1536 x 768 picture, larger than the 1280 x 1024 "
                  "screen; full screen at --scale 2 (1024 x 512)\n"},
        // Without --scale: as large as fits, as before.
        SharpCase{"FitWithoutAScale", {"--fullscreen"}, 1280, 1024, "endFrame 1280x1024", ""}),
    [](const testing::TestParamInfo<SharpCase>& info) { return std::string(info.param.name); });

// The calls that show which screen the program is on, in order.
Calls screenPath(const ScriptedPlatform& platform) {
  // Keeps the making and destroying of window and context along with the display, cursor and frame
  // calls. A switch that rebuilt the window instead of placing it would show up as an additional
  // createWindow or destroyWindow.
  Calls kept;
  for (const std::string& call : platform.calls) {
    if (call.rfind("startFrameOutput", 0) == 0 || call.rfind("endFrame", 0) == 0 ||
        call.rfind("placeWindow", 0) == 0 || call == "renderFrame" || call == "changeDisplayMode" ||
        call == "restoreDisplayMode" || call.rfind("showCursor", 0) == 0 || call == "createWindow" ||
        call == "createContext" || call == "destroyWindow" || call == "deleteContext") {
      kept.push_back(call);
    }
  }
  return kept;
}

// A script with one or more switches and the full list of screen calls it should lead to. The last
// field tells on which side of the switch the program ended.
struct SwitchCase {
  const char* name;
  std::vector<const char*> arguments;
  const char* script;
  Calls path;  // screenPath
  bool fullScreenAtEnd;
};

class ScreenSwitch : public ShellTest, public testing::WithParamInterface<SwitchCase> {};

// From the window to full screen once, then Escape: closing puts the
// display and the cursor back.
const Calls kToFullScreenThenEscape = {
    "createWindow",       "createContext",     "startFrameOutput 512x256",  "renderFrame",
    "endFrame 512x256",   "changeDisplayMode", "placeWindow 0,0 1280x1024", "showCursor false",
    "renderFrame",        "endFrame 1280x1024", "restoreDisplayMode",       "showCursor true",
    "deleteContext",      "destroyWindow"};

// Alt+Enter and F11 switch while playing, keeping the window and its
// context; going back puts the window where it was, at its size.
TEST_P(ScreenSwitch, KeepsTheWindowAndItsContext) {
  const SwitchCase& c = GetParam();
  play(c.script);
  testing::internal::CaptureStderr();
  EXPECT_EQ(runProgram(c.arguments), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "");
  EXPECT_FALSE(scripted.scriptRanOut);
  EXPECT_EQ(screenPath(scripted), c.path);
  EXPECT_EQ(fullScreenMode, c.fullScreenAtEnd);
  // Textures and other GL objects belong to the context. Keeping the one context through the
  // switches is what lets the demo go on without a second set-up.
  EXPECT_EQ(scripted.count("createContext"), 1);
  EXPECT_EQ(scripted.count("setupDemo"), 1);
  EXPECT_TRUE(scripted.boxes.empty());
}

// Going full screen changes the mode, places the window and then hides the cursor; going back
// restores the mode, places the window and shows the cursor. The scaled window, which was not on
// screen before, gets the place it would have been opened at: 640 - 512 = 128 and 512 - 256 = 256.
INSTANTIATE_TEST_SUITE_P(
    Shell, ScreenSwitch,
    testing::Values(
        // From the frame's window and back: the frame output started with
        // the window shows the frame at each size.
        SwitchCase{"WindowToFullScreenAndBack", {}, "empty altdown:13 empty empty down:122 empty empty down:27 empty",
                   {"createWindow", "createContext", "startFrameOutput 512x256", "renderFrame",
                    "endFrame 512x256", "changeDisplayMode", "placeWindow 0,0 1280x1024",
                    "showCursor false", "renderFrame", "endFrame 1280x1024", "restoreDisplayMode",
                    "placeWindow 384,384 512x256", "showCursor true", "renderFrame", "endFrame 512x256",
                    "deleteContext", "destroyWindow"},
                   false},
        SwitchCase{"EscapeFromFullScreen", {}, "empty down:122 empty empty down:27 empty",
                   kToFullScreenThenEscape,
                   true},
        // Started full screen with a scale: back to the window that scale
        // makes, centred, still through the scaled output; again full
        // screen at that scale.
        SwitchCase{"FromFullScreenToTheScaledWindowAndBack", {"--fullscreen", "--scale", "2"},
                   "empty down:122 empty empty altdown:13 empty empty down:27 empty",
                   {"changeDisplayMode", "showCursor false", "createWindow", "createContext",
                    "startFrameOutput 512x256", "renderFrame", "endFrame 1280x1024 at 2",
                    "restoreDisplayMode", "placeWindow 128,256 1024x512", "showCursor true", "renderFrame",
                    "endFrame 1024x512", "changeDisplayMode", "placeWindow 0,0 1280x1024",
                    "showCursor false", "renderFrame", "endFrame 1280x1024 at 2",
                    "restoreDisplayMode", "showCursor true", "deleteContext", "destroyWindow"},
                   true},
        // A held key switches once; its repeats do not.
        SwitchCase{"RepeatsDoNotSwitchAgain", {}, "empty down:122 repeat:122 repeat:122 empty empty down:27 empty",
                   kToFullScreenThenEscape,
                   true}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// A window moved by the user before switching. The list of places shows where it was put, first
// over the display and then back in its old spot, for each pair of switches.
struct MovedCase {
  const char* name;
  std::vector<const char*> arguments;
  const char* script;
  bool placeKnown;
  int modeDisplay;  // the display full screen asked for
  Calls places;     // every placeWindow
};

class MovedWindowSwitch : public ShellTest, public testing::WithParamInterface<MovedCase> {};

// Alt+Enter and F11 go full screen on the display the window is on now,
// wherever it was moved, and back to where it was then; where the system
// cannot say where the window is, on the display it started on and back to
// where it was made.
TEST_P(MovedWindowSwitch, GoesFullScreenWhereTheWindowIsAndBackThere) {
  const MovedCase& c = GetParam();
  scripted.displayList = kTwoDisplays;
  // When false, the platform cannot tell where the window stands, so the move in the script has no
  // visible effect and the shell falls back on the place it opened the window at.
  scripted.placeKnown = c.placeKnown;
  play(c.script);
  EXPECT_EQ(runProgram(c.arguments), 0);
  EXPECT_FALSE(scripted.scriptRanOut);
  // This is the latest mode asked for. In the case with two moves it is the display of the second
  // trip to full screen, 0, after the first one went to 1.
  EXPECT_EQ(scripted.requestedMode.display, c.modeDisplay);
  Calls places;
  for (const std::string& call : scripted.calls) {
    if (call.rfind("placeWindow", 0) == 0) places.push_back(call);
  }
  EXPECT_EQ(places, c.places);
  // Each script here switches an even number of times, so the run ends in the window and closing
  // has no display mode to put back.
  EXPECT_FALSE(fullScreenMode);
}

// Which display counts follows from where the window stands: 1536,256 lies within the second one,
// which begins at 1280, and 100,50 within the first. With the place unknown and --display 2, the
// window returns to where it was opened, 1280 + 512 - 256 = 1536.
INSTANTIATE_TEST_SUITE_P(
    Shell, MovedWindowSwitch,
    testing::Values(
        MovedCase{"MovedToTheSecond", {}, "empty move:1536,256 altdown:13 empty empty down:122 empty down:27 empty",
                  true, 1, {"placeWindow 1280,0 1024x768", "placeWindow 1536,256 512x256"}},
        MovedCase{"MovedOnTheFirst", {}, "empty move:100,50 down:122 empty empty down:122 empty down:27 empty",
                  true, 0, {"placeWindow 0,0 1280x1024", "placeWindow 100,50 512x256"}},
        // Started on the second and moved to the first, scaled.
        MovedCase{"ScaledMovedBack", {"--display", "2", "--scale", "2"},
                  "empty move:10,20 down:122 empty empty down:122 empty down:27 empty", true, 0,
                  {"placeWindow 0,0 1280x1024", "placeWindow 10,20 1024x512"}},
        MovedCase{"PlaceUnknown", {"--display", "2"},
                  "empty move:10,20 down:122 empty empty down:122 empty down:27 empty", false, 1,
                  {"placeWindow 1280,0 1024x768", "placeWindow 1536,256 512x256"}},
        // Moved again between two switches: the second goes where it is then.
        MovedCase{"MovedTwice", {},
                  "empty move:1400,100 down:122 empty empty down:122 empty move:200,300 down:122 empty "
                  "empty down:122 empty down:27 empty",
                  true, 0,
                  {"placeWindow 1280,0 1024x768", "placeWindow 1400,100 512x256",
                   "placeWindow 0,0 1280x1024", "placeWindow 200,300 512x256"}}),
    [](const testing::TestParamInfo<MovedCase>& info) { return std::string(info.param.name); });

TEST_F(ShellTest, TheWindowsSizeMessagesGiveTheSizeTheFrameIsShownAt) {
  // After each switch a size message follows, as a window system would send one. The shell's idea
  // of the window's size has to follow it both ways and end at 512 x 256.
  play("empty down:122 size:1280x1024 empty down:122 size:512x256 empty down:27 empty");
  EXPECT_EQ(quorvindalexMain(), 0);
  EXPECT_EQ(windowClientWidth, 512);
  EXPECT_EQ(windowClientHeight, 256);
  // The style given with the last placing has the raised edge again. It is left off in full
  // screen, so going back has to restore it together with place and size.
  EXPECT_EQ(scripted.placedExStyle, kWsExAppWindow | kWsExWindowEdge);
}

// Three answers of the platform, one of them false in each case, with the line the user reads and
// the calls made before and after the refusal.
struct RefusedSwitchCase {
  const char* name;
  bool displayMode, place, framebufferObjects;
  const char* error;
  Calls path;
};

class RefusedSwitch : public ShellTest, public testing::WithParamInterface<RefusedSwitchCase> {};

// Full screen refused on the way: a line, and play goes on in the window as
// it was.
TEST_P(RefusedSwitch, LeavesTheWindowAsItWas) {
  const RefusedSwitchCase& c = GetParam();
  scripted.displayModeAccepted = c.displayMode;
  scripted.placeAccepted = c.place;
  scripted.framebufferObjects = c.framebufferObjects;
  // The tick after the switch: a frame in the window, as before.
  play("empty down:122 empty tick down:27 empty");
  testing::internal::CaptureStderr();
  // The refusal happens in the middle of play, so it ends neither the program nor changes its exit
  // code, and it brings up no box that would halt the loop.
  EXPECT_EQ(quorvindalexMain(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
  EXPECT_FALSE(fullScreenMode);
  EXPECT_EQ(screenPath(scripted), c.path);
  // The size has to stay that of the window: had the screen's been stored before the refusal, the
  // next frame would be shown for 1280 x 1024 inside a 512 x 256 window.
  EXPECT_EQ(windowClientWidth, 512);
  EXPECT_TRUE(scripted.boxes.empty());
}

// How far the switch came decides what is undone. A refused mode leaves nothing to undo; a refused
// placing comes after the mode was accepted, so that mode is restored. Without framebuffer objects
// neither is tried, and the frames go straight to the window with no endFrame between them.
INSTANTIATE_TEST_SUITE_P(
    Shell, RefusedSwitch,
    testing::Values(
        RefusedSwitchCase{"DisplayMode", false, true, true,
                          "quorvindalex: full screen was refused; playing on in the window\n",
                          {"createWindow", "createContext", "startFrameOutput 512x256", "renderFrame",
                           "endFrame 512x256", "changeDisplayMode", "renderFrame", "endFrame 512x256",
                           "deleteContext", "destroyWindow"}},
        RefusedSwitchCase{"Placing", true, false, true,
                          "quorvindalex: full screen was refused; playing on in the window\n",
                          {"createWindow", "createContext", "startFrameOutput 512x256", "renderFrame",
                           "endFrame 512x256", "changeDisplayMode", "placeWindow 0,0 1280x1024",
                           "restoreDisplayMode", "renderFrame", "endFrame 512x256", "deleteContext",
                           "destroyWindow"}},
        RefusedSwitchCase{"NoFramebufferObjects", true, true, false,
                          "quorvindalex: this OpenGL driver has no framebuffer objects (OpenGL 3.0 or "
                          "GL_ARB_framebuffer_object), which full screen needs; playing on in the "
                          "window\n",
                          {"createWindow", "createContext", "startFrameOutput 512x256", "renderFrame",
                           "renderFrame", "deleteContext", "destroyWindow"}}),
    [](const testing::TestParamInfo<RefusedSwitchCase>& info) { return std::string(info.param.name); });

TEST_F(ShellTest, TheCommandLineSetsTheWindowItAsksFor) {
  const char* argv[] = {"quorvindalex", "--scale", "2"};
  play("down:27 empty");
  EXPECT_EQ(quorvindalexMain(3, argv), 0);
  EXPECT_EQ(scripted.creation.width, 1024);
  EXPECT_EQ(scripted.creation.height, 512);
  EXPECT_EQ(scripted.count("changeDisplayMode"), 0);

  const char* fullScreen[] = {"quorvindalex", "--fullscreen"};
  // A second run in the same test: the recorded calls are cleared so that the count of mode
  // changes starts from 0 again, and the shell is reset so that the scale of the first command
  // line does not carry over.
  scripted.calls.clear();
  resetShellState();
  resetFrameOutputStandIn();
  play("down:27 empty");
  EXPECT_EQ(quorvindalexMain(2, fullScreen), 0);
  EXPECT_EQ(scripted.count("changeDisplayMode"), 1);
  EXPECT_EQ(scripted.count("showCursor false"), 1);
  EXPECT_TRUE(fullScreenMode);
}

}  // namespace
