// The clock's pacing in simulated time: an audio device taking its chunks at
// its own rate, the clock's thread called when the pacer asks (or late), the
// time source without music. Nothing sleeps and nothing is timed.
#include "platform/tick_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSecond = 1000 * kMs;
constexpr std::int64_t kPeriod = 20 * kMs;
constexpr std::uint64_t kFramesPerTick = 882;
constexpr std::uint64_t kChunk = 1024;

// An audio device that takes a chunk of frames each time it has played the
// one before, at its own rate; a stall keeps it from taking the next chunk
// until the stall ends (the device runs dry meanwhile). It may change its rate
// at some moment, count anew from 0 at another, and be lost for a while (its
// output then says nothing plays, and no chunk is taken).
struct Device {
  double rate;              // frames per second, by the time source
  std::int64_t start;       // when it takes its first chunk
  std::int64_t stallFrom = -1;
  std::int64_t stallTo = -1;
  double rateLater = 0;     // the rate from rateChangeAt on, when set
  std::int64_t rateChangeAt = -1;
  std::int64_t resetAt = -1;  // the first chunk from then on counts from 0
  std::int64_t lostFrom = -1;
  std::int64_t lostTo = -1;

  std::uint64_t taken = 0;  // chunks taken
  std::uint64_t counted = 0;  // chunks its count holds
  std::int64_t lastTake = 0;
  bool reset = false;

  double rateAt(std::int64_t t) const { return rateChangeAt >= 0 && t >= rateChangeAt ? rateLater : rate; }
  std::int64_t nextTake() const {
    if (taken == 0) return start;
    std::int64_t at = lastTake + std::int64_t(std::llround(double(kChunk) * kSecond / rateAt(lastTake)));
    if (at >= stallFrom && at < stallTo) at = stallTo;
    if (at >= lostFrom && at < lostTo) at = lostTo;
    return at;
  }
  void take(std::int64_t now) {
    if (resetAt >= 0 && now >= resetAt && !reset) {
      reset = true;
      counted = 0;
    }
    ++taken;
    ++counted;
    lastTake = now;
  }
  // The frames played by `now`: the chunks before the latest, and the latest
  // as far as it has come.
  double played(std::int64_t now) const {
    if (taken == 0) return 0.0;
    const double intoLatest = std::min(double(kChunk), double(now - lastTake) * rateAt(lastTake) / kSecond);
    return double(kChunk) * double(taken - 1) + intoLatest;
  }
  MusicReading reading(std::int64_t now) const {
    const bool lost = now >= lostFrom && now < lostTo;
    return {taken > 0 && !lost, kChunk * counted};
  }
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
// [threadStallFrom, threadStallTo) happens only at its end. `look` sees every
// call: its moment, the ticks due and the pacer. The ticks never go down.
template <typename Look>
void drive(Device& device, std::int64_t end, std::int64_t threadStallFrom, std::int64_t threadStallTo,
           Look look) {
  TickPacer pacer(kPeriod, kFramesPerTick, 44100);
  pacer.start(0);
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
    const std::uint64_t ticks = pacer.advance(wake, device.reading(wake));
    EXPECT_GE(ticks, last) << "at " << wake;
    last = ticks;
    look(wake, ticks, pacer);
  }
}

