// The WAV files the tools write: a canonical 44-byte header, then 16-bit
// stereo PCM samples, left before right, each little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr std::size_t kWavHeaderSize = 44;

// A RIFF file's sizes are 32-bit: past this many data bytes a WAV cannot
// describe itself (about 6.7 hours of 44.1 kHz stereo).
constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

// The header of a file holding dataBytes of samples at sampleRate.
void wavHeader(int sampleRate, std::uint32_t dataBytes, std::uint8_t header[kWavHeaderSize]);

// count samples as little-endian bytes (2 × count of them), the order of a
// WAV's data whatever the machine's.
void samplesLittleEndian(const std::int16_t* samples, std::size_t count, std::uint8_t* bytes);

// Hands `count` samples to `write` as little-endian bytes, a few kilobytes at
// a time; stops at, and returns false after, the first write that fails.
bool writeSamplesLittleEndian(const std::int16_t* samples, std::size_t count,
                              const std::function<bool(const std::uint8_t*, std::size_t)>& write);
