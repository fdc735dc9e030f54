// The decoder on hand-made files: exact sample values, the segment loop's
// handling of markers, tables a file must define itself, and the damaged or
// unsupported headers it refuses.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "jpeg_state.h"
#include "jpeg_test_support.h"
#include "mini_jpeg.h"
#include "recorded_inputs.h"
#include "temp_dir.h"

namespace {

using jpegtest::BlockSpec;
using jpegtest::ImageHolder;
using jpegtest::MiniJpeg;
using jpegtest::decodeExact;
using jpegtest::imageBytes;
using jpegtest::pixelAt;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A grey 16 × 8 picture: two blocks with different DC values.
MiniJpeg greyPicture() {
  MiniJpeg j;
  j.width = 16;
  j.height = 8;
  j.blocks = {{40, {{0, 30}, {2, -7}}}, {-90, {{5, 12}}}};
  j.build();
  return j;
}

// Every pixel of the image has the grey value g (and a fourth byte of 0).
void expectUniformGrey(const DecodedImage* image, int g) {
  int wrong = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const std::uint8_t* p = pixelAt(image, x, y);
      if ((p[0] != g || p[1] != g || p[2] != g || p[3] != 0) && wrong++ < 3)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[1])
                      << ", " << int(p[2]) << ", " << int(p[3]) << "; expected grey " << g;
    }
}

// A block whose only non-zero coefficient is D with quantisation entry q
// gives 64 samples of D × q / 8 + 128, truncated toward zero and clamped.
struct DcCase {
  int dc;
  int quant;
  bool sixteenBit;
  int grey;
};

class JpegDcOnlyBlock : public testing::TestWithParam<DcCase> {};

TEST_P(JpegDcOnlyBlock, GivesTruncatedClampedGrey) {
  const DcCase& c = GetParam();
  MiniJpeg j;
  j.quantValue = c.quant;
  j.sixteenBitQuant = c.sixteenBit;
  j.blocks = {{c.dc, {}}};
  j.build();
  ImageHolder image(decodeExact(j.bytes()));
  ASSERT_TRUE(image);
  ASSERT_EQ(image.image->width, 8);
  ASSERT_EQ(image.image->height, 8);
  expectUniformGrey(image.image, c.grey);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegDcOnlyBlock,
                         testing::Values(DcCase{0, 1, false, 128},     // all-zero block
                                         DcCase{12, 1, false, 129},    // 129.5
                                         DcCase{-12, 1, false, 126},   // 126.5
                                         DcCase{1023, 1, false, 255},  // 255.875
                                         DcCase{1100, 1, false, 255},  // 265.5, clamped
                                         DcCase{-1030, 1, false, 0},   // -0.75, truncated to 0
                                         DcCase{-1100, 1, false, 0},   // -9.5, clamped
                                         DcCase{40000, 1, false, 255}, // a 16-bit DC size
                                         DcCase{3, 300, true, 240},    // 16-bit table: 240.5
                                         DcCase{-2, 200, false, 78}));  // 78.0 exactly

TEST(JpegPixels, BottomRowComesFirstInMemory) {
  // One pixel wide, two high; a vertical frequency makes the rows differ:
  // F(1, 0) = 100 gives 145.3 in the top row and 142.7 below it.
  MiniJpeg j;
  j.width = 1;
  j.height = 2;
  j.blocks = {{0, {{1, 100}}}};  // zig-zag position 2 is row 1, column 0
  j.build();
  ImageHolder image(decodeExact(j.bytes()));
  ASSERT_TRUE(image);
  const std::uint8_t* memory = imagePixels(image.image);
  EXPECT_EQ(memory[0], 142);  // the picture's lower pixel
  EXPECT_EQ(memory[4], 145);
  EXPECT_EQ(memory[3], 0);
  EXPECT_EQ(memory[7], 0);
}

