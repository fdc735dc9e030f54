#include "demo/demo_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/periodic_timer.h"

namespace {

void resetClock(std::int32_t limit) {
  demoClock.currentFrame = 0.0f;
  demoClock.scrollTime = 0.0f;
  demoClock.frameLimit = limit;
}

std::vector<float> framesAfterTicks(std::int32_t limit, int ticks) {
  resetClock(limit);
  std::vector<float> frames;
  for (int i = 0; i < ticks; ++i) {
    onClockTick(0, 0, 0, 0, 0);
    frames.push_back(demoClock.currentFrame);
  }
  return frames;
}

TEST(DemoClock, FramesRunFromOneToTheLimitThenWrapToOne) {
  struct Case {
    std::int32_t limit;
    std::vector<float> expected;
  } cases[] = {
      {0, {1, 1, 1, 1}},
      {-5, {1, 1, 1}},
      {1, {1, 1, 1}},
      {3, {1, 2, 3, 1, 2, 3, 1}},
      {5, {1, 2, 3, 4, 5, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(framesAfterTicks(c.limit, int(c.expected.size())), c.expected) << c.limit;
}

TEST(DemoClock, TheLimitItselfIsReachedButNeverPassed) {
  resetClock(1536);
  float highest = 0;
  for (int i = 0; i < 3 * 1536; ++i) {
    onClockTick(0, 0, 0, 0, 0);
    float f = demoClock.currentFrame;
    highest = std::max(highest, f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 1536.0f);
  }
  EXPECT_EQ(highest, 1536.0f);
  // A frame sitting exactly on the limit wraps on the next tick only.
  demoClock.currentFrame = 1535.0f;
  onClockTick(0, 0, 0, 0, 0);
  EXPECT_EQ(demoClock.currentFrame, 1536.0f);
  onClockTick(0, 0, 0, 0, 0);
  EXPECT_EQ(demoClock.currentFrame, 1.0f);
}

TEST(DemoClock, ScrollTimeGrowsByATenthPerTick) {
  resetClock(10);
  for (int i = 0; i < 50; ++i) onClockTick(0, 0, 0, 0, 0);
  EXPECT_NEAR(demoClock.scrollTime, 5.0f, 1e-4f);
  // Each step is float(double(previous) + 0.1).
  float expected = 0.0f;
  resetClock(10);
  for (int i = 0; i < 1000; ++i) {
    onClockTick(0, 0, 0, 0, 0);
    expected = float(double(expected) + 0.1);
  }
  EXPECT_EQ(demoClock.scrollTime, expected);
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
