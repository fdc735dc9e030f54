// The files a capture leaves besides the mp4: PNG pictures and a WAV.
//
// Every file is written under a temporary name in its folder and renamed
// when complete (files/staged_file.h), so a file under its final name is
// always whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/staged_file.h"
#include "offline_music.h"

// An 8-bit RGB PNG of width × height pixels, top row first.
bool writeRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string* error);

// A 16-bit stereo PCM WAV written as the samples come.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() = default;  // an unfinished file is removed
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool open(const std::string& path, int sampleRate, std::string* error);
  bool write(const std::int16_t* samples, std::size_t frames, std::string* error);
  // Completes the header and gives the file its final name.
  bool finish(std::string* error);
  // Removes an unfinished file.
  void abandon() { file.abandon(); }

 private:
  StagedFile file;
  std::uint64_t dataBytes = 0;
  int sampleRateValue = kCaptureSampleRate;
};

