/*
 * Builds WAV headers and sample data byte by byte with shifts, so the result does not depend on
 * the machine's byte order. Longer runs of samples are converted piece by piece in a stack buffer
 * and handed to a callback.
 */
#include "files/wav_format.h"

#include <cstring>

namespace {

void put16(std::uint8_t* at, unsigned value) {
  at[0] = std::uint8_t(value);
  at[1] = std::uint8_t(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

}  // namespace

void wavHeader(int sampleRate, std::uint32_t dataBytes, std::uint8_t header[kWavHeaderSize]) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36. Above kMaxWavDataBytes this sum
  // would wrap.
  put32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);  // the size of the format chunk
  put16(header + 20, 1);   // PCM
  put16(header + 22, 2);   // stereo
  put32(header + 24, std::uint32_t(sampleRate));
  put32(header + 28, std::uint32_t(sampleRate) * 4);  // bytes per second
  put16(header + 32, 4);                              // bytes per sample pair
  put16(header + 34, 16);                             // bits per sample
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, dataBytes);
}

void samplesLittleEndian(const std::int16_t* samples, std::size_t count, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < count; ++i) put16(bytes + 2 * i, std::uint16_t(samples[i]));
}

bool writeSamplesLittleEndian(const std::int16_t* samples, std::size_t count,
                              const std::function<bool(const std::uint8_t*, std::size_t)>& write) {
  std::uint8_t bytes[4096];
  for (std::size_t at = 0; at < count;) {
    // The buffer holds 2048 samples, so 5000 samples go out as 2048, 2048 and 904. A count of 0
    // succeeds without calling write.
    const std::size_t n = count - at < sizeof bytes / 2 ? count - at : sizeof bytes / 2;
    samplesLittleEndian(samples + at, n, bytes);
    if (!write(bytes, 2 * n)) return false;
    at += n;
  }
  return true;
}