TEST(JpegPixels, ColourBlocksLandInTheirQuadrants) {
  // 2×2 sampling for all three components (12 blocks per MCU). Luma DC 0
  // everywhere; Cb and Cr blocks carry their own DC, so each 8 × 8 quadrant
  // has its own colour: with Y = 128, Cb = 128 + b/8, Cr = 128 + r/8:
  //   R = 128 + 1.402 r/8, G = 128 - 0.34414 b/8 - 0.71414 r/8, B = 128 + 1.772 b/8.
  MiniJpeg j;
  j.width = 16;
  j.height = 16;
  j.components = 3;
  j.sampling[0][0] = j.sampling[0][1] = 2;
  j.sampling[1][0] = j.sampling[1][1] = 2;
  j.sampling[2][0] = j.sampling[2][1] = 2;
  // Blocks: 4 luma, then Cb (differences 80, -80, 0, 0 -> 80, 0, 0, 0),
  // then Cr (differences -40, 80, 0, -80 -> -40, 40, 40, -40).
  j.blocks.resize(12);
  j.blocks[4].dcDiff = 80;
  j.blocks[5].dcDiff = -80;
  j.blocks[8].dcDiff = -40;
  j.blocks[9].dcDiff = 80;
  j.blocks[11].dcDiff = -80;
  j.build();
  ImageHolder image(decodeExact(j.bytes()));
  ASSERT_TRUE(image);
  struct Quadrant {
    int x, y;
    int rgb[3];
  };
  const Quadrant quadrants[] = {
      {0, 0, {120, 128, 145}},  // Cb +10, Cr -5
      {8, 0, {135, 124, 128}},  // Cb 0, Cr +5
      {0, 8, {135, 124, 128}},  // Cb 0, Cr +5
      {8, 8, {120, 131, 128}},  // Cb 0, Cr -5
  };
  for (const Quadrant& q : quadrants)
    for (int y = q.y; y < q.y + 8; ++y)
      for (int x = q.x; x < q.x + 8; ++x) {
        const std::uint8_t* p = pixelAt(image.image, x, y);
        ASSERT_EQ(p[0], q.rgb[0]) << x << ", " << y;
        ASSERT_EQ(p[1], q.rgb[1]) << x << ", " << y;
        ASSERT_EQ(p[2], q.rgb[2]) << x << ", " << y;
        ASSERT_EQ(p[3], 0);
      }
}

TEST(JpegPixels, EmptyPictureIsARecordWithoutPixels) {
  for (int side : {0, 1}) {
    MiniJpeg j;
    j.width = side ? 0 : 8;
    j.height = side ? 8 : 0;
    j.build();
    ImageHolder image(decodeExact(j.bytes()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image.image->width, j.width);
    EXPECT_EQ(image.image->height, j.height);
  }
}

// The segment loop, on variations of one valid file.
TEST(JpegMarkers, SegmentLoop) {
  MiniJpeg j = greyPicture();
  ImageHolder reference(decodeExact(j.bytes()));
  ASSERT_TRUE(reference);
  const Bytes expected = imageBytes(reference.image);

  Bytes jfxx = j.app0;
  jfxx[7] = 'X';
  jfxx[8] = 'X';
  const Bytes comment = {0xFF, 0xFE, 0x00, 0x05, 'h', 'e', 'j'};
  const Bytes app15 = {0xFF, 0xEF, 0x00, 0x02};
  const Bytes restartZero = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00};
  const Bytes tables = concat({j.dqt, j.sof, j.dhtDc, j.dhtAc});

  struct Case {
    const char* name;
    Bytes file;
    bool decodes;
  };
  const Case cases[] = {
      {"no SOI", concat({j.app0, tables, j.sos, j.scan, j.eoi}), false},
      {"SOI bytes wrong", concat({{0xFF, 0xD9}, j.app0, tables, j.sos, j.scan, j.eoi}), false},
      {"no APP0", concat({j.soi, tables, j.sos, j.scan, j.eoi}), true},
      {"first APP0 is JFXX", concat({j.soi, jfxx, tables, j.sos, j.scan, j.eoi}), false},
      {"second APP0 is JFXX", concat({j.soi, j.app0, jfxx, tables, j.sos, j.scan, j.eoi}), true},
      {"APP0 cut after JF", concat({j.soi, {0xFF, 0xE0, 0x00, 0x04, 'J', 'F'}}), false},
      {"comment and APP15 skipped", concat({j.soi, comment, j.app0, app15, tables, j.sos, j.scan, j.eoi}), true},
      // FF FF: the first FF is a fill byte; more fill bytes follow.
      {"fill byte before DQT", concat({j.soi, j.app0, {0xFF}, tables, j.sos, j.scan, j.eoi}), true},
      {"fill bytes before an unknown segment", concat({j.soi, j.app0, {0xFF, 0xFF, 0xFF}, app15, tables, j.sos, j.scan, j.eoi}), true},
      {"file ends in fill bytes", concat({j.soi, j.app0, tables, {0xFF, 0xFF, 0xFF}}), false},
      {"byte other than FF where a marker begins", concat({j.soi, j.app0, {0x00}, tables, j.sos, j.scan, j.eoi}), false},
      {"EOI before SOS", concat({j.soi, j.app0, tables, j.eoi, j.sos, j.scan, j.eoi}), false},
      {"EOI and nothing else", concat({j.soi, j.eoi}), false},
      {"file ends after the tables", concat({j.soi, j.app0, tables}), false},
      {"DRI of 0: no restarts", concat({j.soi, j.app0, restartZero, tables, j.sos, j.scan, j.eoi}), true},
      {"no EOI", concat({j.soi, j.app0, tables, j.sos, j.scan}), true},
      {"DC table given as class byte 0x02", concat({j.soi, j.app0, j.dqt, j.sof, jpegtest::dhtSegment(0x02, jpegtest::dcSpec()), j.dhtAc, j.sos, j.scan, j.eoi}), true},
      {"SOS header cut short", concat({j.soi, j.app0, tables, Bytes(j.sos.begin(), j.sos.end() - 1)}), false},
  };
  for (const Case& c : cases) {
    ImageHolder image(decodeExact(c.file));
    EXPECT_EQ(bool(image), c.decodes) << c.name;
    if (image && c.decodes) {
      EXPECT_EQ(imageBytes(image.image), expected) << c.name;
    }
  }
}

