// The system clock on the Windows multimedia timer: timeSetEvent with
// TIME_PERIODIC calls back every millisecond on the timer's own thread, on a
// schedule the system keeps free of drift. Each call asks a TickPacer which
// ticks are due (by the steady clock, or by the music it follows) and fires
// them, so a tick is at most a millisecond late and lateness never
// accumulates.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/periodic_timer.h"
#include "platform/tick_pacer.h"

namespace {

// How often the timer looks at the time and the music.
constexpr UINT kPollMs = 1;

// What one running timer calls; handed to the system as the user value. It
// lives as long as the timer, that is until the process ends. Only the
// timer's thread uses it once the timer runs.
struct TimerTarget {
  TimerTarget(unsigned periodMs, TickFunction function, std::uintptr_t value,
              const MusicPosition* followed)
      : pacer(TickPacer::forPeriodMs(periodMs)),
        tick(function),
        user(value),
        music(followed) {}

  TickPacer pacer;
  TickFunction tick;
  std::uintptr_t user;
  const MusicPosition* music;
  std::uint64_t fired = 0;
};

void CALLBACK onTimer(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                      DWORD_PTR reserved2) {
  TimerTarget* target = reinterpret_cast<TimerTarget*>(user);
  const std::uint64_t due = target->pacer.advance(steadyClockNs(), readMusic(target->music));
  publishPicture(target->pacer, target->music);
  const std::string line = noticeLine(target->pacer);
  if (!line.empty()) consoleWriteError(line.data(), line.size());
  for (; target->fired < due; ++target->fired)
    target->tick(timerId, message, target->user, reserved1, reserved2);
}

class MultimediaClock final : public ClockSource {
 public:
  void followMusic(const MusicPosition* position) override { music.store(position); }

  unsigned startPeriodic(unsigned periodMs, unsigned /*resolutionMs*/, TickFunction tick,
                         std::uintptr_t user) override {
    if (!tick || periodMs == 0) return 0;
    TimerTarget* target = new (std::nothrow) TimerTarget(periodMs, tick, user, music.load());
    if (!target) return 0;
    target->pacer.start(steadyClockNs());
    const MMRESULT id =
        timeSetEvent(kPollMs, kPollMs, &onTimer, reinterpret_cast<DWORD_PTR>(target),
                     TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    if (id == 0) {
      delete target;
      return 0;
    }
    return id;
  }

 private:
  std::atomic<const MusicPosition*> music{nullptr};
};

}  // namespace

ClockSource& systemClock() {
  static MultimediaClock clock;
  return clock;
}
