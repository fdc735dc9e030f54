// JPEG decoder: baseline sequential DCT files with Huffman coding (SOF0),
// 8-bit samples, one component (grey) or three (YCbCr) in one interleaved
// scan, with or without restart intervals.
//
// decodeJpeg returns a new DecodedImage (pixels R, G, B, 0, bottom row first)
// that the caller releases with freeJpegImage, or null when the file is not
// one this decoder reads or is damaged. Pictures wider or taller than
// kMaxImageSide, or of more than kMaxImagePixels pixels, are refused before
// anything is allocated. A scan that runs out of data without restart
// intervals still gives an image: the missing bits read as zeros.
//
// The decoder keeps its working state in static storage: one decode at a
// time, from one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/decoded_image.h"

DecodedImage* decodeJpeg(const std::uint8_t* bytes, std::size_t count);

// Releases an image returned by decodeJpeg; null is ignored.
void freeJpegImage(DecodedImage* image);
