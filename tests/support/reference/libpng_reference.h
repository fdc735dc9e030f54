// libpng as a reference for the PNG decoder's tests and benchmark: writes
// pictures with chosen options, and decodes files with this program's output
// rules.
#pragma once

#include <cstdint>

#include "bytes.h"

// A picture as this program's decoders give it: RGBA, bottom row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  Bytes pixels;
};

namespace pngref {

struct EncodeOptions {
  int width = 1;
  int height = 1;
  // PNG colour type, 8 bits per sample: 0 grey, 2 truecolour, 3 palette,
  // 4 grey with alpha, 6 truecolour with alpha.
  int colourType = 2;
  Bytes palette;  // RGB triples, for colour type 3
  Bytes alphas;   // a tRNS chunk: alphas of palette entries 0, 1, ...; none when empty
  int level = 6;  // zlib level
  // -1: libpng's own choice (adaptive among all five filters for 8-bit
  // grey and truecolour, None for palette pictures); 0-4: that filter
  // (None, Sub, Up, Average, Paeth) for every row.
  int filter = -1;
};

// `samples` as a PNG file: rows of 8-bit samples, top row first. Empty when
// libpng refuses.
Bytes encode(const Bytes& samples, const EncodeOptions& options);

// libpng's decode with this program's output rules: RGBA rows bottom-up,
// alpha 0 for grey and truecolour, palette alpha from tRNS (255 without).
// `ignoreCrc` makes libpng accept damaged CRCs. False when libpng refuses,
// for 16-bit files and for sides above 16384.
bool decode(const Bytes& file, RgbaImage* out, bool ignoreCrc = false);

// The same decode into a new malloc block of width × height RGBA pixels,
// bottom row first, that the caller releases with free, as decodePng gives a
// new block. Null when libpng refuses.
std::uint8_t* decodeToBlock(const Bytes& file, bool ignoreCrc, int* width, int* height);

}  // namespace pngref
