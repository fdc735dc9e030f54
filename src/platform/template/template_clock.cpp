// The system clock a backend defines (periodic_timer.h). As it stands it
// never starts, and the demo's picture stands still at its first frame.
#include "platform/periodic_timer.h"

namespace {

class TemplateClock final : public ClockSource {
 public:
  // Calls `tick` (with an identifier of this timer, 0 and `user`) every
  // `periodMs` on a thread of the backend's own, until the process ends,
  // and returns that identifier; 0 when it cannot start. A TickPacer
  // (tick_pacer.h) decides when each tick is due, by steadyClockNs() and,
  // while `music` plays, by readMusic(music): ask it at least every
  // nextWake() and fire as many ticks as advance() says are due. The tick
  // may share only std::atomic values with the main thread.
  unsigned startPeriodic(unsigned /*periodMs*/, unsigned /*resolutionMs*/, TickFunction /*tick*/,
                         std::uintptr_t /*user*/) override {
    return 0;
  }

  // Kept for startPeriodic: the position the ticks follow while it plays.
  void followMusic(const MusicPosition* position) override { music = position; }

 private:
  const MusicPosition* music = nullptr;
};

}  // namespace

ClockSource& systemClock() {
  static TemplateClock clock;
  return clock;
}
