// Rows of a PNG image: undoing the row filters and converting the samples to
// RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace png_detail {

// Reverses filter `type` (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) on the
// `count` sample bytes of `row`, in place; `previous` is the already
// reconstructed row above, or null for the first row. `bytesPerPixel` is 1
// to 4 (1 also for depths below 8). Other filter types leave the bytes as
// they are.
void unfilterRow(int type, std::uint8_t* row, const std::uint8_t* previous, std::size_t count,
                 int bytesPerPixel);

struct RowFormat {
  int colourType;  // 0, 2, 3, 4 or 6
  int bitDepth;    // 8; or 1, 2, 4 for colour types 0 and 3
  const std::uint8_t (*palette)[4];  // 256 RGBA entries, for colour type 3
};

// Writes `width` RGBA pixels to `out` from one row of unfiltered samples:
// grey g → g, g, g, 0 (depths below 8 scaled to 0-255); truecolour r, g, b →
// r, g, b, 0; palette index → its entry; grey-alpha g, a → g, g, g, a;
// truecolour-alpha as it is.
void convertRow(const RowFormat& format, const std::uint8_t* samples, std::uint32_t width,
                std::uint8_t* out);

// Whether decodeRow unfilters rows of this format straight into the output:
// truecolour with or without alpha, whose RGBA pixels hold every sample.
// Their rows are read filtered, and the row above is read from the output.
// Other formats are unfiltered in place, then converted.
bool unfiltersIntoOutput(const RowFormat& format);

// Undoes filter `type` on one row of `count` filtered sample bytes
// (`width` pixels), which it leaves as they are, and writes its RGBA pixels
// to `out`. `outAbove` is the output of the picture's row above, null for
// the first row. Formats not unfiltered into the output put the row's
// unfiltered samples in `unfiltered` (count bytes), and read those of the
// row above from `previous` (null for the first row).
void decodeRow(const RowFormat& format, int type, const std::uint8_t* samples,
               std::uint8_t* unfiltered, const std::uint8_t* previous, std::size_t count,
               std::uint32_t width, std::uint8_t* out, const std::uint8_t* outAbove);

}  // namespace png_detail