// drive, the ticks compared with the music played after every call.
Drift simulate(Device device, std::int64_t end, std::int64_t threadStallFrom = -1,
               std::int64_t threadStallTo = -1) {
  Drift drift;
  auto look = [&](std::int64_t wake, std::uint64_t ticks, const TickPacer&) {
    drift.ticks = ticks;
    if (device.taken == 0 || wake < device.start + kSecond) return;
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
  };
  drive(device, end, threadStallFrom, threadStallTo, look);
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

// --- Stalls, lost devices and devices that do not keep time ----------------

// What the picture did: the ticks after every call of the clock's thread,
// and what the pacer said.
struct Timeline {
  std::vector<std::pair<std::int64_t, std::uint64_t>> ticks;
  std::vector<std::pair<std::int64_t, TickPacer::Notice>> notices;
  std::vector<double> rates;  // measuredRate at each notice

  std::uint64_t at(std::int64_t t) const {
    std::uint64_t n = 0;
    for (const auto& point : ticks) {
      if (point.first > t) break;
      n = point.second;
    }
    return n;
  }
  // The picture's freezes between `from` and `to`: how long the ticks stood
  // still each time they did for longer than `least`.
  std::vector<std::int64_t> freezes(std::int64_t from, std::int64_t to, std::int64_t least) const {
    std::vector<std::int64_t> found;
    std::int64_t since = from;
    std::uint64_t last = at(from);
    for (const auto& point : ticks) {
      if (point.first <= from) continue;
      if (point.first > to) break;
      if (point.second != last) {
        if (point.first - since > least) found.push_back(point.first - since);
        since = point.first;
        last = point.second;
      }
    }
    if (to - since > least) found.push_back(to - since);
    return found;
  }
  double perSecond(std::int64_t from, std::int64_t to) const {
    return double(at(to) - at(from)) * kSecond / double(to - from);
  }
};

// drive, the ticks and the notices recorded.
Timeline run(Device device, std::int64_t end, std::int64_t threadStallFrom = -1,
             std::int64_t threadStallTo = -1) {
  Timeline timeline;
  auto look = [&](std::int64_t wake, std::uint64_t ticks, const TickPacer& pacer) {
    timeline.ticks.emplace_back(wake, ticks);
    if (pacer.notice() != TickPacer::Notice::none) {
      timeline.notices.emplace_back(wake, pacer.notice());
      timeline.rates.push_back(pacer.measuredRate());
    }
  };
  drive(device, end, threadStallFrom, threadStallTo, look);
  return timeline;
}

struct StallCase {
  const char* name;
  bool audio;  // the device stalls; else the clock's thread
  std::int64_t length;
};

class Stall : public testing::TestWithParam<StallCase> {};

// A stall of the audio freezes the picture while the ticks wait for the music,
// up to the pacer's allowance: after it the time takes over, and when the
// music moves again the ticks follow it from where they are, with no second
// freeze while the music makes up what it missed. A stall of the clock's
// thread freezes the picture as long as the thread sleeps; then the ticks
// catch up with the music at once. Either way the ticks then follow the music
// at its rate, and the pacer has nothing to say.
TEST_P(Stall, FreezesThePictureOnceAtMostAndTheTicksGoOnWithTheMusic) {
  const StallCase& c = GetParam();
  const std::int64_t from = 20 * kSecond + 7 * kMs;
  const std::int64_t to = from + c.length;
  const std::int64_t end = to + 30 * kSecond;
  Device device{44100.0, 30 * kMs};
  const Timeline plain = run(device, end);
  Timeline stalled;
  if (!c.audio) {
    stalled = run(device, end, from, to);
  } else {
    device.stallFrom = from;
    device.stallTo = to;
    stalled = run(device, end);
  }

  const std::vector<std::int64_t> freezes = stalled.freezes(kSecond, end, 100 * kMs);
  ASSERT_EQ(freezes.size(), 1u) << "freezes: " << freezes.size() << ", the longest "
                                << *std::max_element(freezes.begin(), freezes.end()) / kMs << " ms";
  const std::int64_t frozen = c.audio ? std::min(c.length, TickPacer::kStaleMusicNs) : c.length;
  EXPECT_NEAR(double(freezes[0]), double(frozen), double(2 * kPeriod + 2 * kChunk * kSecond / 44100))
      << "froze " << freezes[0] / kMs << " ms";
  // After the stall the ticks keep the music's pace, from where they are.
  EXPECT_NEAR(stalled.perSecond(to + kSecond, end), 50.0, 0.1);
  const double missed = c.audio ? double(frozen) / double(kPeriod) : 0.0;
  EXPECT_NEAR(double(stalled.at(end)), double(plain.at(end)) - missed, 3.0);
  EXPECT_TRUE(stalled.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Stall,
                         testing::Values(StallCase{"audio_half_a_second", true, kSecond / 2},
                                         StallCase{"audio_3_s", true, 3 * kSecond},
                                         StallCase{"audio_30_s", true, 30 * kSecond},
                                         StallCase{"thread_half_a_second", false, kSecond / 2},
                                         StallCase{"thread_3_s", false, 3 * kSecond},
                                         StallCase{"thread_30_s", false, 30 * kSecond}),
                         [](const testing::TestParamInfo<StallCase>& info) {
                           return std::string(info.param.name);
                         });

// A lost device: its output says nothing plays from the moment it is lost,
// and when a device opens again the music goes on (from where the picture is:
// the output's business) with the count carried on. The picture never stops:
// the time takes over at once, and the music is taken up where the ticks are.
TEST(TickPacer, ALostDeviceLeavesThePictureOnTheTimeAndItsReturnIsTakenUpWhereTheTicksAre) {
  Device device{44100.0, 30 * kMs};
  device.lostFrom = 20 * kSecond + 3 * kMs;
  device.lostTo = 32 * kSecond;
  const std::int64_t end = 60 * kSecond;
  const Timeline lost = run(device, end);
  const Timeline plain = run(Device{44100.0, 30 * kMs}, end);
  EXPECT_TRUE(lost.freezes(kSecond, end, 50 * kMs).empty());
  EXPECT_NEAR(lost.perSecond(21 * kSecond, 31 * kSecond), 50.0, 0.1);
  EXPECT_NEAR(lost.perSecond(33 * kSecond, end), 50.0, 0.1);
  EXPECT_NEAR(double(lost.at(end)), double(plain.at(end)), 2.0);
  EXPECT_TRUE(lost.notices.empty());
}

// A device whose count starts again from 0 (a driver that resets it): the
// ticks neither go back nor wait for the new count, and go on at the music's
// pace from where they are.
TEST(TickPacer, APositionThatGoesBackIsTakenUpWhereTheTicksAre) {
  Device device{44100.0, 30 * kMs};
  device.resetAt = 20 * kSecond;
  const std::int64_t end = 60 * kSecond;
  const Timeline reset = run(device, end);
  const Timeline plain = run(Device{44100.0, 30 * kMs}, end);
  EXPECT_TRUE(reset.freezes(kSecond, end, 50 * kMs).empty());
  EXPECT_NEAR(reset.perSecond(21 * kSecond, end), 50.0, 0.1);
  EXPECT_NEAR(double(reset.at(end)), double(plain.at(end)), 2.0);
  EXPECT_TRUE(reset.notices.empty());
}

struct RateCase {
  const char* name;
  double rate;          // the device's, in multiples of real time
  double rateLater;     // from 20 s on (0: the same)
  bool untrustedFirst;  // said to be untrusted, and followed no more
  bool trustedLater;    // then said to keep time again
};

class DeviceRate : public testing::TestWithParam<RateCase> {};

// The music is followed only while the device takes it at real time within
// the pacer's bound: one that takes it 3.5 times too fast (as a sink that
// does not keep time does) or at half the rate drags the picture along for
// about a second at most, is said once to be untrusted, and the ticks then
// keep the time's 50 a second; one that comes back to real time is said to
// keep time again after the pacer's window, and is followed from where the
// ticks are. Within the bound (half a percent off) the music is followed.
TEST_P(DeviceRate, IsFollowedOnlyWithinABoundOfRealTime) {
  const RateCase& c = GetParam();
  Device device{44100.0 * c.rate, 30 * kMs};
  if (c.rateLater > 0) {
    device.rateLater = 44100.0 * c.rateLater;
    device.rateChangeAt = 20 * kSecond;
  }
  const std::int64_t end = 150 * kSecond;
  const Timeline timeline = run(device, end);
  std::printf("device at %.3f then %.3f: %llu ticks in 150 s, %zu notices\n", c.rate, c.rateLater,
              static_cast<unsigned long long>(timeline.at(end)), timeline.notices.size());
  std::vector<TickPacer::Notice> expected;
  if (c.untrustedFirst) expected.push_back(TickPacer::Notice::rateUntrusted);
  if (c.trustedLater) expected.push_back(TickPacer::Notice::rateTrusted);
  std::vector<TickPacer::Notice> said;
  for (const auto& notice : timeline.notices) said.push_back(notice.second);
  EXPECT_EQ(said, expected);
  if (c.untrustedFirst) {
    // Found out within two seconds, the rate measured as it is, the picture
    // dragged along for that long at most.
    ASSERT_FALSE(timeline.notices.empty());
    EXPECT_LT(timeline.notices[0].first, 2 * kSecond);
    EXPECT_NEAR(timeline.rates[0], c.rate, 0.05 * c.rate);
    EXPECT_NEAR(double(timeline.at(2 * kSecond)), 100.0, 100.0 * std::fabs(c.rate - 1.0) + 10.0);
    EXPECT_NEAR(timeline.perSecond(3 * kSecond, 19 * kSecond), 50.0, 0.1);
  } else {
    EXPECT_NEAR(timeline.perSecond(3 * kSecond, 19 * kSecond), 50.0 * c.rate, 0.1);
  }
  if (c.trustedLater) {
    // After a whole window at real time.
    EXPECT_NEAR(timeline.rates.back(), c.rateLater, 0.01);
    EXPECT_GT(timeline.notices.back().first, 19 * kSecond + TickPacer::kRateWindowNs);
  }
  const double later = c.rateLater > 0 ? c.rateLater : c.rate;
  const bool followedLater = c.untrustedFirst ? c.trustedLater : true;
  EXPECT_NEAR(timeline.perSecond(end - 30 * kSecond, end), followedLater ? 50.0 * later : 50.0, 0.1);
  EXPECT_TRUE(timeline.freezes(kSecond, end, 100 * kMs).empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, DeviceRate,
                         testing::Values(RateCase{"three_and_a_half_times_fast", 3.5, 0, true, false},
                                         RateCase{"half_as_fast", 0.5, 0, true, false},
                                         RateCase{"half_a_percent_fast", 1.005, 0, false, false},
                                         RateCase{"half_a_percent_slow", 0.995, 0, false, false},
                                         RateCase{"fast_then_keeping_time", 3.5, 1.0, true, true}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
