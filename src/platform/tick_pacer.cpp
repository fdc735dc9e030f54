#include "platform/tick_pacer.h"

#include <algorithm>
#include <chrono>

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

TickPacer::TickPacer(std::int64_t periodNs, std::uint64_t framesPerTick, std::uint32_t frameRate)
    : period(periodNs > 0 ? periodNs : 1),
      framesPerTick(framesPerTick > 0 ? framesPerTick : 1),
      rate(frameRate > 0 ? frameRate : 1) {}

void TickPacer::start(std::int64_t now) {
  due = 0;
  nextDue = now + period;
  wake = nextDue;
  following = false;
  seenMusic = false;
  chunkEnd = 0;
  chunkSize = 0;
  chunkSeen = now;
  estimate = 0;
}

std::uint64_t TickPacer::advance(std::int64_t now, MusicReading music) {
  // A position that grew is a chunk taken now. Several chunks may have come
  // at once (this side was late), so the chunk's size is the smallest growth
  // seen: a late look does not make the estimate start further back.
  if (music.playing && (!seenMusic || music.frames > chunkEnd)) {
    const std::uint64_t growth = music.frames - (seenMusic ? chunkEnd : 0);
    if (growth > 0) {
      chunkSize = chunkSize == 0 ? growth : std::min(chunkSize, growth);
      chunkEnd = music.frames;
      chunkSeen = now;
      seenMusic = true;
    }
  }
  const bool live = music.playing && seenMusic && now - chunkSeen <= kStaleMusicNs;
  if (live) return advanceByMusic(now);
  if (following) {
    // The music stopped or stands still: the time source goes on from here.
    following = false;
    nextDue = now + period;
  }
  return advanceByTime(now);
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

std::uint64_t TickPacer::advanceByMusic(std::int64_t now) {
  following = true;
  // The latest chunk plays out from when it was seen taken, at the nominal
  // rate, up to its end and no further.
  const std::uint64_t chunkStart = chunkEnd - std::min(chunkSize, chunkEnd);
  const std::int64_t elapsed = std::max<std::int64_t>(0, now - chunkSeen);
  const std::uint64_t played = std::uint64_t(elapsed) * rate / std::uint64_t(kNsPerSecond);
  estimate = std::max(estimate, std::min(chunkEnd, chunkStart + played));
  // Behind the music the ticks catch up at once; ahead of it they wait.
  due = std::max(due, estimate / framesPerTick);

  // Wake when the estimate reaches the next tick, or sooner to see the next
  // chunk.
  wake = now + kMusicPollNs;
  const std::uint64_t nextFrame = (due + 1) * framesPerTick;
  if (nextFrame <= chunkEnd) {
    const std::uint64_t fromStart = nextFrame - chunkStart;
    const std::int64_t at =
        chunkSeen + std::int64_t((fromStart * kNsPerSecond + rate - 1) / rate);
    wake = std::min(wake, std::max(at, now + 1));
  }
  return due;
}
