// The clock's pacing in simulated time: an audio device taking its chunks at
// its own rate, the clock's thread called when the pacer asks (or late), the
// time source without music. Nothing sleeps and nothing is timed.
#include "platform/tick_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSecond = 1000 * kMs;
constexpr std::int64_t kPeriod = 20 * kMs;
constexpr std::uint64_t kFramesPerTick = 882;
constexpr std::uint64_t kChunk = 1024;

// An audio device that takes a chunk of frames each time it has played the
// one before, at its own rate; a stall keeps it from taking the next chunk
// until the stall ends (the device runs dry meanwhile).
struct Device {
  double rate;              // frames per second, by the time source
  std::int64_t start;       // when it takes its first chunk
  std::int64_t stallFrom = -1;
  std::int64_t stallTo = -1;

  std::uint64_t taken = 0;  // chunks taken
  std::int64_t lastTake = 0;

  std::int64_t nextTake() const {
    if (taken == 0) return start;
    std::int64_t at = lastTake + std::int64_t(std::llround(double(kChunk) * kSecond / rate));
    if (at >= stallFrom && at < stallTo) at = stallTo;
    return at;
  }
  void take(std::int64_t now) {
    ++taken;
    lastTake = now;
  }
  // The frames played by `now`: the chunks before the latest, and the latest
  // as far as it has come.
  double played(std::int64_t now) const {
    if (taken == 0) return 0.0;
    const double intoLatest = std::min(double(kChunk), double(now - lastTake) * rate / kSecond);
    return double(kChunk) * double(taken - 1) + intoLatest;
  }
  MusicReading reading() const { return {taken > 0, kChunk * taken}; }
};

struct Drift {
  // How far the ticks were behind the music's tick count (the music's
  // position in whole ticks), and ahead of it, at most; the first 50 ms after
  // a stall of the clock's thread are its catch-up, counted apart.
  std::int64_t mostBehind = 0;
  std::int64_t mostAhead = 0;
  std::int64_t mostBehindCatchingUp = 0;
  // The same in fractions of a tick: how late a tick came after the music
  // reached it, at most one tick and the time it takes to see a chunk.
  double lateness = 0;
  std::uint64_t ticks = 0;
};

// Runs the pacer against the device until `end`, the clock's thread called
// at every wake the pacer asks for, except that a wake inside
// [threadStallFrom, threadStallTo) happens only at its end. After every call
// the ticks are compared with the music played.
Drift simulate(Device device, std::int64_t end, std::int64_t threadStallFrom = -1,
               std::int64_t threadStallTo = -1) {
  TickPacer pacer(kPeriod, kFramesPerTick, 44100);
  pacer.start(0);
  Drift drift;
  std::uint64_t last = 0;
  for (;;) {
    std::int64_t wake = pacer.nextWake();
    if (wake >= threadStallFrom && wake < threadStallTo) wake = threadStallTo;
    const std::int64_t take = device.nextTake();
    if (std::min(wake, take) > end) break;
    if (take <= wake) {
      device.take(take);
      continue;
    }
    const std::uint64_t ticks = pacer.advance(wake, device.reading());
    EXPECT_GE(ticks, last);
    last = ticks;
    if (device.taken > 0 && wake >= device.start + kSecond) {
      const double music = device.played(wake) / double(kFramesPerTick);
      // A hair's rounding of the estimate is no tick ahead.
      const std::int64_t musicTicks = std::int64_t(std::floor(music + 1e-3));
      const std::int64_t behind = musicTicks - std::int64_t(ticks);
      if (wake >= threadStallTo && wake < threadStallTo + 50 * kMs) {
        drift.mostBehindCatchingUp = std::max(drift.mostBehindCatchingUp, behind);
      } else {
        drift.mostBehind = std::max(drift.mostBehind, behind);
        drift.lateness = std::max(drift.lateness, music - double(ticks) - 1.0);
      }
      drift.mostAhead = std::max(drift.mostAhead, -behind);
    }
  }
  drift.ticks = last;
  return drift;
}

// Over 8 hours a device 100 ppm fast or slow, by the time source, runs
// 2.9 s ahead or behind it; the ticks follow the music, never more than one
// tick from it (ticks are whole, so up to one tick behind is the rule, and
// never ahead by more than the rounding of a chunk's estimate).
TEST(TickPacer, FollowsADeviceThatRunsFastOrSlowFor8Hours) {
  const std::int64_t hours8 = 8 * 3600 * kSecond;
  for (double ppm : {100.0, -100.0}) {
    SCOPED_TRACE(ppm);
    Device device{44100.0 * (1.0 + ppm * 1e-6), 30 * kMs};
    const Drift drift = simulate(device, hours8);
    const double byTime = double(hours8) / double(kPeriod);
    std::printf("device %+.0f ppm over 8 h: %llu ticks (time source: %.0f, %+.0f); ticks behind the "
                "music's at most %lld, ahead %lld; a tick at most %.3f ticks late\n",
                ppm, static_cast<unsigned long long>(drift.ticks), byTime, double(drift.ticks) - byTime,
                static_cast<long long>(drift.mostBehind), static_cast<long long>(drift.mostAhead),
                drift.lateness);
    EXPECT_NEAR(double(drift.ticks) - byTime, byTime * ppm * 1e-6, 2.0);
    EXPECT_LE(drift.mostBehind, 1);
    EXPECT_LE(drift.mostAhead, 0);
    EXPECT_LT(drift.lateness, 0.25);
  }
}

