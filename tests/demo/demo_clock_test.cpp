#include "demo/demo_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/periodic_timer.h"

namespace {

constexpr std::uint64_t kTicksPerSecond = 50;
constexpr std::uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
// A scene's last frame for these tests; any will do (the demo takes its own
// from the scene, tests/content checks it against the music).
constexpr std::int32_t kLimit = 1536;

// The clock as it used to be, summed tick by tick in floats: the frame
// steps by one and wraps past the limit (compared as floats) to 1, the
// scroll adds a tenth through a double.
struct SummedClock {
  std::int32_t limit;
  float frame = 0.0f;
  float scroll = 0.0f;
  void tick() {
    float next = frame + 1.0f;
    if (next > float(limit)) next = 1.0f;
    frame = next;
    scroll = float(double(scroll) + 0.1);
  }
};

void resetClock(std::int32_t limit) {
  demoClock.currentFrame = 0.0f;
  demoClock.scrollTime = 0.0f;
  demoClock.ticks = 0;
  demoClock.frameLimit = limit;
}

// Within the strip's first period the clock's values are exactly the summed
// ones, tick by tick, for every kind of limit.
TEST(DemoClock, TicksGiveTheSummedClocksValuesForTheFirst56Seconds) {
  for (std::int32_t limit : {0, -5, 1, 3, 5, kLimit}) {
    SCOPED_TRACE(limit);
    resetClock(limit);
    SummedClock summed{limit};
    EXPECT_EQ(sceneFrameAt(0, limit), 0.0f);
    for (std::uint64_t n = 1; n < 2800; ++n) {
      onClockTick(0, 0, 0, 0, 0);
      summed.tick();
      ASSERT_EQ(demoClock.currentFrame, summed.frame) << n;
      ASSERT_EQ(demoClock.scrollTime, summed.scroll) << n;
      ASSERT_EQ(sceneFrameAt(n, limit), summed.frame) << n;
      ASSERT_EQ(clockTicks(), n);
    }
  }
  // The limit itself is shown, and wraps on the tick after it.
  EXPECT_EQ(sceneFrameAt(kLimit, kLimit), float(kLimit));
  EXPECT_EQ(sceneFrameAt(kLimit + 1, kLimit), 1.0f);
}

// The strip repeats every 280 units of scroll, 2800 ticks; from then on the
// scroll repeats the first period's values, where the sum drifts away.
TEST(DemoClock, TheScrollRepeatsEvery2800Ticks) {
  SummedClock summed{kLimit};
  for (int n = 0; n < 2800; ++n) summed.tick();
  // The sum at the period's end: 280 and its float rounding, which the
  // period starting again at 0 leaves out.
  std::printf("summed scroll at tick 2800: %.9g (280 %+.3g)\n", summed.scroll,
              double(summed.scroll) - 280.0);
  EXPECT_NEAR(summed.scroll, 280.0f, 0.01f);
  EXPECT_EQ(scrollAt(2800), 0.0f);
  for (std::uint64_t n : {0ull, 1ull, 1399ull, 2799ull}) {
    for (std::uint64_t period : {1ull, 7ull, 1000000ull}) {
      ASSERT_EQ(scrollAt(n + 2800 * period), scrollAt(n)) << n << " + 2800 x " << period;
    }
  }
}

// Exact after a year: at each time the frame and the strip's place are those
// of the time modulo their loops, and the strip still moves a tenth per tick
// where the summed clock slowed and stopped.
TEST(DemoClock, FrameAndScrollAreExactAfterAYear) {
  struct Case {
    const char* name;
    std::uint64_t tick;
  } cases[] = {
      {"1 h", 3600 * kTicksPerSecond},
      {"4.18 days (the sum's last step)", 18073721},
      {"30 days", 30 * kTicksPerDay},
      {"365 days", 365 * kTicksPerDay},
  };
  const float stepAtSecondOne = scrollAt(kTicksPerSecond + 1) - scrollAt(kTicksPerSecond);
  EXPECT_NEAR(stepAtSecondOne, 0.1f, 1e-6f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetClock(kLimit);
    advanceClock(c.tick);
    const std::uint64_t n = c.tick;
    EXPECT_EQ(clockTicks(), n);
    EXPECT_EQ(demoClock.currentFrame, float((n - 1) % kLimit + 1));
    // The strip's place: a tenth per tick within the period, to the summed
    // rounding of the first period (under 0.008).
    EXPECT_NEAR(demoClock.scrollTime, 0.1 * double(n % 2800), 0.008);
    EXPECT_EQ(demoClock.scrollTime, scrollAt(n % 2800));
    // The next tick steps the strip as a tick in the first period at the
    // same place does.
    const float step = scrollAt(n + 1) - scrollAt(n);
    EXPECT_EQ(step, scrollAt(n % 2800 + 1) - scrollAt(n % 2800));
    EXPECT_NEAR(step, stepAtSecondOne, 3e-5f);
    onClockTick(0, 0, 0, 0, 0);
    EXPECT_EQ(demoClock.scrollTime, scrollAt(n + 1));
    EXPECT_EQ(demoClock.currentFrame, float(n % kLimit + 1));
    std::printf("%s: tick %llu, frame %.0f, scroll %.6f, step %.6f (at second 1: %.6f)\n", c.name,
                static_cast<unsigned long long>(n), double(sceneFrameAt(n, kLimit)), double(scrollAt(n)),
                double(step), double(stepAtSecondOne));
  }
  // What the summed clock did by then: slower after an hour, stopped after
  // 4.18 days.
  SummedClock summed{kLimit};
  float before = 0.0f;
  for (std::uint64_t n = 0; n < 18073721; ++n) {
    if (n == 3600 * kTicksPerSecond) before = summed.scroll;
    summed.tick();
  }
  const float hourStep = float(double(before) + 0.1) - before;
  std::printf("summed: step after 1 h %.6f, scroll at tick 18073721 %.1f, next step %.1f\n",
              double(hourStep), double(summed.scroll), double(float(double(summed.scroll) + 0.1) - summed.scroll));
  EXPECT_LT(hourStep, 0.0999f);
  EXPECT_EQ(float(double(summed.scroll) + 0.1), summed.scroll);
}

std::atomic<int> wakes{0};
void countWake() { ++wakes; }

TEST(DemoClock, AdvancingManyTicksLeavesWhatAsManyTicksWouldWithOneWake) {
  resetClock(kLimit);
  for (int n = 0; n < 4000; ++n) onClockTick(0, 0, 0, 0, 0);
  const float frame = demoClock.currentFrame;
  const float scroll = demoClock.scrollTime;
  resetClock(kLimit);
  wakes = 0;
  setClockWake(countWake);
  advanceClock(0);
  EXPECT_EQ(wakes.load(), 0);
  advanceClock(3999);
  advanceClock(1);
  setClockWake(nullptr);
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_EQ(clockTicks(), 4000u);
  EXPECT_EQ(demoClock.currentFrame, frame);
  EXPECT_EQ(demoClock.scrollTime, scroll);
}

// Between ticks: the tick's own values at fraction 0, then on towards the
// next tick's; where the scene wraps (or stands) its frame holds, and the
// scroll runs on to 280 at the strip's period end.
TEST(DemoClock, ValuesBetweenTicksRunFromOneTicksValuesTowardsTheNext) {
  const float almostOne = 1.0f - 1.0f / 16777216.0f;
  for (std::int32_t limit : {0, 1, 5, kLimit}) {
    for (std::uint64_t n : std::vector<std::uint64_t>{0, 1, 4, 5, std::uint64_t(kLimit - 1), std::uint64_t(kLimit),
                                                      2799, 2800, 1576800000}) {
      SCOPED_TRACE(std::to_string(limit) + " at " + std::to_string(n));
      const float frame = sceneFrameAt(n, limit);
      const float next = sceneFrameAt(n + 1, limit);
      EXPECT_EQ(sceneFrameBetween(n, 0.0f, limit), frame);
      EXPECT_EQ(scrollBetween(n, 0.0f), scrollAt(n));
      const float half = sceneFrameBetween(n, 0.5f, limit);
      const float late = sceneFrameBetween(n, almostOne, limit);
      if (next == frame + 1.0f) {
        EXPECT_EQ(half, frame + 0.5f);
        EXPECT_LE(late, next);
      } else {
        EXPECT_EQ(half, frame);  // a wrap, or a scene that stands still
        EXPECT_EQ(late, frame);
      }
      const float nextScroll = n % 2800 == 2799 ? 280.0f : scrollAt(n + 1);
      EXPECT_NEAR(scrollBetween(n, 0.5f), (scrollAt(n) + nextScroll) / 2, 1e-4f);
      EXPECT_LE(scrollBetween(n, almostOne), nextScroll);
      EXPECT_GT(scrollBetween(n, 0.5f), scrollAt(n));
    }
  }
}

// Between the two keys of a cut the frame holds the shot before it; across
// a seamless wrap it runs on from frame 0 (the pose the last frame shares),
// across one that is not, or one with a cut at 0, it holds as before.
TEST(DemoClock, FramesBetweenTicksHoldAtCutsAndRunOnAcrossASeamlessWrap) {
  const std::int32_t limit = 500;
  const std::int32_t cuts[] = {99, 250};
  const std::int32_t cutAtZero[] = {0, 99};
  struct Case {
    const char* name;
    FrameBreaks breaks;
    std::uint64_t tick;
    float fraction, frame;
  };
  const Case cases[] = {
      {"before a cut", {cuts, 2, false}, 98, 0.5f, 98.5f},
      {"within a cut", {cuts, 2, false}, 99, 0.5f, 99.0f},
      {"within a cut, late", {cuts, 2, false}, 99, 0.99f, 99.0f},
      {"at the cut's second key", {cuts, 2, false}, 100, 0.0f, 100.0f},
      {"after a cut", {cuts, 2, false}, 100, 0.25f, 100.25f},
      {"the second cut", {cuts, 2, false}, 250, 0.75f, 250.0f},
      {"a cut in a later loop", {cuts, 2, false}, 99 + 500 * 7, 0.5f, 99.0f},
      {"a seamless wrap", {cuts, 2, true}, 500, 0.25f, 0.25f},
      {"a seamless wrap, a loop later", {cuts, 2, true}, 1000, 0.75f, 0.75f},
      {"a wrap that is not seamless", {cuts, 2, false}, 500, 0.25f, 500.0f},
      {"a seamless wrap into a cut at 0", {cutAtZero, 2, true}, 500, 0.25f, 500.0f},
      {"no breaks", {}, 99, 0.5f, 99.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sceneFrameBetween(c.tick, c.fraction, limit, c.breaks), c.frame);
    // At whole ticks, whatever the breaks, the tick's own frame.
    EXPECT_EQ(sceneFrameBetween(c.tick, 0.0f, limit, c.breaks), sceneFrameAt(c.tick, limit));
  }
}

std::int64_t fakeNow = 0;
std::int64_t fakeTime() { return fakeNow; }

TEST(DemoClock, TheExactTimeIsTheTickAndHowFarTheTimeSourceHasComeIntoIt) {
  resetClock(kLimit);
  setClockTimeSource(fakeTime);
  fakeNow = 1000;
  markClockStart();
  ClockTime t = clockTime();
  EXPECT_EQ(t.ticks, 0u);
  EXPECT_EQ(t.fraction, 0.0f);
  fakeNow = 1000 + 5000000;  // a quarter of 20 ms
  EXPECT_EQ(clockTime().fraction, 0.25f);
  // A late tick: the fraction stops short of 1 until it comes.
  fakeNow = 1000 + 45000000;
  t = clockTime();
  EXPECT_EQ(t.ticks, 0u);
  EXPECT_LT(t.fraction, 1.0f);
  EXPECT_GT(t.fraction, 0.9999f);
  onClockTick(0, 0, 0, 0, 0);
  EXPECT_EQ(clockTime().ticks, 1u);
  EXPECT_EQ(clockTime().fraction, 0.0f);
  fakeNow += 15000000;
  EXPECT_EQ(clockTime().fraction, 0.75f);
  // A time source behind the tick's moment counts as the tick itself.
  fakeNow -= 30000000;
  EXPECT_EQ(clockTime().fraction, 0.0f);
  setClockTimeSource(nullptr);
}

std::atomic<int> ticksSeen{0};
void countTick(unsigned, unsigned, std::uintptr_t, std::uintptr_t, std::uintptr_t) { ++ticksSeen; }

// The system clock really ticks on its own thread. How often is a matter for
// benchmarks; here only that it runs and keeps running.
TEST(SystemClock, TicksOnItsOwnThreadUntilTheProcessEnds) {
  EXPECT_EQ(systemClock().startPeriodic(0, 10, countTick, 0), 0u);
  EXPECT_EQ(systemClock().startPeriodic(20, 10, nullptr, 0), 0u);
  unsigned id = systemClock().startPeriodic(5, 1, countTick, 0);
  EXPECT_NE(id, 0u);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ticksSeen < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int seen = ticksSeen;
  EXPECT_GE(seen, 3);
  while (ticksSeen == seen && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(ticksSeen.load(), seen);
}

}  // namespace
