// The system clock on a std::thread: sleeps until each tick's due time, which
// advances by exactly one period per tick, so lateness never accumulates.
#include <chrono>
#include <thread>

#include "platform/periodic_timer.h"

namespace {

class ThreadClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned periodMs, unsigned /*resolutionMs*/, TickFunction tick,
                         std::uintptr_t user) override {
    if (!tick || periodMs == 0) return 0;
    unsigned id = ++startedTimers;
    std::thread([=] {
      using Clock = std::chrono::steady_clock;
      const auto period = std::chrono::milliseconds(periodMs);
      auto due = Clock::now() + period;
      for (;;) {
        std::this_thread::sleep_until(due);
        tick(id, 0, user, 0, 0);
        due += period;
        // After a long stall (a suspended machine), skip the missed ticks
        // instead of firing them all at once.
        auto now = Clock::now();
        if (now - due > 50 * period) due = now + period;
      }
    }).detach();
    return id;
  }

 private:
  unsigned startedTimers = 0;
};

}  // namespace

ClockSource& systemClock() {
  static ThreadClock clock;
  return clock;
}
