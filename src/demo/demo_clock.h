// The demo's animation clock.
//
// A periodic tick (every 20 ms) advances the scene's animation frame by one,
// wrapping past the scene's last frame back to frame 1, and grows the
// greetings strip's scroll value by 0.1. The clock thread and the main thread
// share only these atomic values; each is read and written whole.
#pragma once

#include <atomic>
#include <cstdint>

struct DemoClock {
  std::atomic<float> currentFrame{0.0f};
  const float frameStep = 1.0f;
  std::atomic<std::int32_t> frameLimit{0};
  std::atomic<float> scrollTime{0.0f};
  std::atomic<std::uint64_t> ticks{0};  // ticks since the clock started
};

extern DemoClock demoClock;

// Ticks since the clock started: a frame drawn at one count shows what any
// other frame drawn at the same count shows.
std::uint64_t clockTicks();
// `wake` (null: none) is called on the clock's thread after every tick, so
// a main loop waiting for the next picture can be woken.
void setClockWake(void (*wake)());

// The tick; all five arguments (a timer callback's) are ignored.
void onClockTick(unsigned timerId, unsigned message, std::uintptr_t user, std::uintptr_t reserved1,
                 std::uintptr_t reserved2);
