// libjpeg-turbo as a reference for the JPEG decoder's tests and benchmark:
// encodes synthetic pictures with chosen options, decodes with its float
// path or its defaults, and hands out the quantised coefficients of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace jpegref {

// A deterministic photo-like picture: smooth gradients, fractal value noise
// and hard-edged shapes. components 3: RGB bytes; 1: grey bytes.
Bytes syntheticPicture(int width, int height, int components, std::uint32_t seed);

struct EncodeOptions {
  int width = 16;
  int height = 16;
  int components = 3;  // 1 (grey) or 3 (YCbCr), or 4 (CMYK)
  // Sampling factors (H, V) of components 1..3.
  int sampling[3][2] = {{2, 2}, {1, 1}, {1, 1}};
  int quality = 90;
  bool forceBaseline = true;  // false lets quality below 25 write 16-bit tables
  int restartInterval = 0;    // MCUs between restart markers
  int restartRows = 0;        // MCU rows between restart markers
  bool optimizeCoding = false;
  bool writeJfif = true;
  bool writeApp1 = false;
  bool progressive = false;
  bool arithmetic = false;
  bool separateScans = false;  // one sequential scan per component
};

// Encodes a picture of options.components bytes per pixel (1 or 3; 4 for
// CMYK). Empty on failure.
Bytes encode(const Bytes& picture, const EncodeOptions& options);

// The decoder benchmark's files, which the decoder's output-hash test pins
// too: syntheticPicture at 2048 × 2048 and 4096 × 4096, quality 75 and 90,
// colour 4:2:0, colour 4:4:4 and grey. Named "<side>/<layout>/q<quality>"
// with layout 420, 444 or grey.
struct BenchmarkFile {
  std::string name;
  int side;
  Bytes file;  // empty when encoding failed
};
std::vector<BenchmarkFile> benchmarkFiles();

// Decodes with JDCT_FLOAT (fancy upsampling and block smoothing off), or
// with libjpeg-turbo's defaults. Output: 3 bytes per pixel for colour,
// 1 for grey, top row first. False on failure.
enum class DecodeMode { Float, Defaults };
bool decode(const Bytes& file, DecodeMode mode, Bytes* pixels, int* width, int* height,
            int* components);

// The same decode into R, G, B, X pixels (grey as R = G = B; X is 255), top
// row first, in a new malloc block of width × height × 4 bytes that the
// caller releases with free, as decodeJpeg gives a new block. Null on failure.
std::uint8_t* decodeRgbx(const std::uint8_t* data, std::size_t size, DecodeMode mode, int* width,
                         int* height);

// The quantised coefficients and quantisation tables of a baseline file,
// both in natural (row-major) order.
struct CoefficientPlane {
  int hSampling = 1;
  int vSampling = 1;
  int blocksWide = 0;
  int blocksHigh = 0;
  std::vector<std::int16_t> coefficients;  // 64 per block, blocks row by row
  int quant[64] = {};
};
struct Coefficients {
  int width = 0;
  int height = 0;
  std::vector<CoefficientPlane> planes;
};
bool readCoefficients(const Bytes& file, Coefficients* out);

// The marker segments of a file, in order, outside the entropy-coded data.
// size counts the marker and its length field and payload (2 for SOI and
// EOI); the scan data after an SOS segment runs up to the next segment.
struct Segment {
  std::size_t offset;  // of the segment's 0xFF
  std::uint8_t marker;
  std::size_t size;
};
std::vector<Segment> segments(const Bytes& file);

}  // namespace jpegref
