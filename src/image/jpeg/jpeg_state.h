// The decoder's working state and the functions its source files share.
// Private to src/image/jpeg/.
#pragma once

#include <cstdint>

#include "image/decoded_image.h"

// SSE2 paths where the compiler targets it (always on x86-64, and in the
// i686 Windows build) unless QV_NO_SIMD asks for the plain C++ ones, which
// give the same bytes.
#if defined(__SSE2__) && !defined(QV_NO_SIMD)
#define QV_JPEG_SSE2 1
#include <emmintrin.h>
#endif

// For the small functions of the inner loops, whose arguments (a bit
// reader, arrays of vectors) must stay in registers.
#if defined(__GNUC__)
#define QV_JPEG_INLINE inline __attribute__((always_inline))
#else
#define QV_JPEG_INLINE inline
#endif

namespace jpeg_detail {

// Failure codes kept in the decoder's error list; any code fails the decode.
enum JpegError : std::int32_t {
  JpegErrorNotJfif = 1,       // the first APP0 is not JFIF
  JpegErrorStream = 3,        // no SOI, no marker where one must be, missing restart marker
  JpegErrorUnsupported = 4,   // a frame or scan layout this decoder does not read
  JpegErrorHuffmanTable = 5,  // a table no prefix code fits, or too many groups of long codes
  JpegErrorEntropyData = 6,   // a code no table entry holds, or a coefficient past 63
  JpegErrorUndefined = 7,     // a scan without this file's frame header or tables
  JpegErrorTooLarge = 8,      // more pixels than an image may have
  JpegErrorNoMemory = 9,      // the output image could not be allocated
};

// A Huffman table as the scan reads it. `entries`, by the next kLookupBits
// bits of the data: the code of up to kLookupBits bits that begins with
// them, and, where its magnitude bits fit in the same bits, the value they
// give, so that one lookup decodes both. An entry's bits:
//   0..3   code and magnitude bits together, where the value is ready; else 0
//   4..7   the code's length; 0: no code of up to kLookupBits bits begins here
//   8..15  the code's symbol
//   16..31 the value plus 32768: the DC difference, or the AC coefficient
//          (0 only for EOB)
// Longer codes are found in the canonical order of the codes: those of one
// length are consecutive numbers, the symbols follow the same order.
constexpr int kLookupBits = 10;
constexpr std::uint32_t kReadyLengthMask = 15;
constexpr int kValueBias = 32768;

struct HuffmanTable {
  std::uint32_t entries[1 << kLookupBits];
  std::int32_t maxCode[17];      // by code length: the largest code; -1: none
  std::int32_t valueOffset[17];  // by code length: code c has symbol symbols[valueOffset + c]
  std::uint8_t symbols[256];
};

// Tables 0 and 1 are DC tables 0 and 1, 2 and 3 AC tables 0 and 1.
constexpr int kHuffmanTables = 4;

// Codes longer than 8 bits, grouped by their first 8 bits: each group of
// each table definition takes one of kLongCodeGroups per decode, and a file
// that needs more is refused.
constexpr int kLongCodeGroups = 252;

struct JpegComponent {
  std::int32_t acTableSlot;  // Ta + 2
  std::int32_t dcTableSlot;  // Td
  std::int32_t quantIndex;         // Tq of the frame header
  const std::int32_t* quantTable;  // quantTables[quantIndex], zig-zag order
  std::int32_t dcPredictor;
  std::int32_t hSampling;          // blocks per MCU as the scan lays them out
  std::int32_t vSampling;
  // Level-shifted samples of the current MCU, 16 × 16, row stride 16.
  alignas(16) float samples[16 * 16];
};

struct JpegDecoderState {
  // Input and reading position.
  const std::uint8_t* data;
  const std::uint8_t* position;
  const std::uint8_t* end;
  bool endReached;

  std::int32_t errorCount;
  std::int32_t errors[64];

