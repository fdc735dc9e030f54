#include "demo/demo_clock.h"

DemoClock demoClock;

namespace {
std::atomic<void (*)()> clockWake{nullptr};
}

std::uint64_t clockTicks() { return demoClock.ticks.load(std::memory_order_acquire); }

void setClockWake(void (*wake)()) { clockWake.store(wake, std::memory_order_release); }

void onClockTick(unsigned, unsigned, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  float next = demoClock.currentFrame.load(std::memory_order_relaxed) + demoClock.frameStep;
  // Compared as floating point: reaching the limit exactly does not wrap.
  if (next > float(demoClock.frameLimit.load(std::memory_order_relaxed))) next = 1.0f;
  demoClock.currentFrame.store(next, std::memory_order_relaxed);
  float scroll = demoClock.scrollTime.load(std::memory_order_relaxed);
  demoClock.scrollTime.store(float(double(scroll) + 0.1), std::memory_order_relaxed);
  demoClock.ticks.fetch_add(1, std::memory_order_release);
  if (auto wake = clockWake.load(std::memory_order_acquire)) wake();
}
