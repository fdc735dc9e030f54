// Renders a module file (any format libopenmpt reads) to 16-bit stereo PCM,
// and writes PCM as a WAV file. Tools and tests use it to listen to what the
// writers made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

struct Rendered {
  int sampleRate = 0;
  std::vector<std::int16_t> frames;  // interleaved left, right
  std::size_t frameCount() const { return frames.size() / 2; }
};

// Loads the file from memory and renders it `loops` times in a row (1 = play
// once), undithered so equal songs give equal PCM. False with the library's
// message in *error when the file does not load.
bool renderModule(const std::vector<std::uint8_t>& file, int sampleRate, int loops, Rendered* out,
                  std::string* error);

// A canonical 44-byte-header PCM WAV file.
std::vector<std::uint8_t> wavFile(const Rendered& pcm);

}  // namespace music
