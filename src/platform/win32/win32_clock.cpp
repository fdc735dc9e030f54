// The system clock on the Windows multimedia timer: timeSetEvent with
// TIME_PERIODIC calls back on the timer's own thread, on a schedule the
// system keeps free of drift.
#include <windows.h>
#include <mmsystem.h>

#include <new>

#include "platform/periodic_timer.h"

namespace {

// What one running timer calls; handed to the system as the user value. It
// lives as long as the timer, that is until the process ends.
struct TimerTarget {
  TickFunction tick;
  std::uintptr_t user;
};

void CALLBACK onTimer(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                      DWORD_PTR reserved2) {
  const TimerTarget* target = reinterpret_cast<const TimerTarget*>(user);
  target->tick(timerId, message, target->user, reserved1, reserved2);
}

class MultimediaClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned periodMs, unsigned resolutionMs, TickFunction tick,
                         std::uintptr_t user) override {
    if (!tick || periodMs == 0) return 0;
    TimerTarget* target = new (std::nothrow) TimerTarget{tick, user};
    if (!target) return 0;
    const MMRESULT id = timeSetEvent(periodMs, resolutionMs, &onTimer,
                                     reinterpret_cast<DWORD_PTR>(target),
                                     TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    if (id == 0) {
      delete target;
      return 0;
    }
    return id;
  }
};

}  // namespace

ClockSource& systemClock() {
  static MultimediaClock clock;
  return clock;
}
