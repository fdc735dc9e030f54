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

constexpr int kCaptureSampleRate = 44100;
constexpr int kCaptureFrameRate = 50;
// Stereo sample frames per video frame: 44100 / 50.
constexpr std::size_t kSamplesPerVideoFrame = 882;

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

 private:
  OfflineMusicState* state = nullptr;
};
