// Decodes arbitrary bytes as a JPEG file.
#include <cstdint>

#include "image/jpeg/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodedImage* image = decodeJpeg(data, size);
  if (image && image->width > 0 && image->height > 0) {
    // Touch the first and last byte of every row: the record must hold
    // width × height pixels. (Every byte would make large pictures slow
    // under the fuzzer's instrumentation without telling more.)
    const std::uint8_t* pixels = imagePixels(image);
    std::size_t rowBytes = std::size_t(image->width) * 4;
    volatile std::uint8_t sum = 0;
    for (int y = 0; y < image->height; ++y) {
      const std::uint8_t* row = pixels + std::size_t(y) * rowBytes;
      sum = std::uint8_t(sum + row[0] + row[rowBytes - 1]);
    }
  }
  freeJpegImage(image);
  return 0;
}
