// Periodic clocks: something that calls a tick function at a fixed period
// until the process ends.
//
// The system clock runs the ticks on a thread of its own, drift-free: tick n
// is due n periods after the start, however long earlier ticks took; while
// the music it follows plays, the ticks keep in step with the music instead.
// Other programs (the capture tool, tests) drive the same tick function by
// hand.
#pragma once

#include <cstdint>

struct MusicPosition;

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
  // Before startPeriodic: while `music` (null: none) plays, its position
  // paces the ticks instead of the time (platform/tick_pacer.h). A clock
  // ticked by hand ignores it.
  virtual void followMusic(const MusicPosition* music) { (void)music; }

 protected:
  ~ClockSource() = default;
};

ClockSource& systemClock();