// Half a second without the clock's thread, or without the audio: the ticks
// catch up with the music (or wait for it) and keep no offset after.
TEST(TickPacer, CatchesUpAfterAHalfSecondStallOfEitherSide) {
  const std::int64_t end = 120 * kSecond;
  const std::int64_t stallFrom = 60 * kSecond + 7 * kMs;
  const std::int64_t stallTo = stallFrom + kSecond / 2;
  Device device{44100.0, 30 * kMs};

  const Drift thread = simulate(device, end, stallFrom, stallTo);
  Device stalledAudio = device;
  stalledAudio.stallFrom = stallFrom;
  stalledAudio.stallTo = stallTo;
  const Drift audio = simulate(stalledAudio, end);
  const Drift plain = simulate(device, end);
  std::printf("after a 0.5 s stall: thread %llu ticks, audio %llu, none %llu; ticks behind the music's "
              "at most %lld / %lld (%lld while catching up), ahead %lld / %lld\n",
              static_cast<unsigned long long>(thread.ticks), static_cast<unsigned long long>(audio.ticks),
              static_cast<unsigned long long>(plain.ticks), static_cast<long long>(thread.mostBehind),
              static_cast<long long>(audio.mostBehind), static_cast<long long>(thread.mostBehindCatchingUp),
              static_cast<long long>(thread.mostAhead), static_cast<long long>(audio.mostAhead));
  for (const Drift* drift : {&thread, &audio}) {
    EXPECT_LE(drift->mostBehind, 1);
    EXPECT_LE(drift->mostAhead, 0);
    EXPECT_LT(drift->lateness, 0.25);
  }
  // Caught up at once: at most the latest chunk short of the music.
  EXPECT_LE(thread.mostBehindCatchingUp, 2);
  // The thread's stall leaves the ticks where the music is; the audio's
  // holds them back as long as the music was held.
  EXPECT_NEAR(double(thread.ticks), double(plain.ticks), 1.0);
  EXPECT_NEAR(double(audio.ticks), double(plain.ticks) - 25.0, 2.0);
}

// Without music, tick n comes n periods after the start; a thread called
// late fires the missed ticks at once, unless it was more than 50 periods
// late: then they are skipped and the periods start again from then.
TEST(TickPacer, WithoutMusicTicksFollowTheTimeAndSkipAfterLongStalls) {
  TickPacer pacer(kPeriod, kFramesPerTick, 44100);
  const std::int64_t start = 5 * kMs;
  pacer.start(start);
  EXPECT_EQ(pacer.advance(start, {}), 0u);
  EXPECT_EQ(pacer.nextWake(), start + kPeriod);
  for (std::uint64_t n = 1; n <= 100; ++n) {
    const std::int64_t wake = pacer.nextWake();
    ASSERT_EQ(wake, start + std::int64_t(n) * kPeriod);
    ASSERT_EQ(pacer.advance(wake - 1, {}), n - 1);
    ASSERT_EQ(pacer.advance(wake, {}), n);
  }
  // 40 periods late: the 40 missed ticks at once, on the same schedule.
  std::int64_t now = start + 140 * kPeriod + 3 * kMs;
  EXPECT_EQ(pacer.advance(now, {}), 140u);
  EXPECT_EQ(pacer.nextWake(), start + 141 * kPeriod);
  // 60 periods late: one tick, and the next a period after the late call.
  now = start + 201 * kPeriod + 3 * kMs;
  EXPECT_EQ(pacer.advance(now, {}), 141u);
  EXPECT_EQ(pacer.nextWake(), now + kPeriod);
  EXPECT_EQ(pacer.advance(now + kPeriod, {}), 142u);
  EXPECT_FALSE(pacer.followingMusic());
}

// Music that starts after the clock: the ticks the time gave first wait
// for the music. Music that stands still for longer than the pacer allows
// hands the ticks back to the time; a module that never plays is no music.
TEST(TickPacer, HandsOverBetweenTimeAndMusicWithoutGoingBack) {
  TickPacer pacer(kPeriod, kFramesPerTick, 44100);
  pacer.start(0);
  EXPECT_EQ(pacer.advance(100 * kMs, {false, 0}), 5u);
  // The first chunk 100 ms in: its frames play from then, the ticks wait.
  EXPECT_EQ(pacer.advance(100 * kMs, {true, kChunk}), 5u);
  EXPECT_TRUE(pacer.followingMusic());
  std::uint64_t frames = kChunk;
  std::int64_t now = 100 * kMs;
  std::uint64_t ticks = 5;
  while (frames < 10 * kFramesPerTick) {
    now += 1 * kMs;
    if (now % (23 * kMs) == 0) frames += kChunk;
    const std::uint64_t next = pacer.advance(now, {true, frames});
    ASSERT_GE(next, ticks);
    ticks = next;
  }
  EXPECT_GE(ticks, 5u);
  EXPECT_LE(ticks, 10u);
  // The music stands still: after the pacer's allowance the time takes over.
  const std::uint64_t held = pacer.advance(now + TickPacer::kStaleMusicNs, {true, frames});
  EXPECT_TRUE(pacer.followingMusic());
  EXPECT_EQ(pacer.advance(now + TickPacer::kStaleMusicNs + 1, {true, frames}), held);
  EXPECT_FALSE(pacer.followingMusic());
  EXPECT_EQ(pacer.advance(now + TickPacer::kStaleMusicNs + 1 + 10 * kPeriod, {true, frames}), held + 10);
  // A module that never plays: ticks by the time alone.
  TickPacer silent(kPeriod, kFramesPerTick, 44100);
  silent.start(0);
  EXPECT_EQ(silent.advance(kSecond, {false, 0}), 50u);
  EXPECT_FALSE(silent.followingMusic());
}

}  // namespace
