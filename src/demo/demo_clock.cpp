#include "demo/demo_clock.h"

#include <algorithm>
#include <array>

#include "platform/tick_pacer.h"

DemoClock demoClock;

namespace {

std::atomic<void (*)()> clockWake{nullptr};
std::atomic<std::int64_t (*)()> clockTimeSource{nullptr};

// The strip's texture repeats every 280 units of scroll, 2800 ticks.
constexpr std::uint64_t kScrollPeriod = 2800;
constexpr float kScrollRepeat = 280.0f;

// One strip period of scroll values as the demo has always stepped them:
// each tick's value is float(double(previous) + 0.1). Within the period
// their rounding is the picture's own. The period then starts again at 0,
// which the strip shows as it shows 280: the sum would have reached
// 280.0079 at tick 2800, so the step into a new period is 0.0079 short of a
// tenth (3 millionths of the strip's texture, far below a pixel), and every
// period after repeats the first exactly.
const std::array<float, kScrollPeriod>& scrollTable() {
  static const std::array<float, kScrollPeriod> table = [] {
    std::array<float, kScrollPeriod> values{};
    float value = 0.0f;
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = value;
      value = float(double(value) + 0.1);
    }
    return values;
  }();
  return table;
}

std::int64_t timeNow() {
  auto source = clockTimeSource.load(std::memory_order_acquire);
  return source ? source() : steadyClockNs();
}

// The count and its moment change together, inside an odd sequence number
// (one writer: the clock's thread, or whoever ticks by hand).
void publishTick(std::uint64_t tick, std::int64_t moment) {
  const std::uint32_t sequence = demoClock.sequence.load(std::memory_order_relaxed);
  demoClock.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  demoClock.tickMoment.store(moment, std::memory_order_relaxed);
  demoClock.ticks.store(tick, std::memory_order_release);
  demoClock.sequence.store(sequence + 2, std::memory_order_release);
}

}  // namespace

std::uint64_t clockTicks() { return demoClock.ticks.load(std::memory_order_acquire); }

void setClockWake(void (*wake)()) { clockWake.store(wake, std::memory_order_release); }

void setClockTimeSource(std::int64_t (*nowNs)()) {
  clockTimeSource.store(nowNs, std::memory_order_release);
}

float sceneFrameAt(std::uint64_t tick, std::int32_t limit) {
  if (tick == 0) return 0.0f;
  if (limit < 1) return 1.0f;
  return float((tick - 1) % std::uint64_t(limit) + 1);
}

float scrollAt(std::uint64_t tick) { return scrollTable()[tick % kScrollPeriod]; }

float sceneFrameBetween(std::uint64_t tick, float fraction, std::int32_t limit,
                        const FrameBreaks& breaks) {
  const float frame = sceneFrameAt(tick, limit);
  const float next = sceneFrameAt(tick + 1, limit);
  if (next == frame + 1.0f) {
    const std::int32_t whole = std::int32_t(frame);
    const bool cut = std::binary_search(breaks.cuts, breaks.cuts + breaks.cutCount, whole);
    return cut ? frame : frame + fraction;
  }
  // The wrap from the last frame to frame 1 runs as from frame 0 to 1 when
  // the two poses are one, unless a cut begins at 0; at the tick itself the
  // frame is the last one, as whole ticks show it.
  if (breaks.seamlessWrap && limit >= 1 && frame == float(limit) && next == 1.0f &&
      fraction > 0.0f && !std::binary_search(breaks.cuts, breaks.cuts + breaks.cutCount, 0))
    return fraction;
  return frame;
}

float scrollBetween(std::uint64_t tick, float fraction) {
  const float scroll = scrollAt(tick);
  const float next = tick % kScrollPeriod == kScrollPeriod - 1 ? kScrollRepeat : scrollAt(tick + 1);
  return scroll + fraction * (next - scroll);
}

void advanceClock(std::uint64_t count) {
  if (count == 0) return;
  const std::uint64_t tick = demoClock.ticks.load(std::memory_order_relaxed) + count;
  const std::int32_t limit = demoClock.frameLimit.load(std::memory_order_relaxed);
  demoClock.currentFrame.store(sceneFrameAt(tick, limit), std::memory_order_relaxed);
  demoClock.scrollTime.store(scrollAt(tick), std::memory_order_relaxed);
  publishTick(tick, timeNow());
  if (auto wake = clockWake.load(std::memory_order_acquire)) wake();
}

void markClockStart() { publishTick(demoClock.ticks.load(std::memory_order_relaxed), timeNow()); }

void onClockTick(unsigned, unsigned, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  advanceClock(1);
}

ClockTime clockTime() {
  ClockTime time;
  std::int64_t moment = 0;
  for (;;) {
    const std::uint32_t before = demoClock.sequence.load(std::memory_order_acquire);
    time.ticks = demoClock.ticks.load(std::memory_order_relaxed);
    moment = demoClock.tickMoment.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (before % 2 == 0 && demoClock.sequence.load(std::memory_order_relaxed) == before) break;
  }
  const std::int64_t elapsed = timeNow() - moment;
  if (elapsed <= 0) return time;
  // Below 1 by a float's last step: the next tick's values come with it.
  constexpr float kLastBeforeOne = 1.0f - 1.0f / 16777216.0f;
  const double fraction = double(elapsed) / double(kTickNs);
  time.fraction = fraction < double(kLastBeforeOne) ? float(fraction) : kLastBeforeOne;
  return time;
}
