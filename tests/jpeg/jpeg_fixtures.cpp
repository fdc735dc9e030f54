/*
 * Supplies inputs for JPEG decoder tests: tables of sampling layouts and sizes, and builders that
 * turn them into encoder options. Options start in baseOptions, get their variations, and become
 * file bytes in encodePicture. The last two functions work on finished files, finding or changing
 * segments by the offsets that jpegref::segments reports.
 */
#include "jpeg_fixtures.h"

namespace jpegtest {

using jpegref::EncodeOptions;

// Every sampling layout the decoder reads, on sizes that are and are not
// multiples of the MCU. (2×2 for all three components needs 12 blocks per
// MCU, more than the 10 an encoder may write; the byte-level tests cover it.)
const std::vector<Layout> kLayouts = {
    {"grey", 1, {{1, 1}, {0, 0}, {0, 0}}},
    {"grey_2x2_factors", 1, {{2, 2}, {0, 0}, {0, 0}}},
    {"y11_c11", 3, {{1, 1}, {1, 1}, {1, 1}}},
    {"y21_c11", 3, {{2, 1}, {1, 1}, {1, 1}}},
    {"y21_c21", 3, {{2, 1}, {2, 1}, {2, 1}}},
    {"y12_c11", 3, {{1, 2}, {1, 1}, {1, 1}}},
    {"y12_c12", 3, {{1, 2}, {1, 2}, {1, 2}}},
    {"y22_c11", 3, {{2, 2}, {1, 1}, {1, 1}}},
    {"y22_c21", 3, {{2, 2}, {2, 1}, {2, 1}}},
    {"y22_c12", 3, {{2, 2}, {1, 2}, {1, 2}}},
    {"y22_cb21_cr12", 3, {{2, 2}, {2, 1}, {1, 2}}},
    {"y22_cb22_cr11", 3, {{2, 2}, {2, 2}, {1, 1}}},
};

// 17 is one past a 16-pixel MCU and 9 one past an 8-pixel one, leaving a single real row or column
// in the last MCU; 64 and 48 divide evenly by both.
const std::vector<Size> kSizes = {{1, 1}, {17, 9}, {17, 17}, {333, 77}, {64, 48}};

EncodeOptions baseOptions(int width, int height, int components) {
  EncodeOptions o;
  o.width = width;
  o.height = height;
  o.components = components;
  return o;
}

EncodeOptions layoutOptions(const Layout& layout, const Size& size) {
  EncodeOptions o = baseOptions(size.width, size.height, layout.components);
  for (int c = 0; c < 3; ++c) {
    o.sampling[c][0] = layout.sampling[c][0];
    o.sampling[c][1] = layout.sampling[c][1];
  }
  return o;
}

Bytes encodePicture(const EncodeOptions& options, std::uint32_t seed) {
  return jpegref::encode(
      jpegref::syntheticPicture(options.width, options.height, options.components, seed), options);
}

// Every case starts again from baseOptions, so no setting carries over. The last value is the
// count of restart markers, one fewer than the intervals, or -1 where no restarts are set.
std::vector<OptionsCase> optionsCases() {
  std::vector<OptionsCase> cases;
  // 333 × 77 in 2×2 MCUs is a 21 × 5 grid: 105 MCUs.
  EncodeOptions o = baseOptions(333, 77);
  o.restartRows = 1;
  cases.push_back({"restart_every_mcu_row", o, 4});
  o = baseOptions(333, 77);
  o.restartInterval = 1;
  cases.push_back({"restart_every_mcu", o, 104});
  o = baseOptions(333, 77);
  o.restartInterval = 7;  // divides 105: no marker after the last MCU
  cases.push_back({"restart_every_7_mcus", o, 14});
  o = baseOptions(333, 77);
  // 105 = 26 × 4 + 1: a marker follows each of the 26 full intervals, and the last holds one MCU.
  o.restartInterval = 4;
  cases.push_back({"restart_every_4_mcus", o, 26});
  o = baseOptions(333, 77, 1);
  // 420 MCUs make 84 intervals, so 83 markers.
  o.restartInterval = 5;  // grey: 42 × 10 MCUs of 8 × 8
  cases.push_back({"grey_restart_every_5_mcus", o, 83});
  o = baseOptions(333, 77);
  o.optimizeCoding = true;
  cases.push_back({"optimised_huffman_tables", o, -1});
  o = baseOptions(100, 60, 1);
  o.optimizeCoding = true;
  cases.push_back({"grey_optimised_huffman_tables", o, -1});
  o = baseOptions(100, 60);
  o.writeJfif = false;
  cases.push_back({"without_app0", o, -1});
  o = baseOptions(100, 60);
  o.writeApp1 = true;
  cases.push_back({"with_app1", o, -1});
  o = baseOptions(100, 60);
  o.writeJfif = false;
  o.writeApp1 = true;
  cases.push_back({"app1_without_app0", o, -1});
  o = baseOptions(100, 60);
  o.quality = 100;
  cases.push_back({"quality_100", o, -1});
  o = baseOptions(100, 60);
  o.quality = 30;
  o.sampling[0][0] = o.sampling[0][1] = 1;
  cases.push_back({"quality_30_444", o, -1});
  return cases;
}

// Low quality gives large quantisation entries; without the baseline limit they may pass 255 and
// need 16-bit tables.
EncodeOptions sixteenBitTableOptions(int components) {
  EncodeOptions o = baseOptions(90, 40, components);
  o.quality = 8;
  o.forceBaseline = false;
  return o;
}

// Rewrites the first SOF1 marker in place, leaving the segment's contents alone; false means none
// was found and the file is unchanged.
bool patchSof1ToSof0(Bytes* file) {
  for (const jpegref::Segment& s : jpegref::segments(*file)) {
    if (s.marker == 0xC1) {
      (*file)[s.offset + 1] = 0xC0;
      return true;
    }
  }
  return false;
}

// Offset 4 skips the marker and the two length bytes; the high four bits there give the precision
// of the segment's first table, 1 meaning 16-bit entries.
bool hasSixteenBitTable(const Bytes& file) {
  for (const jpegref::Segment& s : jpegref::segments(file))
    if (s.marker == 0xDB && (file[s.offset + 4] & 0xF0) == 0x10) return true;
  return false;
}

}  // namespace jpegtest
