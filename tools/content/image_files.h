// Writing the content's PNG (libpng) and baseline JPEG (libjpeg-turbo) files.
// Every writer returns false, with a line on stderr, when the file cannot be
// written. Nothing time- or machine-dependent goes into the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"

// PNG colour type 2, 8 bits per sample.
bool writePngTruecolour(const std::string& path, const Picture& picture);
// PNG colour type 0, 8 bits per sample.
bool writePngGrey(const std::string& path, const Picture& picture);
// PNG colour type 6, 8 bits per sample: the picture's colours with one
// opacity in [0, 1] per pixel, top row first.
bool writePngWithAlpha(const std::string& path, const Picture& picture,
                       const std::vector<float>& alpha);

struct PaletteEntry {
  std::uint8_t r, g, b, a;
};
// PNG colour type 3 with a PLTE chunk and, when any entry is not opaque, a
// tRNS chunk. indices holds one byte per pixel, top row first.
bool writePngPalette(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& indices,
                     const std::vector<PaletteEntry>& palette);

enum class JpegLayout { YCbCr420, YCbCr444, Grey };
// Baseline JPEG with the standard Huffman tables and a JFIF header.
// restartInterval is in MCUs; 0 writes no restart markers.
bool writeJpeg(const std::string& path, const Picture& picture, JpegLayout layout,
               int quality, int restartInterval);
