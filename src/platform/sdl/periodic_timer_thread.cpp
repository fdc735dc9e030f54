// The system clock on a std::thread: a TickPacer says when each tick is due
// (by the steady clock, or by the music it follows), the thread sleeps until
// then and fires the ticks that are due, so lateness never accumulates.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/periodic_timer.h"
#include "platform/tick_pacer.h"

namespace {

class ThreadClock final : public ClockSource {
 public:
  void followMusic(const MusicPosition* position) override { music.store(position); }

  unsigned startPeriodic(unsigned periodMs, unsigned /*resolutionMs*/, TickFunction tick,
                         std::uintptr_t user) override {
    if (!tick || periodMs == 0) return 0;
    unsigned id = ++startedTimers;
    const MusicPosition* followed = music.load();
    std::thread([=] {
      TickPacer pacer = TickPacer::forPeriodMs(periodMs);
      pacer.start(steadyClockNs());
      std::uint64_t fired = 0;
      for (;;) {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::nanoseconds(pacer.nextWake()))));
        const std::uint64_t due = pacer.advance(steadyClockNs(), readMusic(followed));
        publishPicture(pacer, followed);
        const std::string line = noticeLine(pacer);
        if (!line.empty()) consoleWriteError(line.data(), line.size());
        for (; fired < due; ++fired) tick(id, 0, user, 0, 0);
      }
    }).detach();
    return id;
  }

 private:
  unsigned startedTimers = 0;
  std::atomic<const MusicPosition*> music{nullptr};
};

}  // namespace

ClockSource& systemClock() {
  static ThreadClock clock;
  return clock;
}
