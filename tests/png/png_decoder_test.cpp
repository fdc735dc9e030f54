// decodePng on files the tests write themselves, against libpng where libpng
// decodes the same file and against known pixels where the rules are ours.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "inflater.h"
#include "pixel_rows.h"
#include "png_decoder.h"
#include "png_fixtures.h"
#include "recorded_inputs.h"
#include "temp_dir.h"
#include "work_memory.h"

using namespace png_detail;

// Beside PixelCase (png_fixtures.h), where GoogleTest looks for it.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

namespace {

Bytes rgba(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(std::uint8_t(v));
  return out;
}

// Decodes from a fresh block of exactly the file's size.
bool decode(const Bytes& file, RgbaImage* out) { return decodeWithOurs(Bytes(file), out); }

class DecodePixels : public testing::TestWithParam<PixelCase> {};

TEST_P(DecodePixels, GivesTheExpectedRgba) {
  const PixelCase& c = GetParam();
  RgbaImage image;
  ASSERT_TRUE(decode(makePng(c.spec), &image)) << "failure " << failures.codes[0];
  EXPECT_EQ(image.width, int(c.spec.width));
  EXPECT_EQ(image.height, int(c.spec.height));
  EXPECT_EQ(image.pixels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodePixels, testing::ValuesIn(pixelCases()),
                         [](const testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

// Every colour type and depth, every filter, odd sizes: the same pixels as
// libpng gives with our alpha rules.
TEST(DecodeLikeLibpng, EveryFormatFilterAndSize) {
  for (const NamedFile& f : formatMatrixFiles()) {
    RgbaImage ours, reference;
    ASSERT_TRUE(pngref::decode(f.file, &reference));
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(decode(f.file, &ours)) << "failure " << failures.codes[0];
    EXPECT_EQ(ours.width, reference.width);
    EXPECT_EQ(ours.height, reference.height);
    EXPECT_EQ(ours.pixels, reference.pixels);
  }
}

TEST(DecodeLikeLibpng, ZlibStrategiesAndChunkSplits) {
  // Image data in chunks down to one byte each, stored, fixed and dynamic
  // blocks: chunk boundaries fall inside codes, LEN/NLEN and stored bytes.
  Format f{6, 8};
  Bytes reference = formatFile(f, 23, 11, {0, 1, 2, 3, 4}, 3);
  RgbaImage expected;
  ASSERT_TRUE(decode(reference, &expected));
  PngSpec spec = zlibVariantsPicture();
  for (const ZlibVariant& v : kZlibVariants) {
    spec.level = v.level;
    spec.strategy = v.strategy;
    spec.idatSize = v.split;
    Bytes file = makePng(spec);
    RgbaImage ours, viaLibpng;
    ASSERT_TRUE(pngref::decode(file, &viaLibpng));
    ASSERT_TRUE(decode(file, &ours)) << variantName(v);
    EXPECT_EQ(ours.pixels, expected.pixels) << variantName(v);
    EXPECT_EQ(viaLibpng.pixels, expected.pixels);
  }
}

// Image data of `total` bytes in one dynamic block that ends on the fast
// loop's largest round, `gap` bytes before the end: bytes 0 and 1 have
// 2-bit codes, end of block and the lengths 3, 4 and 258 3-bit ones,
// distance 1 the only distance code. 0, then matches at distance 1 up to
// `gap` bytes before the end, so that a round starts there; in it an entry
// of three literals (1 0 1) and one of a literal (0) with the length 258
// (4 bytes stored, then 17 16-byte stores for the match: 276 in all); then
// matches for the last bytes, and empty stored blocks that keep the input
// the fast loop needs. Bytes 0 and 1 are also valid filter types.
Bytes worstRoundAtTheEnd(std::size_t total, std::size_t gap) {
  BitWriter w;
  w.bits(0, 1);  // not the last block
  w.bits(2, 2);
  w.bits(286 - 257, 5);
  w.bits(0, 5);  // one distance code
  w.bits(19 - 4, 4);
  // Code-length code: lengths 0-15 have 4-bit codes, each its own value.
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int symbol : order) w.bits(symbol < 16 ? 4 : 0, 3);
  for (int symbol = 0; symbol < 286; ++symbol) {
    const bool short2 = symbol < 2;
    const bool short3 = symbol == 256 || symbol == 257 || symbol == 258 || symbol == 285;
    w.code(short2 ? 2 : short3 ? 3 : 0, 4);
  }
  w.code(1, 4);
  // Canonical codes: 0 00, 1 01, end 100, length 3 101, 4 110, 258 111.
  auto literal = [&w](int byte) { w.code(std::uint32_t(byte), 2); };
  auto match = [&w](unsigned length) {
    w.code(length == 3 ? 5 : length == 4 ? 6 : 7, 3);
    w.code(0, 1);  // distance 1
  };
  // Cuts `n` bytes into matches of 258, 4 and 3.
  auto matches = [&match](std::size_t n) {
    for (; n > 264; n -= 258) match(258);
    for (; n % 3; n -= 4) match(4);
    for (; n; n -= 3) match(3);
  };
  literal(0);
  matches(total - gap - 1);
  for (int byte : {1, 0, 1, 0}) literal(byte);
  match(258);
  matches(gap - 262);
  w.code(4, 3);  // end of block
  for (int i = 0; i < 4; ++i) {
    w.bits(i == 3, 1);  // the last one is the last block
    w.bits(0, 2);
    w.alignToByte();
    w.bits(0, 16);
    w.bits(0xFFFF, 16);
  }
  Bytes stream = w.zlibStream();
  Bytes raw(total, 0);
  raw[total - gap] = 1;
  raw[total - gap + 2] = 1;
  const std::uint32_t check = std::uint32_t(adler32(1, raw.data(), uInt(raw.size())));
  for (int shift : {24, 16, 8, 0}) stream.push_back(std::uint8_t(check >> shift));
  return stream;
}

// The decoder's row window ends where its allocation ends, so under the
// sanitizers a store past the window is a reported overrun. These pictures
// end their image data at the window's end: the kept files put a round of
// eight literals and a 258-byte match there (the largest round when they
// were made); of the generated ones, two start the largest round now
// (worstRoundAtTheEnd) where it ends at the last byte and one byte later,
// where a margin one byte short would let it write past, and the others
// end on long runs of one byte.
TEST(DecodeLikeLibpng, RoundsEndingAtTheRowWindowsEnd) {
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "tests" / "png" / "fixtures";
  std::vector<NamedFile> files;
  for (const char* name : {"rgb-worst-round-at-window-end.png", "grey-worst-round-at-window-end.png"})
    files.push_back({name, readFileBytes((folder / name).string())});
  // 32 KiB of history, a 64 KiB batch and two rows: rows of 1024 bytes with
  // their filter byte fill it in 98 rows.
  struct Geometry {
    const char* name;
    std::uint32_t width;
    int colourType;
    int channels;
  };
  for (const Geometry& g : {Geometry{"rgb", 341, 2, 3}, Geometry{"grey", 1023, 0, 1}}) {
    const std::uint32_t height = 98;
    std::size_t rowBytes = std::size_t(g.width) * std::size_t(g.channels);
    PngSpec worst = rawSpec(g.width, height, g.colourType, 8, {});
    for (std::size_t gap : {276u, 275u})
      files.push_back({std::string(g.name) + "-worst-round-" + std::to_string(gap),
                       makePngWithStream(worst, worstRoundAtTheEnd((rowBytes + 1) * height, gap))});
    Bytes samples = photoSamples(g.width, height, g.channels, 7);
    // The last rows one byte over and over: runs of 258-byte matches at
    // distance 1 up to the last byte of the image data.
    std::fill(samples.end() - long(3 * rowBytes), samples.end(), std::uint8_t(128));
    for (int strategy : {0, 3}) {  // Z_DEFAULT_STRATEGY, Z_RLE
      PngSpec spec = rawSpec(g.width, height, g.colourType, 8, unfilteredRows(samples, rowBytes));
      spec.level = 9;
      spec.strategy = strategy;
      files.push_back({std::string(g.name) + (strategy ? "-rle" : "-default"), makePng(spec)});
    }
  }
  for (const NamedFile& f : files) {
    SCOPED_TRACE(f.name);
    RgbaImage ours, reference;
    ASSERT_TRUE(pngref::decode(f.file, &reference));
    ASSERT_TRUE(decode(f.file, &ours)) << "failure " << failures.codes[0];
    EXPECT_EQ(ours.width, reference.width);
    EXPECT_EQ(ours.height, reference.height);
    EXPECT_EQ(ours.pixels, reference.pixels);
  }
}

struct ChunkAt {
  std::string type;
  std::size_t start;   // the length field
  std::size_t data;    // the first content byte
  std::size_t length;
};

// The chunks of a well-formed file written by the fixtures.
std::vector<ChunkAt> chunksOf(const Bytes& file) {
  std::vector<ChunkAt> chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                         std::size_t(file[at + 2]) << 8 | file[at + 3];
    chunks.push_back({std::string(file.begin() + long(at + 4), file.begin() + long(at + 8)), at, at + 8, length});
    at += 12 + length;
  }
  return chunks;
}

// Inserts an empty chunk of `type` after every chunk of image data.
Bytes withEmptyChunksAfterImageData(const Bytes& file, const std::string& type) {
  Bytes out(file.begin(), file.begin() + 8);
  for (const ChunkAt& c : chunksOf(file)) {
    out.insert(out.end(), file.begin() + long(c.start), file.begin() + long(c.data + c.length + 4));
    if (c.type == "IDAT") {
      Bytes empty = chunk(type, {});
      out.insert(out.end(), empty.begin(), empty.end());
    }
  }
  return out;
}

TEST(DecodePng, EmptyChunksInsideImageDataAreSteppedOver) {
  PngSpec spec = rawSpec(5, 4, 2, 8, filterRows(photoSamples(15, 4, 1, 8), 15, 3, {1, 4}));
  spec.idatSize = 3;
  Bytes file = makePng(spec);
  RgbaImage expected, ours;
  ASSERT_TRUE(decode(file, &expected));
  ASSERT_TRUE(decode(withEmptyChunksAfterImageData(file, "IDAT"), &ours));
  EXPECT_EQ(ours.pixels, expected.pixels);
  // The image data goes on through a chunk of any type.
  ASSERT_TRUE(decode(withEmptyChunksAfterImageData(file, "tEXt"), &ours));
  EXPECT_EQ(ours.pixels, expected.pixels);
  // An empty first image-data chunk.
  Bytes stream = zlibCompress(spec.rows, 6, Z_DEFAULT_STRATEGY);
  PngSpec noData = spec;
  noData.idatSize = 0;
  Bytes emptyFirst = makePngWithStream(noData, {});
  Bytes second = chunk("IDAT", stream);
  emptyFirst.insert(emptyFirst.end() - 12, second.begin(), second.end());
  ASSERT_TRUE(decode(emptyFirst, &ours));
  EXPECT_EQ(ours.pixels, expected.pixels);
}

TEST(DecodePng, EveryTruncatedPrefixInAFreshBlock) {
  // Success exactly when the prefix holds the whole DEFLATE data (the
  // Adler-32 after it is not read); a prefix plus one stray byte too.
  for (const Format& f : {Format{2, 8}, Format{3, 4}, Format{6, 8}}) {
    Bytes file = formatFile(f, 9, 6, {0, 1, 2, 3, 4}, 11);
    RgbaImage full;
    ASSERT_TRUE(decode(file, &full));
    std::size_t deflateEnd = 0;
    for (const ChunkAt& c : chunksOf(file))
      if (c.type == "IDAT") deflateEnd = c.data + c.length - 4;
    for (std::size_t n = 0; n <= file.size(); ++n) {
      Bytes prefix(file.begin(), file.begin() + long(n));
      RgbaImage image;
      bool ok = decode(prefix, &image);
      EXPECT_EQ(ok, n >= deflateEnd) << "prefix " << n << " of " << file.size();
      if (ok) {
        EXPECT_EQ(image.pixels, full.pixels);
      }
      prefix.push_back(0x5A);
      if (n >= deflateEnd) {
        EXPECT_TRUE(decode(prefix, &image));
      } else {
        decode(prefix, &image);  // must only fail cleanly
      }
    }
  }
}

// Image data that inflates to more than the picture: the rows decode as they
// do without the surplus, and as libpng decodes them; whatever follows the
// last row is dropped. The picture's last row is black, so that zlib's
// matches run on from it into a surplus of zeros.
TEST(DecodePng, SurplusImageDataAfterTheLastRowIsDropped) {
  PngSpec spec = surplusBase();
  RgbaImage expected;
  ASSERT_TRUE(decode(makePng(spec), &expected));
  for (const NamedFile& c : surplusFiles()) {
    RgbaImage ours, viaLibpng;
    ASSERT_TRUE(decode(c.file, &ours)) << c.name << ": failure " << failures.codes[0];
    EXPECT_EQ(ours.width, 7) << c.name;
    EXPECT_EQ(ours.height, 5) << c.name;
    EXPECT_EQ(ours.pixels, expected.pixels) << c.name;
    ASSERT_TRUE(pngref::decode(c.file, &viaLibpng)) << c.name;
    EXPECT_EQ(viaLibpng.pixels, expected.pixels) << c.name;
  }
  // The surplus is still part of the stream: a stream cut inside it is
  // truncated, and damage in it is found.
  const Bytes megabyte = photoSamples(1024, 1024, 1, 12);
  PngSpec s = spec;
  s.rows.insert(s.rows.end(), megabyte.begin(), megabyte.end());
  Bytes stream = zlibCompress(s.rows, 9, Z_DEFAULT_STRATEGY);
  RgbaImage image;
  EXPECT_FALSE(decode(makePngWithStream(s, Bytes(stream.begin(), stream.begin() + long(stream.size() / 2))), &image));
  EXPECT_TRUE(failures.contains(kTruncated));
  Bytes reserved = zlibCompress(spec.rows, 0, Z_DEFAULT_STRATEGY);
  // Level 0 ends with a final stored block; mark it non-final and follow it
  // with a block of the reserved type 3.
  std::size_t lastHeader = reserved.size() - 4 - spec.rows.size() - 5;
  ASSERT_EQ(reserved[lastHeader], 1);
  reserved[lastHeader] = 0;
  reserved.insert(reserved.end() - 4, std::uint8_t(0x07));  // BFINAL 1, BTYPE 3
  EXPECT_FALSE(decode(makePngWithStream(spec, reserved), &image));
  EXPECT_TRUE(failures.contains(kBadCode));
}

// Files that must give no image, and the reason recorded.
struct BadFile {
  std::string name;
  Bytes file;
  int failure;
};

Bytes tinyRgbStream() { return zlibCompress({0, 1, 2, 3}, 6, Z_DEFAULT_STRATEGY); }

Bytes fileOf(std::initializer_list<Bytes> chunks) {
  Bytes file = kPngSignature;
  for (const Bytes& c : chunks) file.insert(file.end(), c.begin(), c.end());
  return file;
}

Bytes headerFile(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                 int compression = 0, int filter = 0, int interlace = 0) {
  std::size_t rowBytes = 4;
  Bytes rows(std::size_t(rowBytes + 1) * 2, 0);
  return fileOf({chunk("IHDR", ihdr(width, height, depth, colourType, compression, filter, interlace)),
                 chunk("IDAT", zlibCompress(rows, 6, Z_DEFAULT_STRATEGY)), chunk("IEND", {})});
}

std::vector<BadFile> badFiles() {
  std::vector<BadFile> cases;
  Bytes good = fileOf({chunk("IHDR", ihdr(1, 1, 8, 2)), chunk("IDAT", tinyRgbStream()), chunk("IEND", {})});
  cases.push_back({"EmptyFile", {}, kBadSignature});
  cases.push_back({"SevenSignatureBytes", Bytes(kPngSignature.begin(), kPngSignature.end() - 1), kBadSignature});
  for (int i : {0, 1, 4, 7}) {
    Bytes bad = good;
    bad[std::size_t(i)] ^= 0x20;
    cases.push_back({"SignatureByte" + std::to_string(i), bad, kBadSignature});
  }
  cases.push_back({"SignatureOnly", kPngSignature, kBadChunkOrder});
  cases.push_back({"Grey16Bit", headerFile(1, 1, 16, 0), kUnsupportedHeader});
  cases.push_back({"Truecolour16Bit", headerFile(1, 1, 16, 2), kUnsupportedHeader});
  cases.push_back({"Interlaced", headerFile(1, 1, 8, 2, 0, 0, 1), kUnsupportedHeader});
  cases.push_back({"CompressionMethod1", headerFile(1, 1, 8, 2, 1), kUnsupportedHeader});
  cases.push_back({"FilterMethod1", headerFile(1, 1, 8, 2, 0, 1), kUnsupportedHeader});
  for (int type : {1, 5, 7, 255}) cases.push_back({"ColourType" + std::to_string(type), headerFile(1, 1, 8, type), kUnsupportedHeader});
  for (int depth : {0, 3, 5, 9})
    cases.push_back({"GreyDepth" + std::to_string(depth), headerFile(1, 1, depth, 0), kUnsupportedHeader});
  for (int type : {2, 4, 6})
    for (int depth : {1, 2, 4})
      cases.push_back({"ColourType" + std::to_string(type) + "Depth" + std::to_string(depth),
                       headerFile(1, 1, depth, type), kUnsupportedHeader});
  cases.push_back({"PaletteDepth16", headerFile(1, 1, 16, 3), kUnsupportedHeader});
  cases.push_back({"ZeroWidth", headerFile(0, 1, 8, 2), kUnsupportedHeader});
  cases.push_back({"ZeroHeight", headerFile(1, 0, 8, 2), kUnsupportedHeader});
  Bytes shortHeader = ihdr(1, 1, 8, 2);
  shortHeader.pop_back();
  cases.push_back({"IhdrLength12", fileOf({chunk("IHDR", shortHeader), chunk("IDAT", tinyRgbStream())}),
                   kBadChunk});
  cases.push_back({"ImageDataBeforeHeader",
                   fileOf({chunk("IDAT", tinyRgbStream()), chunk("IHDR", ihdr(1, 1, 8, 2))}), kBadChunkOrder});
  cases.push_back({"NoImageData", fileOf({chunk("IHDR", ihdr(1, 1, 8, 2)), chunk("IEND", {})}), kBadChunkOrder});
  cases.push_back({"SecondHeader",
                   fileOf({chunk("IHDR", ihdr(1, 1, 8, 2)), chunk("IHDR", ihdr(1, 1, 8, 0)),
                           chunk("IDAT", tinyRgbStream())}),
                   kBadChunkOrder});
  cases.push_back({"PaletteImageWithoutPalette",
                   fileOf({chunk("IHDR", ihdr(1, 1, 8, 3)), chunk("IDAT", zlibCompress({0, 0}, 6, 0))}),
                   kBadChunkOrder});
  cases.push_back({"Palette257Entries",
                   fileOf({chunk("IHDR", ihdr(1, 1, 8, 3)), chunk("PLTE", Bytes(257 * 3, 1)),
                           chunk("IDAT", zlibCompress({0, 0}, 6, 0))}),
                   kBadChunk});
  cases.push_back({"PaletteLengthNotTriples",
                   fileOf({chunk("IHDR", ihdr(1, 1, 8, 3)), chunk("PLTE", Bytes(10, 1)),
                           chunk("IDAT", zlibCompress({0, 0}, 6, 0))}),
                   kBadChunk});
  cases.push_back({"Transparency257Entries",
                   fileOf({chunk("IHDR", ihdr(1, 1, 8, 3)), chunk("PLTE", Bytes(3, 1)),
                           chunk("tRNS", Bytes(257, 1)), chunk("IDAT", zlibCompress({0, 0}, 6, 0))}),
                   kBadChunk});
  {
    Bytes huge = fileOf({chunk("IHDR", ihdr(1, 1, 8, 2)), chunk("IDAT", tinyRgbStream())});
    Bytes negative = fileOf({chunk("IHDR", ihdr(1, 1, 8, 2))});
    Bytes header = {0x80, 0, 0, 0, 't', 'E', 'X', 't'};
    negative.insert(negative.end(), header.begin(), header.end());
    negative.insert(negative.end(), huge.begin() + 33, huge.end());
    cases.push_back({"ChunkLengthAbove2To31", negative, kBadChunk});
  }
  Bytes cutPalette = fileOf({chunk("IHDR", ihdr(1, 1, 8, 3)), chunk("PLTE", Bytes(30, 1))});
  cutPalette.resize(cutPalette.size() - 10);
  cases.push_back({"PaletteCutByEndOfFile", cutPalette, kBadChunk});
  cases.push_back({"LessImageDataThanPixels",
                   fileOf({chunk("IHDR", ihdr(1, 2, 8, 2)), chunk("IDAT", tinyRgbStream())}), kTruncated});
  {
    // The stream needs bytes from a next chunk whose header is cut short.
    Bytes stream = zlibCompress(Bytes(4 * 8, 7), 0, 0);
    Bytes file = fileOf({chunk("IHDR", ihdr(1, 8, 8, 2)), chunk("IDAT", Bytes(stream.begin(), stream.begin() + 20))});
    file.resize(file.size() - 4 + 9);  // CRC and the next chunk's length, partly
    cases.push_back({"ContinuationHeaderCut", file, kTruncated});
  }
  return cases;
}

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class DecodeRefuses : public testing::TestWithParam<BadFile> {};

TEST_P(DecodeRefuses, WithoutAnImage) {
  RgbaImage image;
  EXPECT_FALSE(decode(GetParam().file, &image));
  EXPECT_TRUE(failures.contains(GetParam().failure))
      << "first failure " << (failures.count ? failures.codes[0] : 0);
  EXPECT_EQ(tablePoolState().tablesAllocated, 0);  // work memory released on every path
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeRefuses, testing::ValuesIn(badFiles()),
                         [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST(DecodePng, OversizedHeadersAllocateNothingBig) {
  // Sides above 16384, more than 2^26 pixels, products that overflow 32 bits:
  // refused with nothing allocated at all.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {16385, 1}, {1, 16385}, {8193, 8193}, {16384, 4097}, {0x10000, 0x10000}, {0xFFFFFFFF, 0xFFFFFFFF}};
  for (auto size : sizes) {
    resetLargestWorkAllocation();
    RgbaImage image;
    EXPECT_FALSE(decode(headerFile(size.first, size.second, 8, 6), &image));
    EXPECT_TRUE(failures.contains(kUnsupportedHeader));
    EXPECT_EQ(largestWorkAllocation(), 0u) << size.first << "x" << size.second;
  }
  // The largest accepted picture is 2^26 pixels. Its image data is inflated
  // through a window of a few rows, and with less data than one row it
  // allocates nothing else.
  resetLargestWorkAllocation();
  RgbaImage image;
  EXPECT_FALSE(decode(headerFile(16384, 4096, 8, 0), &image));
  EXPECT_TRUE(failures.contains(kTruncated));
  EXPECT_GT(largestWorkAllocation(), 2u * 16385u);
  EXPECT_LT(largestWorkAllocation(), 1u << 20);
}

TEST(DecodePng, NothingLeaksFromOneDecodeIntoTheNext) {
  PngSpec first = rawSpec(2, 1, 3, 8, {0, 0, 3});
  first.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  first.transparency = {100, 101, 102, 103};
  RgbaImage image;
  ASSERT_TRUE(decode(makePng(first), &image));
  EXPECT_EQ(image.pixels, rgba({1, 2, 3, 100, 10, 11, 12, 103}));

  // A later file with a shorter palette: index 3 is not an old colour.
  PngSpec second = rawSpec(2, 1, 3, 8, {0, 0, 3});
  second.palette = {20, 21, 22};
  ASSERT_TRUE(decode(makePng(second), &image));
  EXPECT_EQ(image.pixels, rgba({20, 21, 22, 255, 0, 0, 0, 255}));

  // A file with image data but no header does not use the last one.
  Bytes headless = fileOf({chunk("IDAT", zlibCompress({0, 0, 3}, 6, 0)), chunk("IEND", {})});
  EXPECT_FALSE(decode(headless, &image));
  EXPECT_TRUE(failures.contains(kBadChunkOrder));
}

TEST(DecodePng, EveryAllocationFailureFailsCleanly) {
  Bytes file = formatFile({6, 8}, 40, 30, {0, 1, 2, 3, 4}, 2);
  RgbaImage expected;
  ASSERT_TRUE(decode(file, &expected));
  int failed = 0;
  for (int n = 0; n < 400; ++n) {
    failAllocationsAfter(n);
    RgbaImage image;
    bool ok = decode(file, &image);
    failAllocationsAfter(-1);
    if (ok) {
      EXPECT_EQ(image.pixels, expected.pixels);
      break;
    }
    EXPECT_TRUE(failures.contains(kOutOfMemory));
    ++failed;
  }
  // The tables, the row buffer and the result each fail once.
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(tablePoolState().tablesAllocated, 0);
}

// Filter arithmetic on two rows, against values worked out by hand.
TEST(RowFilters, PaethTiesAndAverageEdges) {
  struct Case {
    const char* name;
    int type;
    int bpp;
    Bytes above;  // empty: first row
    Bytes row;
    Bytes expected;
  };
  const Case cases[] = {
      // a = 110, b = 80, c = 100: pb = pc = 10 < pa = 20, so b.
      {"PaethPrefersAboveOverUpperLeft", 4, 1, {100, 80}, {10, 0}, {110, 80}},
      // a = 80, b = 110, c = 100: pa = pc = 10 < pb = 20, so a.
      {"PaethPrefersLeftOverUpperLeft", 4, 1, {100, 110}, {236, 0}, {80, 80}},
      // Row 0: Average adds a >> 1; Paeth adds a.
      {"AverageFirstRow", 3, 1, {}, {9, 1}, {9, 5}},
      {"PaethFirstRow", 4, 1, {}, {9, 1}, {9, 10}},
      // Later rows: the first bpp bytes of Average add b >> 1, Paeth adds b.
      {"AverageFirstPixel", 3, 2, {200, 100, 7}, {1, 1, 1}, {101, 51, 55}},
      {"PaethFirstPixel", 4, 2, {200, 100, 7}, {1, 1, 1}, {201, 101, 8}},
      {"UpFirstRowUnchanged", 2, 1, {}, {3, 4}, {3, 4}},
      {"FilterFiveUnchanged", 5, 1, {9, 9}, {3, 4}, {3, 4}},
  };
  for (const Case& c : cases) {
    Bytes row = c.row;
    unfilterRow(c.type, row.data(), c.above.empty() ? nullptr : c.above.data(), row.size(), c.bpp);
    EXPECT_EQ(row, c.expected) << c.name;
  }
}

// Inputs the fuzzer once crashed on, and bad inputs kept beside them: each
// must fail with the failure its row names, its work memory released.
TEST(DecodePng, RecordedCrashersFailWithTheirOwnFailure) {
  const std::map<std::string, FailureCode> expected = {};
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "fuzz" / "crashers" / "png";
  int checked = checkRecordedInputs(folder, expected, [](const std::string&, const Bytes& file, FailureCode failure) {
    RgbaImage image;
    EXPECT_FALSE(decode(file, &image));
    ASSERT_GT(failures.count, 0);
    EXPECT_EQ(failures.codes[0], failure);
    EXPECT_EQ(tablePoolState().tablesAllocated, 0);
  });
  if (checked == 0) GTEST_SKIP() << "no recorded crashers in " << folder;
}

}  // namespace
