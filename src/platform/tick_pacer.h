// TickPacer: decides when each 20 ms tick of the demo's clock is due, from a
// time source and, while music plays, the music's position. Pure logic: the
// caller reads the time and the position and fires the ticks, so tests can
// drive it in simulated time.
//
// Without music the ticks follow the time source: tick n is due n periods
// after the start, however late earlier ticks were fired; after a stall of
// more than 50 periods the missed ticks are skipped, not fired all at once.
//
// While music plays the ticks follow the frames the audio device has taken
// (framesPerTick of them per tick): the picture then keeps in step with the
// music whatever the device's clock rate, and after a stall of either side
// the ticks catch up with the music, or wait for it. The device takes frames
// in chunks (a callback takes, say, 1024 at once), so the position between
// two chunks is estimated: the frames of the latest chunk play out at the
// nominal rate from the moment it was seen taken, never beyond the position
// itself.
//
// The music stops being followed, and the time source takes over from the
// tick it has reached, when the music stops playing, when its position has
// stood still for kStaleMusicNs (a device that stalled or was lost), or when
// the device takes frames faster or slower than real time by more than
// kRateTolerance (a misreporting device: see the rate constants). When the
// position moves again (or is trusted again), the music is taken up at the
// tick the picture stands at: from then on the ticks follow the music from
// there, neither waiting for it to make up what it missed nor going back.
// A position that goes back (a device that counts anew) is taken up the same
// way at once. Music that first plays after the clock started is waited for.
//
// The tick count never goes down; only the moments of the ticks follow the
// music.
#pragma once

#include <cstdint>
#include <string>

#include "platform/music_output.h"

// What the music output reports: whether a module is playing, and the frames
// of it the device has taken since it started.
struct MusicReading {
  bool playing = false;
  std::uint64_t frames = 0;
};

// The steady clock in nanoseconds: the time source the system clocks pace
// by and the demo's clock measures its ticks' moments on.
std::int64_t steadyClockNs();

// What `position` says now; not playing where there is none.
MusicReading readMusic(const MusicPosition* position);

class TickPacer {
 public:
  // How long a music position may stand still before the time source takes
  // over (a device that stopped, a module that ended).
  static constexpr std::int64_t kStaleMusicNs = 2000000000;
  // While following music: the longest wait between two looks at its position.
  static constexpr std::int64_t kMusicPollNs = 4000000;
  // The rate check. Over up to kRateWindowNs of steady taking, the frames
  // taken, played at the nominal rate, must last the time they took within
  // kRateTolerance of it and kRateSlackNs (the moments chunks are taken at
  // wander, and a short hiccup may pass). An interval between two chunks
  // longer than its frames last by more than kRateGapNs is a stall, not a
  // rate: it starts the measurement anew, kRateSettleNs after it, as the start
  // does (a device fills its buffers in a burst then).
  static constexpr double kRateTolerance = 0.01;
  static constexpr std::int64_t kRateSlackNs = 250000000;
  static constexpr std::int64_t kRateGapNs = 250000000;
  static constexpr std::int64_t kRateWindowNs = 60000000000;
  static constexpr std::int64_t kRateSettleNs = 1000000000;

  TickPacer(std::int64_t periodNs, std::uint64_t framesPerTick, std::uint32_t frameRate);
  // Ticks of `periodMs` milliseconds against music at kMusicSampleRate, the
  // rate every music output opens with.
  static TickPacer forPeriodMs(unsigned periodMs) {
    return TickPacer(std::int64_t(periodMs) * 1000000,
                     std::uint64_t{kMusicSampleRate} * periodMs / 1000, kMusicSampleRate);
  }

  // Tick 0 begins at `now`; no ticks are due yet.
  void start(std::int64_t now);
  // The number of ticks due at `now` (since the start, never less than
  // before), given the music's reading taken at `now`.
  std::uint64_t advance(std::int64_t now, MusicReading music);
  // When advance should next be called: the next tick's due time, sooner
  // while music plays (to see its next chunk).
  std::int64_t nextWake() const { return wake; }
  std::uint64_t ticks() const { return due; }
  std::uint64_t ticksInFrames() const { return due * framesPerTick; }
  bool followingMusic() const { return following; }

  // What the latest advance found that a user should be told, once.
  enum class Notice { none, rateUntrusted, rateTrusted };
  Notice notice() const { return latestNotice; }
  // The rate the music was measured at, in multiples of the nominal rate,
  // when it was found untrusted (or trusted again).
  double measuredRate() const { return rateFound; }

 private:
  void observe(std::int64_t now, std::uint64_t frames);
  void measureRate(std::int64_t now, std::uint64_t growth);
  void restartRate(std::int64_t now, bool settle);
  void handOver(std::int64_t now);
  std::uint64_t musicEstimate(std::int64_t now) const;
  void reanchor(std::int64_t now);
  std::uint64_t advanceByTime(std::int64_t now);
  std::uint64_t advanceByMusic(std::int64_t now);

  std::int64_t period;
  std::uint64_t framesPerTick;
  std::uint32_t rate;

  std::uint64_t due = 0;          // ticks due so far
  std::int64_t nextDue = 0;       // time-source schedule: when tick due + 1 is due
  std::int64_t wake = 0;
  bool following = false;         // the music drives the ticks
  bool handedOver = false;        // it did, and the time took over since
  // The music's latest chunk: the position after it, its size, when it was seen.
  bool seenMusic = false;
  std::uint64_t chunkEnd = 0;
  std::uint64_t chunkSize = 0;
  std::int64_t chunkSeen = 0;
  std::uint64_t estimate = 0;     // the estimated position, never decreasing
  // Tick frames minus music frames: where the music was taken up.
  std::int64_t offset = 0;
  // The rate check's measurement.
  bool trusted = true;
  std::int64_t rateFrom = 0;      // counting starts kRateSettleNs after this
  bool rateSettling = true;
  std::uint64_t rateFrames = 0;
  std::int64_t rateTime = 0;
  double rateFound = 1.0;
  Notice latestNotice = Notice::none;
};

// After each advance: where the picture is, for the output of `position`
// (MusicPosition::shownFrames); nothing where there is none.
void publishPicture(const TickPacer& pacer, const MusicPosition* position);

// The line on the error stream for the pacer's latest notice; empty when
// there is none.
std::string noticeLine(const TickPacer& pacer);
