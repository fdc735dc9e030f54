#include "frame_files.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace {

void put16(std::uint8_t* at, unsigned value) {
  at[0] = std::uint8_t(value);
  at[1] = std::uint8_t(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

// The 44-byte header of a PCM WAV holding dataBytes of 16-bit stereo samples.
void wavHeader(std::uint8_t header[44], int sampleRate, std::uint32_t dataBytes) {
  std::memcpy(header, "RIFF", 4);
  put32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1);  // PCM
  put16(header + 22, 2);  // stereo
  put32(header + 24, std::uint32_t(sampleRate));
  put32(header + 28, std::uint32_t(sampleRate) * 4);
  put16(header + 32, 4);
  put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, dataBytes);
}

// A RIFF file's sizes are 32-bit: past this many data bytes a WAV cannot
// describe itself (about 6.7 hours of 44.1 kHz stereo).
constexpr std::uint64_t kMaxWavData = 0xFFFFFFFFull - 36;

// libpng reports fatal errors by longjmp; the jump stays inside this
// function, which turns it into a false result.
bool encodePng(std::FILE* file, const std::uint8_t* rgb, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Frames are many and large: quick compression with the Up filter suits
  // rendered pictures well enough.
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + stride * std::size_t(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string partialName(const std::string& path) { return path + ".part"; }

bool writeRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string* error) {
  const std::string part = partialName(path);
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + part + ": " + std::strerror(errno);
    return false;
  }
  const bool encoded = encodePng(file, rgb, width, height);
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) {
    std::remove(part.c_str());
    *error = "cannot write " + part;
    return false;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + part + " to " + path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

WavWriter::~WavWriter() { discard(); }

void WavWriter::discard() {
  if (file) {
    std::fclose(file);
    file = nullptr;
    std::remove(partPath.c_str());
  }
}

bool WavWriter::open(const std::string& path, int sampleRate, std::string* error) {
  discard();
  finalPath = path;
  partPath = partialName(path);
  dataBytes = 0;
  file = std::fopen(partPath.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + partPath + ": " + std::strerror(errno);
    return false;
  }
  std::uint8_t header[44];
  wavHeader(header, sampleRate, 0);
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) {
    *error = "cannot write " + partPath;
    discard();
    return false;
  }
  sampleRateValue = sampleRate;
  return true;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t frames, std::string* error) {
  if (!file) {
    *error = "no WAV file is open";
    return false;
  }
  const std::uint64_t bytes = std::uint64_t(frames) * 4;
  if (dataBytes + bytes > kMaxWavData) {
    *error = "the sound is too long for a WAV file";
    return false;
  }
  // Little-endian samples, whatever the machine.
  std::uint8_t buffer[4096];
  std::size_t values = frames * 2;
  std::size_t at = 0;
  while (at < values) {
    std::size_t n = values - at < sizeof buffer / 2 ? values - at : sizeof buffer / 2;
    for (std::size_t i = 0; i < n; ++i) put16(buffer + 2 * i, std::uint16_t(samples[at + i]));
    if (std::fwrite(buffer, 2, n, file) != n) {
      *error = "cannot write " + partPath;
      return false;
    }
    at += n;
  }
  dataBytes += bytes;
  return true;
}

bool WavWriter::finish(std::string* error) {
  if (!file) {
    *error = "no WAV file is open";
    return false;
  }
  std::uint8_t header[44];
  wavHeader(header, sampleRateValue, std::uint32_t(dataBytes));
  bool ok = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file) == sizeof header;
  ok = std::fclose(file) == 0 && ok;
  file = nullptr;
  if (!ok) {
    std::remove(partPath.c_str());
    *error = "cannot write " + partPath;
    return false;
  }
  if (std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
    *error = "cannot rename " + partPath + " to " + finalPath + ": " + std::strerror(errno);
    std::remove(partPath.c_str());
    return false;
  }
  return true;
}

void enlargeNearest(const std::uint8_t* rgb, int width, int height, int scale, std::uint8_t* out) {
  const std::size_t outStride = std::size_t(width) * std::size_t(scale) * 3;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out + outStride * std::size_t(y) * std::size_t(scale);
    const std::uint8_t* in = rgb + std::size_t(width) * 3 * std::size_t(y);
    std::uint8_t* at = row;
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < scale; ++k) {
        std::memcpy(at, in + 3 * std::size_t(x), 3);
        at += 3;
      }
    }
    for (int k = 1; k < scale; ++k) std::memcpy(row + outStride * std::size_t(k), row, outStride);
  }
}