TEST(JpegMarkers, RestartIntervals) {
  MiniJpeg j;
  j.width = 40;  // five MCUs in a row
  j.height = 8;
  j.restartInterval = 2;
  j.blocks = {{30, {}}, {-10, {}}, {60, {}}, {-20, {}}, {7, {}}};
  j.build();
  ImageHolder withRestarts(decodeExact(j.bytes()));
  ASSERT_TRUE(withRestarts);
  // The predictors restart at 0 after every second block: DC values
  // 30, 20 | 60, 40 | 7 → greys 131, 130 | 135, 133 | 128.
  const int greys[] = {131, 130, 135, 133, 128};
  for (int m = 0; m < 5; ++m) EXPECT_EQ(pixelAt(withRestarts.image, 8 * m, 0)[0], greys[m]) << m;

  // Markers are found at both restart points; their numbers are not checked.
  std::vector<std::size_t> markers;
  for (std::size_t i = 0; i + 1 < j.scan.size(); ++i)
    if (j.scan[i] == 0xFF && j.scan[i + 1] >= 0xD0 && j.scan[i + 1] <= 0xD7) markers.push_back(i);
  ASSERT_EQ(markers.size(), 2u);
  Bytes renumbered = j.bytes();
  std::size_t scanStart = renumbered.size() - j.scan.size() - j.eoi.size();
  renumbered[scanStart + markers[0] + 1] = 0xD5;
  ImageHolder image(decodeExact(renumbered));
  ASSERT_TRUE(image);
  EXPECT_EQ(imageBytes(image.image), imageBytes(withRestarts.image));

  Bytes missing = j.scan;
  missing.erase(missing.begin() + std::ptrdiff_t(markers[1]), missing.begin() + std::ptrdiff_t(markers[1]) + 2);
  MiniJpeg broken = j;
  broken.scan = missing;
  ImageHolder withoutMarker(decodeExact(broken.bytes()));
  EXPECT_FALSE(withoutMarker);
}

// A file supplies its own frame and tables: what an earlier decode left in
// the decoder never stands in for them.
TEST(JpegState, EarlierDecodeDoesNotLeak) {
  MiniJpeg j = greyPicture();
  const Bytes full = j.bytes();
  struct Case {
    const char* name;
    Bytes file;
  };
  MiniJpeg usesTableOne = j;
  usesTableOne.sos[6] = 0x11;  // DC table 1, AC table 1: never defined
  const Case cases[] = {
      {"no DQT", concat({j.soi, j.app0, j.sof, j.dhtDc, j.dhtAc, j.sos, j.scan, j.eoi})},
      {"no DC table", concat({j.soi, j.app0, j.dqt, j.sof, j.dhtAc, j.sos, j.scan, j.eoi})},
      {"no AC table", concat({j.soi, j.app0, j.dqt, j.sof, j.dhtDc, j.sos, j.scan, j.eoi})},
      {"no SOF0", concat({j.soi, j.app0, j.dqt, j.dhtDc, j.dhtAc, j.sos, j.scan, j.eoi})},
      {"scan uses tables 1", usesTableOne.bytes()},
  };
  for (const Case& c : cases) {
    ImageHolder before(decodeExact(full));
    ASSERT_TRUE(before);
    ImageHolder image(decodeExact(c.file));
    EXPECT_FALSE(image) << c.name;
  }
}

