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
};

extern DemoClock demoClock;

// The tick; all five arguments (a timer callback's) are ignored.
void onClockTick(unsigned timerId, unsigned message, std::uintptr_t user, std::uintptr_t reserved1,
                 std::uintptr_t reserved2);
