#include "platform/tick_pacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/music_output.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;
// After a stall of more than this many periods the time source's missed
// ticks are skipped.
constexpr std::int64_t kSkipAfterPeriods = 50;

}  // namespace

std::int64_t steadyClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

MusicReading readMusic(const MusicPosition* position) {
  MusicReading reading;
  if (position) {
    reading.playing = position->playing.load(std::memory_order_acquire);
    reading.frames = position->frames.load(std::memory_order_acquire);
  }
  return reading;
}

void publishPicture(const TickPacer& pacer, const MusicPosition* position) {
  if (position) position->shownFrames.store(pacer.ticksInFrames(), std::memory_order_release);
}

std::string noticeLine(const TickPacer& pacer) {
  char line[200];
  switch (pacer.notice()) {
    case TickPacer::Notice::rateUntrusted:
      std::snprintf(line, sizeof line,
                    "quorvindalex: the audio device takes the music at %.2f times its real rate; "
                    "the picture follows the system clock instead\n",
                    pacer.measuredRate());
      return line;
    case TickPacer::Notice::rateTrusted:
      return "quorvindalex: the audio device keeps time again; the picture follows the music\n";
    case TickPacer::Notice::none:
      break;
  }
  return {};
}

TickPacer::TickPacer(std::int64_t periodNs, std::uint64_t framesPerTick, std::uint32_t frameRate)
    : period(periodNs > 0 ? periodNs : 1),
      framesPerTick(framesPerTick > 0 ? framesPerTick : 1),
      rate(frameRate > 0 ? frameRate : 1) {}

void TickPacer::start(std::int64_t now) {
  due = 0;
  nextDue = now + period;
  wake = nextDue;
  following = false;
  handedOver = false;
  seenMusic = false;
  chunkEnd = 0;
  chunkSize = 0;
  chunkSeen = now;
  estimate = 0;
  offset = 0;
  trusted = true;
  restartRate(now, true);
  rateFound = 1.0;
  latestNotice = Notice::none;
}

std::uint64_t TickPacer::advance(std::int64_t now, MusicReading music) {
  latestNotice = Notice::none;
  if (music.playing) observe(now, music.frames);
  const bool live = music.playing && seenMusic && trusted && now - chunkSeen <= kStaleMusicNs;
  if (live) {
    if (!following && handedOver) reanchor(now);
    return advanceByMusic(now);
  }
  // The music stopped, stands still or is not trusted: the time source goes
  // on from here.
  if (following) handOver(now);
  return advanceByTime(now);
}

void TickPacer::handOver(std::int64_t now) {
  following = false;
  handedOver = true;
  nextDue = now + period;
}

// A position that grew is a chunk taken now. Several chunks may have come at
// once (this side was late), so the chunk's size is the smallest growth seen:
// a late look does not make the estimate start further back.
void TickPacer::observe(std::int64_t now, std::uint64_t frames) {
  if (seenMusic && frames < chunkEnd) {
    // The position went back: the device counts anew, and its chunks so far
    // say nothing about the new count.
    seenMusic = false;
    chunkSize = 0;
    estimate = 0;
    if (following) handOver(now);
  }
  const std::uint64_t growth = frames - (seenMusic ? chunkEnd : 0);
  if (growth == 0) return;
  if (seenMusic) {
    measureRate(now, growth);
  } else {
    restartRate(now, true);
  }
  chunkSize = chunkSize == 0 ? growth : std::min(chunkSize, growth);
  chunkEnd = frames;
  chunkSeen = now;
  seenMusic = true;
}

// `growth` frames taken since the chunk seen at chunkSeen.
void TickPacer::measureRate(std::int64_t now, std::uint64_t growth) {
  const std::int64_t interval = now - chunkSeen;
  const std::int64_t lasts = std::int64_t(growth * std::uint64_t(kNsPerSecond) / rate);
  if (interval - lasts > kRateGapNs) {
    restartRate(now, true);
    return;
  }
  if (rateSettling) {
    if (now - rateFrom >= kRateSettleNs) rateSettling = false;
    return;
  }
  rateFrames += growth;
  rateTime += interval;
  const double played = double(rateFrames) * double(kNsPerSecond) / double(rate);
  const double measured = rateTime > 0 ? played / double(rateTime) : 1.0;
  const double allowed = kRateTolerance * double(rateTime) + double(kRateSlackNs);
  if (std::fabs(played - double(rateTime)) > allowed) {
    if (trusted) latestNotice = Notice::rateUntrusted;
    trusted = false;
    rateFound = measured;
    restartRate(now, false);
  } else if (rateTime >= kRateWindowNs) {
    if (!trusted) {
      latestNotice = Notice::rateTrusted;
      rateFound = measured;
    }
    trusted = true;
    restartRate(now, false);
  }
}

void TickPacer::restartRate(std::int64_t now, bool settle) {
  rateFrom = now;
  rateSettling = settle;
  rateFrames = 0;
  rateTime = 0;
}

std::uint64_t TickPacer::advanceByTime(std::int64_t now) {
  while (now >= nextDue) {
    ++due;
    nextDue += period;
    if (now - nextDue > kSkipAfterPeriods * period) nextDue = now + period;
  }
  wake = nextDue;
  return due;
}

// The latest chunk plays out from when it was seen taken, at the nominal
// rate, up to its end and no further.
std::uint64_t TickPacer::musicEstimate(std::int64_t now) const {
  const std::uint64_t chunkStart = chunkEnd - std::min(chunkSize, chunkEnd);
  const std::int64_t elapsed = std::max<std::int64_t>(0, now - chunkSeen);
  const std::uint64_t played = std::uint64_t(elapsed) * rate / std::uint64_t(kNsPerSecond);
  return std::min(chunkEnd, chunkStart + played);
}

// The music is taken up where the picture stands: the ticks due and the part
// of the next one the time source has gone through.
void TickPacer::reanchor(std::int64_t now) {
  const std::int64_t left = std::min(std::max<std::int64_t>(nextDue - now, 1), period);
  const std::uint64_t into = std::uint64_t(period - left) * framesPerTick / std::uint64_t(period);
  const std::uint64_t picture = due * framesPerTick + into;
  estimate = std::max(estimate, musicEstimate(now));
  offset = std::int64_t(picture) - std::int64_t(estimate);
}

std::uint64_t TickPacer::advanceByMusic(std::int64_t now) {
  following = true;
  estimate = std::max(estimate, musicEstimate(now));
  // Behind the music the ticks catch up at once; ahead of it they wait.
  const std::int64_t at = std::int64_t(estimate) + offset;
  if (at > 0) due = std::max(due, std::uint64_t(at) / framesPerTick);

  // Wake when the estimate reaches the next tick, or sooner to see the next
  // chunk.
  wake = now + kMusicPollNs;
  const std::int64_t nextFrame = std::int64_t((due + 1) * framesPerTick) - offset;
  if (nextFrame <= std::int64_t(chunkEnd)) {
    const std::int64_t chunkStart = std::int64_t(chunkEnd - std::min(chunkSize, chunkEnd));
    const std::int64_t fromStart = std::max<std::int64_t>(0, nextFrame - chunkStart);
    const std::int64_t at =
        chunkSeen + (fromStart * kNsPerSecond + std::int64_t(rate) - 1) / std::int64_t(rate);
    wake = std::min(wake, std::max(at, now + 1));
  }
  return due;
}
