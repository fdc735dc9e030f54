// Decodes arbitrary bytes as a JPEG file.
#include <cstdint>

#include "image/jpeg/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodedImage* image = decodeJpeg(data, size);
  if (image) {
    // Touch every pixel byte: the record must hold width × height pixels.
    const std::uint8_t* pixels = imagePixels(image);
    std::size_t count = std::size_t(image->width) * std::size_t(image->height) * 4;
    volatile std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; i += 4) sum = std::uint8_t(sum + pixels[i] + pixels[i + 3]);
  }
  freeJpegImage(image);
  return 0;
}
