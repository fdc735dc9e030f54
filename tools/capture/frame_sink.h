// Where a capture's frames and their sound go: an mp4 made by ffmpeg (with
// stills beside it), or numbered PNG frames and a WAV in a folder. The
// capture loop hands each frame to a sink and is the same for both.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture_options.h"
#include "capture_session.h"
#include "offline_music.h"

using CaptureClock = std::chrono::steady_clock;

// Seconds since `start`, for the stage times in CaptureStats.
double secondsSince(CaptureClock::time_point start);

// FNV-1a (64-bit) of a byte stream, fed piece by piece.
class Fnv1a {
 public:
  void add(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      value ^= bytes[i];
      value *= 0x100000001b3ull;
    }
  }
  std::uint64_t value = 0xcbf29ce484222325ull;
};

// The music, one frame's sample pairs at a time, hashed as it goes. At N
// frames per second, frame i (from 0) carries the samples from
// round(i·44100/N) to round((i+1)·44100/N): 882 each at 50 per second, and
// any number of frames exactly as long as their pictures. The music is
// rendered in blocks of 882 whatever the rate (libopenmpt's output can
// depend on how much is asked for at a time), so every rate carries the same
// samples.
class Soundtrack {
 public:
  explicit Soundtrack(OfflineMusic& source, int framesPerSecond = kCaptureFrameRate);

  // The next frame's samples, left and right interleaved, and their number
  // in *count; valid until the next call.
  const std::int16_t* next(std::size_t* count);

  Fnv1a hash;
  double seconds = 0;  // spent making and hashing the sound

 private:
  OfflineMusic& music;
  int fps;
  long frame = 0;
  std::vector<std::int16_t> samples;
  std::vector<std::int16_t> block;  // the latest block rendered
  std::size_t blockUsed = 0;        // of its sample pairs, handed out
  std::vector<std::uint8_t> bytes;
};

// Open before the first frame, write each frame in turn, then finish; after
// any failure, abandon. The time spent handing data on goes to the stats'
// encodeSeconds, the sound's to the Soundtrack.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Makes the output ready for `frames` frames. False with a reason.
  virtual bool open(long frames, std::string* error) = 0;
  // Frame n (from 1), 512 × 256 RGB, top row first, with its sound.
  virtual bool write(long n, const std::uint8_t* picture, std::string* error) = 0;
  // Completes the output under its name. False with a reason.
  virtual bool finish(std::string* error) = 0;
  // Stops and removes an unfinished output, opened or not. *error holds the
  // failure's reason; a better account of it (ffmpeg's own) replaces it.
  virtual void abandon(std::string* error) = 0;
};

// The sink the options ask for, writing stats.width × stats.height pictures
// and taking its sound from `sound`. Null with a reason when ffmpeg is
// missing.
std::unique_ptr<FrameSink> makeFrameSink(const CaptureOptions& options, Soundtrack& sound,
                                         CaptureStats& stats, std::string* error);
