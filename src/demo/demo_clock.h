// The demo's animation clock.
//
// A tick every 20 ms advances an integer tick count; everything the picture
// shows is a function of that count. The scene's animation frame runs from 1
// to the scene's last frame and wraps back to 1 (reaching the last frame does
// not wrap; the tick after it does), and the greetings strip's scroll value
// grows by a tenth per tick and repeats every 2800 ticks (56 s: the strip's
// texture repeats every 280 units). Computed from the count instead of summed
// tick by tick, both stay exact however long the demo runs: a float sum of
// tenths would lose its steps after hours and stop after days.
//
// For frames drawn between ticks the clock also gives its exact time: the
// tick count and the fraction of the current tick, measured on the clock's
// time source from the moment the tick came.
//
// The clock thread and the main thread share only atomic values; each is read
// and written whole, and the tick count with its moment is published as one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The clock's period: a tick every 20 ms, 50 ticks a second.
constexpr unsigned kTickMs = 20;
constexpr std::int64_t kTickNs = std::int64_t{kTickMs} * 1000000;
constexpr int kTicksPerSecond = 1000 / kTickMs;

struct DemoClock {
  // The values of the latest tick, for frames drawn at whole ticks.
  std::atomic<float> currentFrame{0.0f};
  // How far the scene's frame moves per tick. The frame is computed from
  // the tick count (sceneFrameAt), which moves it by exactly this, so
  // nothing reads the field: it states the step, it does not set it.
  const float frameStep = 1.0f;
  std::atomic<std::int32_t> frameLimit{0};
  std::atomic<float> scrollTime{0.0f};
  std::atomic<std::uint64_t> ticks{0};  // ticks since the clock started
  // When the latest tick came, on the clock's time source (nanoseconds), and
  // a sequence number that is odd while the count and its moment change.
  std::atomic<std::int64_t> tickMoment{0};
  std::atomic<std::uint32_t> sequence{0};
};

extern DemoClock demoClock;

// Ticks since the clock started: a frame drawn at one count shows what any
// other frame drawn at the same count shows.
std::uint64_t clockTicks();
// `wake` (null: none) is called on the clock's thread after every change of
// the tick count, so a main loop waiting for the next picture can be woken.
void setClockWake(void (*wake)());

// The tick; all five arguments (a timer callback's) are ignored.
void onClockTick(unsigned timerId, unsigned message, std::uintptr_t user, std::uintptr_t reserved1,
                 std::uintptr_t reserved2);
// `count` ticks at once (0: none), as that many onClockTick calls would leave
// the clock, with one wake: a capture that starts a day in skips there so.
void advanceClock(std::uint64_t count);

// Seconds as the command lines take them, "S", "S.F" or "S.FF", from 0 to
// `mostSeconds`, that make a whole number of ticks (7.68, not 7.69): the
// ticks in *ticks. False, *ticks untouched, for any other text. Inline, so
// that reading a command line needs none of the clock's code.
inline bool ticksOfSeconds(const char* text, long long mostSeconds, long long* ticks) {
  if (!text || *text < '0' || *text > '9') return false;
  long long seconds = 0;
  const char* c = text;
  for (; *c >= '0' && *c <= '9'; ++c) {
    seconds = seconds * 10 + (*c - '0');
    if (seconds > mostSeconds) return false;
  }
  long long hundredths = 0;
  if (*c == '.') {
    ++c;
    int digits = 0;
    for (; *c >= '0' && *c <= '9' && digits < 2; ++c, ++digits)
      hundredths = hundredths * 10 + (*c - '0');
    if (digits == 0) return false;
    if (digits == 1) hundredths *= 10;
  }
  constexpr long long kHundredthsPerTick = kTickMs / 10;
  if (*c != '\0' || hundredths % kHundredthsPerTick != 0) return false;
  if (seconds == mostSeconds && hundredths > 0) return false;
  *ticks = seconds * kTicksPerSecond + hundredths / kHundredthsPerTick;
  return true;
}

// The current tick's moment is now: called as the clock starts.
void markClockStart();

// The clock's time source in nanoseconds (null: the steady clock), for the
// moments of ticks and the fraction of the current tick.
void setClockTimeSource(std::int64_t (*nowNs)());

// The tick count and how far the current tick has come, in [0, 1): never as
// far as the next tick, which only the tick itself begins.
struct ClockTime {
  std::uint64_t ticks = 0;
  float fraction = 0.0f;
};
ClockTime clockTime();

// The values at a tick count: the scene's animation frame for a last frame
// `limit` (0 at tick 0, then ((n - 1) mod limit) + 1; 1 from tick 1 on for a
// limit below 1) and the strip's scroll value.
float sceneFrameAt(std::uint64_t tick, std::int32_t limit);
float scrollAt(std::uint64_t tick);
// Where the scene's frames must not be run through: its cuts (a cut from
// frame c to c + 1 for each c listed, in order), and whether its loop runs
// on from its last frame into frame 1 as from frame 0 (seamless) or cuts
// there too.
struct FrameBreaks {
  const std::int32_t* cuts = nullptr;
  std::size_t cutCount = 0;
  bool seamlessWrap = false;
};

// The values a fraction into the tick after `tick`: on the way to the next
// tick's values, exactly the tick's values at fraction 0. The frame holds
// for that tick, so that a frame between ticks never shows a pose the whole
// ticks would not pass through, where the next frame is no step up (the
// scene stands, or wraps to frame 1 at a seam that is not seamless) and
// where a cut lies between the two; across a seamless wrap it runs on from
// frame 0, the pose the last frame shares. The scroll runs on to 280, where
// the strip looks as at 0.
float sceneFrameBetween(std::uint64_t tick, float fraction, std::int32_t limit,
                        const FrameBreaks& breaks = FrameBreaks());
float scrollBetween(std::uint64_t tick, float fraction);
