// Arbitrary bytes as a PNG file, and the same bytes as a bare zlib stream
// for the inflater, into an output bound small enough to reach often.
#include <cstdint>
#include <cstdlib>

#include "inflater.h"
#include "png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodedImage* image = decodePng(data, size);
  if (image) {
    // The record must really hold width × height pixels.
    const std::uint8_t* pixels = imagePixels(image);
    std::size_t count = std::size_t(image->width) * std::size_t(image->height) * 4;
    volatile std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; i += 61) sum = std::uint8_t(sum + pixels[i]);
    sum = std::uint8_t(sum + pixels[count - 1]);
    freePngImage(image);
  }

  static std::uint8_t out[1 << 16];
  std::size_t written = 0;
  png_detail::inflateBuffer(data, size, out, sizeof out, &written);
  return 0;
}
