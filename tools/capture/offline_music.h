// The demo's music rendered offline: the module the demo plays, looped as the
// demo loops it, as 16-bit stereo PCM at a fixed rate, one video frame's worth
// at a time.
//
// The demo's player loads the module from memory with endless repeat and
// starts it from its beginning; this renders the same way, without an audio
// device, and without dither, so the same bytes always give the same samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demo/demo_clock.h"
#include "platform/music_output.h"

// The rate the demo's music output opens at.
constexpr int kCaptureSampleRate = int{kMusicSampleRate};
// The demo's own rate: one frame per clock tick.
constexpr int kCaptureFrameRate = kTicksPerSecond;
// Stereo sample frames per video frame at that rate: 882.
constexpr std::size_t kSamplesPerVideoFrame = std::size_t{kMusicSampleRate} / kTicksPerSecond;

struct OfflineMusicState;

class OfflineMusic {
 public:
  OfflineMusic() = default;
  ~OfflineMusic();
  OfflineMusic(const OfflineMusic&) = delete;
  OfflineMusic& operator=(const OfflineMusic&) = delete;

  // Loads a module (the bytes are copied). False when the library refuses it.
  bool open(const std::uint8_t* data, std::size_t size);
  // Writes `frames` interleaved left/right sample pairs to out (2 × frames
  // values). Without a module, or past an end the loop never reaches, the
  // rest is silence. Returns the frames the module itself produced.
  std::size_t render(std::int16_t* out, std::size_t frames);
  // Right after open: moves on `frames` frames, leaving the music exactly as
  // rendering them would. The module repeats, and every pass after its first
  // sounds the same (the first starts from silence, later ones carry the
  // previous pass's last notes into their start): where a pass is a whole
  // number of frames, a position in any later pass is reached by rendering
  // the first pass and the way into the second. Otherwise it renders the
  // whole way.
  void skip(std::uint64_t frames);

 private:
  OfflineMusicState* state = nullptr;
};
