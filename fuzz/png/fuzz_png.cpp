// Arbitrary bytes as a PNG file, and the same bytes as a bare zlib stream
// for the inflater, into an output bound small enough to reach often and
// then into a block of exactly the output's size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

  // The stream once into 64 KiB, where it often overruns, then again into a
  // heap block of exactly what it gave, so that a store past the end of the
  // output is a reported overrun whatever the output's length.
  std::size_t written = 0;
  std::uint8_t* bound = new std::uint8_t[1 << 16];
  bool whole = png_detail::inflateBuffer(data, size, bound, 1 << 16, &written);
  std::uint8_t* exact = new std::uint8_t[written];
  std::size_t again = 0;
  bool wholeAgain = png_detail::inflateBuffer(data, size, exact, written, &again);
  // Into a block of exactly its size a complete stream decodes the same;
  // a stream cut by the bound fills exactly the smaller block and fails.
  if (again != written || std::memcmp(exact, bound, written) != 0 || wholeAgain != whole) std::abort();
  delete[] exact;
  delete[] bound;
  return 0;
}
