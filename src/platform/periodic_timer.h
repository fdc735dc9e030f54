// Periodic clocks: something that calls a tick function at a fixed period
// until the process ends.
//
// The system clock runs the ticks on a thread of its own, drift-free: tick n
// is due n periods after the start, however long earlier ticks took. Other
// programs (the capture tool, tests) drive the same tick function by hand.
#pragma once

#include <cstdint>

// The tick's arguments follow the classic multimedia-timer callback: timer
// identifier, message, user value and two reserved values.
using TickFunction = void (*)(unsigned timerId, unsigned message, std::uintptr_t user,
                              std::uintptr_t reserved1, std::uintptr_t reserved2);

class ClockSource {
 public:
  // Starts calling `tick` every `periodMs` milliseconds; returns the timer's
  // identifier, or 0 when it could not start. Never stopped.
  virtual unsigned startPeriodic(unsigned periodMs, unsigned resolutionMs, TickFunction tick,
                                 std::uintptr_t user) = 0;

 protected:
  ~ClockSource() = default;
};

ClockSource& systemClock();