  // Frame.
  std::int32_t precision;
  std::int32_t height;
  std::int32_t width;
  std::int32_t componentCount;
  std::int32_t mcuWidth;
  std::int32_t mcuHeight;
  std::int32_t mcusPerRow;
  std::int32_t mcuRows;
  JpegComponent components[3];  // identifier i uses components[i - 1]

  // Tables.
  std::int32_t quantTables[4][64];
  HuffmanTable tables[kHuffmanTables];
  std::int32_t longCodeGroupsUsed;
  bool longCodeGroupSeen[256];  // while one table is being built

  // What this file has defined so far: a scan may use only these.
  bool frameDefined;
  bool quantDefined[4];
  bool huffmanDefined[4];

  // Scan.
  std::int32_t scanStart;
  std::int32_t scanEnd;
  std::int32_t approximation;
  std::int32_t restartInterval;  // -1: no DRI segment
  // Chroma steps in half chroma samples per pixel (colour scans).
  std::int32_t cbHorizontalStep;
  std::int32_t cbVerticalStep;
  std::int32_t crHorizontalStep;
  std::int32_t crVerticalStep;
};

extern JpegDecoderState decoder;

// The zig-zag sequence of ITU-T T.81, Figure A.6: for the k-th coefficient
// in the file's order, its index in natural (row-major) order.
constexpr std::uint8_t kZigzagOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A block of coefficients as the inverse DCT takes them: 64 floats, the
// coefficient of vertical frequency v (row) and horizontal frequency u
// (column) at index 8u + v, so that a column of frequencies is 8
// consecutive floats. For each position k of the zig-zag order: its index
// there, and its extent bits: bit v for its row and bit 8 + u for its column.
struct BlockOrder {
  std::uint8_t index[64];
  std::uint16_t extent[64];
};
constexpr BlockOrder makeBlockOrder() {
  BlockOrder order{};
  for (int k = 0; k < 64; ++k) {
    int row = kZigzagOrder[k] / 8, column = kZigzagOrder[k] % 8;
    order.index[k] = std::uint8_t(8 * column + row);
    order.extent[k] = std::uint16_t(1 << row | 1 << (8 + column));
  }
  return order;
}
inline constexpr BlockOrder kBlockOrder = makeBlockOrder();

void recordError(JpegError code);

// Entropy decoding (jpeg_scan.cpp): decodes the scan whose header has been
// read into the image. False when an error was recorded.
bool decodeScan(DecodedImage* image);

// Reconstruction (jpeg_reconstruct.cpp).
// The samples of block (h, v) of the component's MCU from its dequantised
// coefficients in block order (BlockOrder), 16-byte aligned. `extent` ORs
// the extent bits of the AC terms that may be non-zero (0: only the DC
// term). Clears the coefficients again: the caller keeps them zero between
// blocks.
void reconstructBlock(JpegComponent& component, int h, int v, float* coefficients, unsigned extent);
// Converts the current MCU's pixels x0..x1, y0..y1 (ends exclusive).
// samplesBounded: every sample of the MCU is known to lie within ±2^28
// (below), so that no colour value can overflow a 32-bit integer; the
// conversion may then clamp after converting.
void writeMcuPixels(DecodedImage* image, int componentCount, int x0, int x1, int y0, int y1,
                    bool samplesBounded);

// A block's samples lie within ±(|DC| + Σ|AC|) / 4 + 128 of the dequantised
// coefficients: the transform's gain in each pass is at most 1/2. With
// quantisation entries of at most kSmallQuant, the 63 AC terms (magnitudes
// below 2^15) add less than 2^29, and a DC term of at most kDcBound keeps
// the samples within ±2^28, colour values (at most 1 + 1.772 times as far
// from 0) within ±2^30.
constexpr std::int32_t kSmallQuant = 255;
constexpr std::int32_t kDcBound = std::int32_t(1) << 26;

}  // namespace jpeg_detail
