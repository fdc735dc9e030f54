/*
 * Writes a picture as an 8-bit RGB PNG in one call, and 16-bit stereo sound as a WAV over a series
 * of calls. Both fill a StagedFile and commit it as the last step, once all the content has been
 * written. The WAV needs the order open, write as often as wanted, finish: dataBytes carries the
 * running size between them.
 */
#include "frame_files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "files/wav_format.h"

namespace {

// libpng reports fatal errors by longjmp; the jump stays inside this
// function, which turns it into a false result.
bool encodePng(std::FILE* file, const std::uint8_t* rgb, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Set before the first libpng call that can fail. png and info are not changed after it, so they
  // still hold good values when a jump lands here.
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
  // Rows are packed without padding: at width 512 a row takes 1536 bytes, and row 2 starts at byte
  // 3072.
  const std::size_t stride = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + stride * std::size_t(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writeRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string* error) {
  StagedFile file;
  if (!file.create(path, error)) return false;
  if (!encodePng(file.stream(), rgb, width, height)) {
    *error = "cannot write " + file.temporaryPath();
    return false;
  }
  return file.commit(error);
}

bool WavWriter::open(const std::string& path, int sampleRate, std::string* error) {
  dataBytes = 0;
  if (!file.create(path, error)) return false;
  std::uint8_t header[kWavHeaderSize];
  // A header for zero bytes holds the place, so samples can follow before their total is known.
  wavHeader(sampleRate, 0, header);
  if (!file.write(header, sizeof header, error)) {
    file.abandon();
    return false;
  }
  sampleRateValue = sampleRate;
  return true;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t frames, std::string* error) {
  if (!file.stream()) {
    *error = "no WAV file is open";
    return false;
  }
  // Two 16-bit samples per frame: 882 frames make 3528 bytes. The limit is tested before writing,
  // so a refused block changes neither file nor count.
  const std::uint64_t bytes = std::uint64_t(frames) * 4;
  if (dataBytes + bytes > kMaxWavDataBytes) {
    *error = "the sound is too long for a WAV file";
    return false;
  }
  bool written = writeSamplesLittleEndian(samples, frames * 2, [&](const std::uint8_t* data, std::size_t n) {
    return file.write(data, n, error);
  });
  if (!written) return false;
  dataBytes += bytes;
  return true;
}

bool WavWriter::finish(std::string* error) {
  if (!file.stream()) {
    *error = "no WAV file is open";
    return false;
  }
  // The header written first said nothing of the data; now its sizes are known.
  std::uint8_t header[kWavHeaderSize];
  wavHeader(sampleRateValue, std::uint32_t(dataBytes), header);
  // The new header has the first one's size, so it replaces exactly that and leaves the samples
  // alone.
  if (std::fseek(file.stream(), 0, SEEK_SET) != 0 || !file.write(header, sizeof header, error)) {
    *error = "cannot write " + file.temporaryPath();
    file.abandon();
    return false;
  }
  return file.commit(error);
}
