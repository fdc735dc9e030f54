// DecodedImage: what every image decoder returns.
//
// One malloc block: width and height as signed 32-bit integers, then
// width × height pixels of four bytes (red, green, blue, alpha), rows packed,
// the picture's bottom row first — the row order OpenGL expects. The block
// belongs to the decoder's caller, who releases it with that decoder's
// release function.
#pragma once

#include <cstddef>
#include <cstdint>

struct DecodedImage {
  std::int32_t width;
  std::int32_t height;
  // width × height × 4 bytes of pixels follow in the same block.
};

inline std::uint8_t* imagePixels(DecodedImage* image) {
  return reinterpret_cast<std::uint8_t*>(image) + sizeof(DecodedImage);
}
inline const std::uint8_t* imagePixels(const DecodedImage* image) {
  return reinterpret_cast<const std::uint8_t*>(image) + sizeof(DecodedImage);
}

// Both decoders refuse larger pictures before allocating anything.
constexpr std::int32_t kMaxImageSide = 16384;
constexpr std::int64_t kMaxImagePixels = std::int64_t(1) << 26;
