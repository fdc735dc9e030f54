// PNG decoding into a DecodedImage.
//
// Decodes non-interlaced PNG files of colour types 0 (grey, depths 1, 2, 4
// and 8), 2 (truecolour, 8), 3 (palette, 1, 2, 4 and 8), 4 (grey with alpha,
// 8) and 6 (truecolour with alpha, 8). Grey and truecolour pixels get alpha 0;
// a tRNS chunk only sets the alpha of palette entries. CRCs and the zlib
// checksum are not verified. Sides above kMaxImageSide and pictures above
// kMaxImagePixels are refused before anything is allocated.
//
// The decoder keeps its working state in static storage: one decode at a
// time, from one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/decoded_image.h"

// The picture in `bytes`, bottom row first, or null when the file is not one
// this decoder reads. The input is only read.
DecodedImage* decodePng(const std::uint8_t* bytes, std::size_t count);

// Releases a result of decodePng; null is ignored.
void freePngImage(DecodedImage* image);