// 255 codes of length 9: 128 second-level tables.
jpegtest::HuffmanSpec longCodes() {
  jpegtest::HuffmanSpec spec;
  spec.counts[8] = 255;
  for (int i = 0; i < 255; ++i) spec.symbols.push_back(std::uint8_t(i));
  return spec;
}

TEST(JpegHuffman, PoolOfLookupTablesRunsOutCleanly) {
  MiniJpeg j = greyPicture();
  ImageHolder reference(decodeExact(j.bytes()));
  ASSERT_TRUE(reference);
  Bytes dc1 = jpegtest::dhtSegment(0x01, longCodes());
  Bytes ac1 = jpegtest::dhtSegment(0x11, longCodes());
  // 4 first-level and 128 second-level tables: room enough.
  ImageHolder oneLong(decodeExact(concat({j.soi, j.app0, dc1, j.dqt, j.sof, j.dhtDc, j.dhtAc, j.sos, j.scan, j.eoi})));
  ASSERT_TRUE(oneLong);
  EXPECT_EQ(imageBytes(oneLong.image), imageBytes(reference.image));
  // 256 second-level tables do not fit in the pool of 256 slots.
  ImageHolder twoLong(decodeExact(concat({j.soi, j.app0, dc1, ac1, j.dqt, j.sof, j.dhtDc, j.dhtAc, j.sos, j.scan, j.eoi})));
  EXPECT_FALSE(twoLong);
  // A table defined again gets new second-level tables.
  ImageHolder sameTwice(decodeExact(concat({j.soi, j.app0, dc1, dc1, j.dqt, j.sof, j.dhtDc, j.dhtAc, j.sos, j.scan, j.eoi})));
  EXPECT_FALSE(sameTwice);
}

TEST(JpegHuffman, BadTablesAndCodesFail) {
  MiniJpeg j = greyPicture();
  auto withTables = [&](const Bytes& dc, const Bytes& ac, const Bytes& scan) {
    return concat({j.soi, j.dqt, j.sof, dc, ac, j.sos, scan, j.eoi});
  };
  jpegtest::HuffmanSpec oneShortCode;  // "0" only: first-level entries 128..255 hold no code
  oneShortCode.counts[0] = 1;
  oneShortCode.symbols = {0};
  jpegtest::HuffmanSpec oneLongCode;  // "000000000" only: one second-level table, half empty
  oneLongCode.counts[8] = 1;
  oneLongCode.symbols = {0};
  jpegtest::HuffmanSpec tooMany;  // 257 symbols
  tooMany.counts[14] = 2;
  tooMany.counts[15] = 255;
  tooMany.symbols.assign(257, 0);
  jpegtest::HuffmanSpec overfull;  // three codes of length 1
  overfull.counts[0] = 3;
  overfull.symbols = {0, 1, 2};
  jpegtest::HuffmanSpec empty;

  Bytes dc0 = jpegtest::dhtSegment(0x00, oneShortCode);
  Bytes ac0 = jpegtest::dhtSegment(0x10, oneLongCode);
  struct Case {
    const char* name;
    Bytes file;
    bool decodes;
  };
  // Bits: DC "0", then the AC lookup: 8 zeros select the second-level
  // table, whose entries from 0x80 on hold no code.
  const Case cases[] = {
      {"covered codes", withTables(dc0, ac0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), true},
      {"first-level entry without a code", withTables(dc0, ac0, {0x80, 0x00}), false},
      {"second-level entry without a code", withTables(dc0, ac0, {0x00, 0x40}), false},
      {"empty DC table", withTables(jpegtest::dhtSegment(0x00, empty), ac0, {0x00}), false},
      {"257 symbols", withTables(jpegtest::dhtSegment(0x00, tooMany), ac0, {0x00}), false},
      {"more codes than bits allow", withTables(jpegtest::dhtSegment(0x00, overfull), ac0, {0x00}), false},
  };
  for (const Case& c : cases) {
    ImageHolder image(decodeExact(c.file));
    EXPECT_EQ(bool(image), c.decodes) << c.name;
  }
}

