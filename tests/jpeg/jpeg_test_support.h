// Helpers shared by the JPEG decoder's test files.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "image/jpeg/jpeg_decoder.h"

namespace jpegtest {

// Owns a decodeJpeg result.
struct ImageHolder {
  DecodedImage* image = nullptr;
  ImageHolder() = default;
  explicit ImageHolder(DecodedImage* i) : image(i) {}
  ~ImageHolder() { freeJpegImage(image); }
  ImageHolder(const ImageHolder&) = delete;
  ImageHolder& operator=(const ImageHolder&) = delete;
  explicit operator bool() const { return image != nullptr; }
};

// Decodes from a fresh allocation of exactly the file's size, so that the
// sanitizers see any read past its end.
inline DecodedImage* decodeExact(const Bytes& file) {
  if (file.empty()) return decodeJpeg(nullptr, 0);
  std::uint8_t* copy = new std::uint8_t[file.size()];
  for (std::size_t i = 0; i < file.size(); ++i) copy[i] = file[i];
  DecodedImage* image = decodeJpeg(copy, file.size());
  delete[] copy;
  return image;
}

// Pixel (x, y) of the picture, y counted from the top; the record stores
// rows from the bottom up.
inline const std::uint8_t* pixelAt(const DecodedImage* image, int x, int y) {
  return imagePixels(image) + (std::size_t(image->height - 1 - y) * image->width + x) * 4;
}

inline Bytes imageBytes(const DecodedImage* image) {
  const std::uint8_t* p = imagePixels(image);
  return Bytes(p, p + std::size_t(image->width) * image->height * 4);
}

}  // namespace jpegtest