TEST(JpegHuffman, CoefficientPositions) {
  struct Case {
    const char* name;
    BlockSpec block;
    Bytes scan;  // when not empty, in place of the encoded block
    bool decodes;
  };
  const Case cases[] = {
      {"last coefficient at 63, no EOB", {0, {{62, 5}}}, {}, true},
      {"runs of 15 up to 63", {0, {{15, 1}, {15, 1}, {15, 1}, {14, 1}}}, {}, true},
      {"ZRL codes, then a term at 63", {0, {{20, 1}, {41, -2}}}, {}, true},
      {"run past 63", {0, {{15, 1}, {15, 1}, {15, 1}, {15, 1}}}, {}, false},
      // DC symbol 17 has the 5-bit code 10001: the data begins with it.
      {"DC size 17", {0, {}}, {0x8F, 0xFF, 0x00, 0xFF, 0x00}, false},
  };
  for (const Case& c : cases) {
    MiniJpeg j;
    j.blocks = {c.block};
    j.build();
    if (!c.scan.empty()) j.scan = c.scan;
    ImageHolder image(decodeExact(j.bytes()));
    EXPECT_EQ(bool(image), c.decodes) << c.name;
  }
}

// Past the end of a scan every bit is zero. Tables whose all-zero codes are
// a DC size of 5 and an AC term make every block from there on a full
// block with a growing DC; the result must be the one that real zero bytes
// give.
TEST(JpegScan, BitsPastTheEndReadAsZeros) {
  MiniJpeg j;
  j.width = 40;
  j.height = 24;
  j.components = 3;
  j.sampling[0][0] = j.sampling[0][1] = 2;
  j.blocks = {{12, {{0, 3}}}, {-40, {{4, 9}}}};
  j.build();
  jpegtest::HuffmanSpec dc = jpegtest::dcSpec();
  std::swap(dc.symbols[0], dc.symbols[5]);
  jpegtest::HuffmanSpec ac = jpegtest::acSpec();
  std::swap(ac.symbols[0], ac.symbols[2]);  // the all-zero code: run 0, size 1
  // Only the first few bytes of the scan were written with the standard
  // tables; with these tables they are simply other data.
  j.dhtDc = jpegtest::dhtSegment(0x00, dc);
  j.dhtAc = jpegtest::dhtSegment(0x10, ac);
  j.scan.resize(3);
  j.eoi.clear();
  ImageHolder cut(decodeExact(j.bytes()));
  ASSERT_TRUE(cut);
  MiniJpeg padded = j;
  padded.scan.resize(3 + 200000, 0x00);
  ImageHolder zeros(decodeExact(padded.bytes()));
  ASSERT_TRUE(zeros);
  EXPECT_EQ(imageBytes(cut.image), imageBytes(zeros.image));
  // The picture is not flat: the DC keeps growing block after block.
  EXPECT_NE(pixelAt(cut.image, 0, 0)[0], pixelAt(cut.image, 39, 23)[0]);
}

// Headers outside what this decoder reads, each edited into a valid file.
TEST(JpegHeaders, UnsupportedValuesAreRefused) {
  MiniJpeg colour;
  colour.width = 16;
  colour.height = 16;
  colour.components = 3;
  colour.sampling[0][0] = colour.sampling[0][1] = 2;
  colour.build();
  {
    ImageHolder control(decodeExact(colour.bytes()));
    ASSERT_TRUE(control);
  }
  // Offsets inside SOF0: 4 P, 5 Y, 7 X, 9 Nf, then C, HV, Tq from 10 on.
  // Inside SOS: 4 Ns, then Cs, TdTa from 5 on.
  struct Edit {
    const char* name;
    Bytes MiniJpeg::*segment;
    std::size_t offset;
    std::uint8_t value;
  };
  const Edit edits[] = {
      {"component identifier 0", &MiniJpeg::sof, 10, 0},
      {"component identifier 5", &MiniJpeg::sof, 13, 5},
      {"identifiers out of order", &MiniJpeg::sof, 13, 3},
      {"Tq 4 in SOF0", &MiniJpeg::sof, 12, 4},
      {"Tq 4 in DQT", &MiniJpeg::dqt, 4, 0x04},
      {"sampling 0", &MiniJpeg::sof, 11, 0x20},
      {"sampling 3", &MiniJpeg::sof, 11, 0x32},
      {"chroma denser than luma", &MiniJpeg::sof, 14, 0x21},
      {"luma 2x2, chroma denser vertically", &MiniJpeg::sof, 17, 0x13},
      {"Td 2", &MiniJpeg::sos, 6, 0x20},
      {"Ta 2", &MiniJpeg::sos, 8, 0x02},
      {"scan selector 4", &MiniJpeg::sos, 9, 4},
      {"scan Ss 1", &MiniJpeg::sos, 11, 1},
      {"scan Se 62", &MiniJpeg::sos, 12, 62},
  };
  for (const Edit& e : edits) {
    MiniJpeg j = colour;
    Bytes& segment = j.*e.segment;
    ASSERT_LT(e.offset, segment.size()) << e.name;
    segment[e.offset] = e.value;
    ImageHolder image(decodeExact(j.bytes()));
    EXPECT_FALSE(image) << e.name;
  }
  // A one-component scan of a three-component frame.
  MiniJpeg j = colour;
  j.sos = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  ImageHolder oneOfThree(decodeExact(j.bytes()));
  EXPECT_FALSE(oneOfThree);
}

TEST(JpegHeaders, SizeLimitsComeBeforeAllocation) {
  struct Case {
    int width, height;
    bool decodes;
  };
  // 16384 × 8 sits on the side limit; 16384 × 4097 is over the pixel limit.
  const Case cases[] = {{16385, 8, false}, {8, 16385, false}, {16384, 4097, false},
                        {65535, 65535, false}, {16384, 8, true}};
  for (const Case& c : cases) {
    MiniJpeg j;
    j.build();
    // Y and X at offsets 5 and 7 of SOF0.
    j.sof[5] = std::uint8_t(c.height >> 8);
    j.sof[6] = std::uint8_t(c.height);
    j.sof[7] = std::uint8_t(c.width >> 8);
    j.sof[8] = std::uint8_t(c.width);
    // A file of two hundred bytes cut inside its scan: one block with
    // nothing but a zero DC difference and an EOB, and the rest of the
    // picture from zero bits.
    j.scan = {0x00, 0x00};
    j.eoi.clear();
    Bytes file = j.bytes();
    ASSERT_LT(file.size(), 400u);
    ImageHolder image(decodeExact(file));
    EXPECT_EQ(bool(image), c.decodes) << c.width << " x " << c.height;
  }
}

// Under AddressSanitizer a failed allocation is the sanitizer's report,
// not a null pointer; the test runs in plain builds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#endif

#ifndef QV_ADDRESS_SANITIZER
// The output image is the decoder's one allocation; when it fails the
// decode gives null. Run in a child process whose address space is capped.
TEST(JpegMemoryDeathTest, FailedAllocationGivesNull) {
  MiniJpeg j;
  j.build();
  j.sof[5] = 0x10;  // 4096 rows
  j.sof[6] = 0x00;
  j.sof[7] = 0x40;  // of 16384 pixels: 256 MiB
  j.sof[8] = 0x00;
  j.scan.resize(2);
  j.eoi.clear();
  const Bytes file = j.bytes();
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(128) << 20;
        setrlimit(RLIMIT_AS, &limit);
        DecodedImage* image = decodeJpeg(file.data(), file.size());
        std::_Exit(image == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

// Every input the fuzzer ever crashed on, and every bad input kept beside
// them, must fail, with the failure its row names.
TEST(JpegCrashers, FailWithTheirOwnFailure) {
  using namespace jpeg_detail;
  const std::map<std::string, JpegError> expected = {
      {"ac-run-past-63.jpg", JpegErrorEntropyData},
      {"code-not-in-table.jpg", JpegErrorEntropyData},
      // Its DHT holds a DC code of 10 bits for size 0 (then the file goes
      // wrong): building the table once shifted a 32-bit value by 32.
      {"dc-code-of-ten-bits-and-size-0.jpg", JpegErrorStream},
      {"huge-frame.jpg", JpegErrorTooLarge},
      {"lookup-table-pool-exhausted.jpg", JpegErrorHuffmanTable},
      {"scan-without-frame.jpg", JpegErrorUndefined},
  };
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "fuzz" / "crashers" / "jpeg";
  int checked = checkRecordedInputs(folder, expected, [](const std::string&, const Bytes& file, JpegError failure) {
    ImageHolder image(decodeExact(file));
    EXPECT_FALSE(image);
    ASSERT_GT(decoder.errorCount, 0);
    EXPECT_EQ(decoder.errors[0], failure);
  });
  EXPECT_EQ(checked, int(expected.size()));
}

}  // namespace
