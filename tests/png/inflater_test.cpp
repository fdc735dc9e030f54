// The inflater against zlib, and hand-made streams for what zlib never writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "inflater.h"
#include "png_fixtures.h"
#include "temp_dir.h"
#include "work_memory.h"

using namespace png_detail;
namespace fs = std::filesystem;

namespace {

struct InflateResult {
  bool ok;
  Bytes out;
  FailureList failures;
};

// Each run gets the input in a fresh block of exactly its size.
InflateResult inflate(const Bytes& stream, std::size_t capacity) {
  Bytes input(stream);
  Bytes out(capacity ? capacity : 1);
  std::size_t written = 0;
  bool ok = inflateBuffer(input.empty() ? nullptr : input.data(), input.size(), out.data(), capacity,
                          &written);
  out.resize(written);
  return {ok, out, failures};
}

Bytes textBytes(std::size_t size) {
  const std::string words = "the quick brown fox jumps over the lazy dog while zlib watches ";
  Bytes out;
  std::uint32_t noise = 7;
  while (out.size() < size) {
    noise = noise * 1103515245u + 12345u;
    std::size_t start = (noise >> 16) % words.size();
    for (std::size_t i = start; i < words.size() && out.size() < size; ++i) out.push_back(std::uint8_t(words[i]));
    out.push_back(std::uint8_t(noise >> 24));
  }
  return out;
}

Bytes randomBytes(std::size_t size) {
  Bytes out(size);
  std::uint32_t noise = 99;
  for (auto& b : out) {
    noise = noise * 1664525u + 1013904223u;
    b = std::uint8_t(noise >> 24);
  }
  return out;
}

struct ZlibCase {
  const char* name;
  int level;
  int strategy;
  Bytes (*data)();
};

Bytes empty() { return {}; }
Bytes oneByte() { return {42}; }
Bytes text300k() { return textBytes(300000); }
Bytes random100k() { return randomBytes(100000); }
Bytes zeros1m() { return Bytes(1 << 20, 0); }
Bytes picture() { return photoSamples(512, 300, 3, 5); }
// Every byte value and long runs: literal codes of 9+ bits, length 258 matches.
Bytes mixed() {
  Bytes out = randomBytes(20000);
  Bytes run(5000, 0xAB);
  out.insert(out.end(), run.begin(), run.end());
  Bytes text = textBytes(50000);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Byte k with probability 2^-(k+1): literal codes of every length from 1
// bit up, so that entries of two and of three literals of every lengths
// that fit the 12 index bits together are built.
Bytes skewed() {
  Bytes out(200000);
  std::uint32_t noise = 5;
  for (auto& b : out) {
    noise = noise * 1664525u + 1013904223u;
    std::uint32_t bitsOf = noise >> 8;
    std::uint8_t k = 0;
    while (k < 20 && (bitsOf & 1)) {
      ++k;
      bitsOf >>= 1;
    }
    b = k;
  }
  return out;
}

const ZlibCase kZlibCases[] = {
    {"Empty", 6, Z_DEFAULT_STRATEGY, empty},
    {"OneByteStored", 0, Z_DEFAULT_STRATEGY, oneByte},
    {"TextLevel1", 1, Z_DEFAULT_STRATEGY, text300k},
    {"TextLevel9", 9, Z_DEFAULT_STRATEGY, text300k},
    {"TextFixedCodes", 6, Z_FIXED, text300k},
    {"TextHuffmanOnly", 6, Z_HUFFMAN_ONLY, text300k},
    {"RandomStored", 0, Z_DEFAULT_STRATEGY, random100k},
    {"RandomLevel6", 6, Z_DEFAULT_STRATEGY, random100k},
    {"ZerosRle", 6, Z_RLE, zeros1m},
    {"ZerosLevel9", 9, Z_DEFAULT_STRATEGY, zeros1m},
    {"PictureFiltered", 6, Z_FILTERED, picture},
    {"MixedLevel9", 9, Z_DEFAULT_STRATEGY, mixed},
    {"MixedFixed", 9, Z_FIXED, mixed},
    {"SkewedHuffmanOnly", 6, Z_HUFFMAN_ONLY, skewed},
};

void PrintTo(const ZlibCase& c, std::ostream* os) { *os << c.name; }

class InflateLikeZlib : public testing::TestWithParam<ZlibCase> {};

TEST_P(InflateLikeZlib, SameBytesAsZlib) {
  Bytes raw = GetParam().data();
  Bytes stream = zlibCompress(raw, GetParam().level, GetParam().strategy);
  ASSERT_FALSE(stream.empty());
  ASSERT_EQ(zlibInflate(stream, raw.size()), raw);
  InflateResult r = inflate(stream, raw.size());
  EXPECT_TRUE(r.ok) << "first failure " << (r.failures.count ? r.failures.codes[0] : 0);
  EXPECT_EQ(r.out, raw);
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateLikeZlib, testing::ValuesIn(kZlibCases),
                         [](const testing::TestParamInfo<ZlibCase>& info) { return info.param.name; });

TEST(Inflate, HeaderAndTrailerAreNotExamined) {
  Bytes raw = textBytes(5000);
  Bytes stream = zlibCompress(raw, 6, Z_DEFAULT_STRATEGY);
  // Wrong check bits, another method, a dictionary flag, no Adler-32, a wrong one.
  Bytes badHeader = stream;
  badHeader[0] = 0x07;
  badHeader[1] = 0xFF;
  Bytes noTrailer(stream.begin(), stream.end() - 4);
  Bytes badTrailer = stream;
  badTrailer.back() ^= 0x55;
  for (const Bytes& s : {badHeader, noTrailer, badTrailer}) {
    InflateResult r = inflate(s, raw.size());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, raw);
  }
}

TEST(Inflate, StoredBlocks) {
  // LEN 0 writes nothing and the next block follows; the header ends inside
  // a byte, so the rest of that byte is discarded before LEN.
  BitWriter w;
  w.bits(0, 1);
  w.bits(0, 2);
  w.alignToByte();
  w.bits(0, 16);
  w.bits(0xFFFF, 16);
  w.bits(1, 1);
  w.bits(1, 2);  // final fixed block: "A", end
  w.fixedLiteral('A');
  w.fixedLiteral(256);
  InflateResult r = inflate(w.zlibStream(), 10);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, Bytes{'A'});

  // Three 9-bit literals make the stored block's header end on a byte
  // boundary (3 + 27 + 7 + 3 = 40 bits): LEN follows with nothing dropped.
  BitWriter aligned;
  aligned.bits(0, 1);
  aligned.bits(1, 2);
  for (int s : {200, 201, 202}) aligned.fixedLiteral(s);
  aligned.fixedLiteral(256);
  aligned.bits(1, 1);
  aligned.bits(0, 2);
  ASSERT_EQ(aligned.bytes().size(), 5u);
  aligned.alignToByte();
  aligned.bits(3, 16);
  aligned.bits(0xFFFC, 16);
  for (std::uint8_t b : {7, 8, 9}) aligned.byte(b);
  r = inflate(aligned.zlibStream(), 6);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, (Bytes{200, 201, 202, 7, 8, 9}));
}

TEST(Inflate, StoredLengthMismatchWritesNothing) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(0, 2);
  w.alignToByte();
  w.bits(5, 16);
  w.bits(5, 16);
  for (int i = 0; i < 5; ++i) w.byte(1);
  InflateResult r = inflate(w.zlibStream(), 5);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.failures.contains(kStoredLengthMismatch));
  EXPECT_TRUE(r.out.empty());
}

TEST(Inflate, DistanceOneRepeatsLastByte) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedLiteral('z');
  w.fixedLiteral(285);  // length 258
  w.fixedDistance(0);   // distance 1
  w.fixedLiteral(256);
  InflateResult r = inflate(w.zlibStream(), 259);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, Bytes(259, 'z'));
}

TEST(Inflate, FixedCodeLongLiteralsAndShortEndCode) {
  // Symbols 144-255 use the 9-bit codes; 256 is the 7-bit all-zero code.
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  Bytes expected;
  for (int s = 0; s < 256; ++s) {
    w.fixedLiteral(s);
    expected.push_back(std::uint8_t(s));
  }
  w.code(0, 7);
  InflateResult r = inflate(w.zlibStream(), 256);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, expected);
}

// Streams that must fail, and how.
struct BadStream {
  const char* name;
  Bytes (*stream)();
  std::size_t capacity;
  int failure;
};

Bytes fixedBlockWith(std::initializer_list<int> literals, int distanceCode = -1) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  for (int s : literals) w.fixedLiteral(s);
  if (distanceCode >= 0) w.fixedDistance(distanceCode);
  w.fixedLiteral(256);
  return w.zlibStream();
}

Bytes reservedType() {
  BitWriter w;
  w.bits(1, 1);
  w.bits(3, 2);
  return w.zlibStream();
}
Bytes literal286() { return fixedBlockWith({'a', 286}); }
Bytes literal287() { return fixedBlockWith({'a', 287}); }
Bytes distance30() { return fixedBlockWith({'a', 257}, 30); }
Bytes distance31() { return fixedBlockWith({'a', 257}, 31); }
Bytes distanceBeforeStart() { return fixedBlockWith({'a', 'b', 257}, 2); }  // distance 3, 2 written
Bytes tooMuchOutput() { return fixedBlockWith({'a', 'b', 'c', 'd'}); }
Bytes matchPastEnd() { return fixedBlockWith({'a', 260}, 0); }  // 1 + 6 bytes
Bytes cutMidBlock() {
  Bytes s = zlibCompress(textBytes(2000), 6, Z_DEFAULT_STRATEGY);
  s.resize(s.size() / 2);
  return s;
}
Bytes nothing() { return {}; }
Bytes headerOnly() { return {0x78, 0x9C}; }

// A dynamic block header whose code-length code gives only lengths 1 to
// symbols 0 and 16: a repeat of the previous length comes first.
Bytes repeatWithoutPrevious() {
  BitWriter w;
  w.finalDynamicBlock(257, 1, 4);  // code lengths of symbols 16, 17, 18, 0
  w.bits(1, 3);   // 16: length 1
  w.bits(0, 3);   // 17
  w.bits(0, 3);   // 18
  w.bits(1, 3);   // 0: length 1
  w.code(1, 1);   // symbol 16 (codes: 0 -> symbol 0, 1 -> symbol 16)
  w.bits(0, 2);
  return w.zlibStream();
}

// Two literal codes of length 1 and a third one: over-subscribed.
Bytes oversubscribedCodeLengthCode() {
  BitWriter w;
  w.finalDynamicBlock(257, 1, 4);
  w.bits(1, 3);
  w.bits(1, 3);
  w.bits(1, 3);
  w.bits(0, 3);
  for (int i = 0; i < 8; ++i) w.bits(0, 8);
  return w.zlibStream();
}

// An incomplete code-length code (one code of length 2): the uncovered bit
// patterns must not be acted on.
Bytes uncoveredCodeLength() {
  BitWriter w;
  w.finalDynamicBlock(257, 1, 4);
  w.bits(0, 3);
  w.bits(0, 3);
  w.bits(0, 3);
  w.bits(2, 3);  // symbol 0: length 2, code 00
  w.code(3, 2);  // an uncovered pattern
  for (int i = 0; i < 8; ++i) w.bits(0xFF, 8);
  return w.zlibStream();
}

const BadStream kBadStreams[] = {
    {"ReservedBlockType", reservedType, 16, kBadCode},
    {"LiteralSymbol286", literal286, 16, kBadCode},
    {"LiteralSymbol287", literal287, 16, kBadCode},
    {"DistanceCode30", distance30, 16, kBadCode},
    {"DistanceCode31", distance31, 16, kBadCode},
    {"DistanceBeforeStart", distanceBeforeStart, 16, kDistanceTooFar},
    {"MoreOutputThanRoom", tooMuchOutput, 3, kOutputOverrun},
    {"MatchPastTheEnd", matchPastEnd, 5, kOutputOverrun},
    {"CutMidBlock", cutMidBlock, 4000, kTruncated},
    {"EmptyInput", nothing, 16, kTruncated},
    {"HeaderOnly", headerOnly, 16, kTruncated},
    {"RepeatWithoutPrevious", repeatWithoutPrevious, 16, kBadCode},
    {"OversubscribedCode", oversubscribedCodeLengthCode, 16, kBadCode},
    {"UncoveredCodeEntry", uncoveredCodeLength, 16, kBadCode},
};

void PrintTo(const BadStream& c, std::ostream* os) { *os << c.name; }

class InflateRefuses : public testing::TestWithParam<BadStream> {};

TEST_P(InflateRefuses, WithItsFailureCode) {
  InflateResult r = inflate(GetParam().stream(), GetParam().capacity);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.failures.contains(GetParam().failure))
      << "first failure " << (r.failures.count ? r.failures.codes[0] : 0);
  EXPECT_LE(r.out.size(), GetParam().capacity);
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateRefuses, testing::ValuesIn(kBadStreams),
                         [](const testing::TestParamInfo<BadStream>& info) { return info.param.name; });

// A stream longer than the buffer fills it with the stream's first bytes,
// decodes on to its end, and fails only then: every kind of block, and
// matches cut by the end of the buffer.
TEST(Inflate, LongerStreamFillsTheBufferThenFails) {
  Bytes raw = mixed();
  struct Variant {
    int level, strategy;
  };
  for (Variant v : {Variant{0, Z_DEFAULT_STRATEGY}, Variant{6, Z_FIXED}, Variant{9, Z_DEFAULT_STRATEGY},
                    Variant{6, Z_RLE}}) {
    Bytes stream = zlibCompress(raw, v.level, v.strategy);
    for (std::size_t capacity : {std::size_t(0), std::size_t(1), std::size_t(20003), std::size_t(21000),
                                 raw.size() - 1}) {
      InflateResult r = inflate(stream, capacity);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.failures.count, 1) << "level " << v.level << " capacity " << capacity;
      EXPECT_TRUE(r.failures.contains(kOutputOverrun));
      EXPECT_EQ(r.out, Bytes(raw.begin(), raw.begin() + long(capacity)))
          << "level " << v.level << " capacity " << capacity;
    }
  }
}

TEST(Inflate, EveryTruncatedPrefixFailsOrMatches) {
  // The end of input supplies zeros; a prefix may still decode if the bits
  // it lacks were only look-ahead, but never into anything but the original.
  Bytes raw = mixed();
  raw.resize(3000);
  for (int level : {0, 6}) {
    Bytes stream = zlibCompress(raw, level, Z_DEFAULT_STRATEGY);
    std::size_t deflateEnd = stream.size() - 4;
    for (std::size_t n = 0; n < stream.size(); ++n) {
      InflateResult r = inflate(Bytes(stream.begin(), stream.begin() + long(n)), raw.size());
      if (n >= deflateEnd) {
        EXPECT_TRUE(r.ok) << "prefix " << n;
        EXPECT_EQ(r.out, raw);
      } else if (r.ok) {
        ADD_FAILURE() << "prefix " << n << " of " << stream.size() << " decoded";
      }
    }
  }
}

TEST(Inflate, TwoDynamicBlocksReuseSecondaryTables) {
  // Text then random bytes: zlib starts a new dynamic block when the
  // statistics change, so the second block rebuilds the dynamic tables,
  // subtables included, over the first block's.
  Bytes raw = textBytes(100000);
  Bytes noise = randomBytes(100000);
  raw.insert(raw.end(), noise.begin(), noise.end());
  Bytes stream = zlibCompress(raw, 9, Z_DEFAULT_STRATEGY);
  InflateResult r = inflate(stream, raw.size());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, raw);
}

// A dynamic block written by hand. Literal/length lengths: 8 for 0-127, 0
// for 128-255, 1 for 256 (a complete code), 0 for 257-285; distance lengths
// 0 and 1. The zero run that covers 257-285 goes on into the first distance
// length, so it must split at HLIT.
TEST(Inflate, CodeLengthRunCrossesIntoDistanceLengths) {
  BitWriter w;
  w.finalDynamicBlock(286, 2, 19);
  // Code-length code: symbols 0, 1, 8 and 18 of length 2, so their codes are
  // 00, 01, 10 and 11 in that order.
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int symbol : order) w.bits(symbol == 0 || symbol == 1 || symbol == 8 || symbol == 18 ? 2 : 0, 3);
  auto put = [&w](int symbol) {
    int code = symbol == 0 ? 0 : symbol == 1 ? 1 : symbol == 8 ? 2 : 3;
    w.code(std::uint32_t(code), 2);
  };
  for (int i = 0; i < 128; ++i) put(8);
  put(18);
  w.bits(128 - 11, 7);  // 128 zeros: literals 128-255
  put(1);               // end of block: length 1
  put(18);
  w.bits(30 - 11, 7);   // 30 zeros: 257-285 and distance code 0
  put(1);               // distance code 1: length 1
  // Canonical codes: symbol 256 is "0", literal s is the 8-bit code 128 + s.
  w.code(128 + 'A', 8);
  w.code(128 + 'B', 8);
  w.code(0, 1);
  InflateResult r = inflate(w.zlibStream(), 2);
  EXPECT_TRUE(r.ok) << "first failure " << (r.failures.count ? r.failures.codes[0] : 0);
  EXPECT_EQ(r.out, (Bytes{'A', 'B'}));
}

// The fast loop's worst rounds: a literal entry of two or three literals,
// then a 258-byte match, which its word copies overrun the most at
// distance 1 (17 16-byte stores), less at 2 to 7, 8 to 15 and 16 on; and
// the same with one more literal before the match, which its length entry
// carries. A dynamic block whose literal/length code has four 2-bit codes
// ('a', 'b', end of block, length 258), so that "ab" and "abb" are one
// entry and so is 'b' with the length, and a single 1-bit distance code:
// `distance` literals 'a', then units of the literals and the match, then
// a stored block that keeps the input long enough for the fast loop to run
// to the last unit. Every
// capacity up to the whole output is tried, so one of them puts a worst
// round at the very end of the buffer: in a buffer of exactly that size,
// where the sanitizers see a stray byte, and in the same capacity followed
// by guard bytes, which must stay as they were.
struct WorstRounds {
  Bytes stream;
  Bytes output;
};

WorstRounds worstRoundStream(unsigned distance, const std::string& literals, int units) {
  static const unsigned kDistanceBase[12] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49};
  int distanceCode = 11;
  while (kDistanceBase[distanceCode] > distance) --distanceCode;
  const int extraBits = distanceCode < 4 ? 0 : distanceCode / 2 - 1;
  BitWriter w;
  w.bits(0, 1);  // not the last block
  w.bits(2, 2);
  w.bits(286 - 257, 5);
  w.bits(std::uint32_t(distanceCode), 5);  // distanceCode + 1 distance codes
  w.bits(19 - 4, 4);
  // Code-length code: lengths 0-15 have 4-bit codes, each its own value;
  // 16-18 none.
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int symbol : order) w.bits(symbol < 16 ? 4 : 0, 3);
  for (int symbol = 0; symbol < 286; ++symbol)
    w.code(symbol == 'a' || symbol == 'b' || symbol == 256 || symbol == 285 ? 2 : 0, 4);
  for (int code = 0; code <= distanceCode; ++code) w.code(code == distanceCode ? 1 : 0, 4);
  // Canonical codes: 'a' 00, 'b' 01, end 10, length 258 11; the distance 0.
  Bytes output;
  for (unsigned i = 0; i < distance; ++i) {
    w.code(0, 2);
    output.push_back('a');
  }
  for (int u = 0; u < units; ++u) {
    for (char literal : literals) {
      w.code(literal == 'a' ? 0 : 1, 2);
      output.push_back(std::uint8_t(literal));
    }
    w.code(3, 2);
    w.code(0, 1);
    w.bits(distance - kDistanceBase[distanceCode], extraBits);
    for (int i = 0; i < 258; ++i) output.push_back(output[output.size() - distance]);
  }
  w.code(2, 2);
  w.bits(1, 1);  // the last block: stored
  w.bits(0, 2);
  w.alignToByte();
  w.bits(32, 16);
  w.bits(0xFFFF ^ 32, 16);
  for (int i = 0; i < 32; ++i) {
    w.byte(std::uint8_t('0' + i));
    output.push_back(std::uint8_t('0' + i));
  }
  Bytes stream = w.zlibStream();
  const std::uint32_t check = std::uint32_t(adler32(1, output.data(), uInt(output.size())));
  for (int shift : {24, 16, 8, 0}) stream.push_back(std::uint8_t(check >> shift));
  return {stream, output};
}

TEST(Inflate, WorstRoundsStayInTheirBuffer) {
  // After a match: "ab" a two-literal entry and the length, "abb" a
  // three-literal one and the length, "abbb" the same and the length entry
  // that leads with 'b'. The first unit follows the 'a's before it.
  for (const char* literals : {"ab", "abb", "abbb"}) {
    for (unsigned distance : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 40u}) {
      SCOPED_TRACE(std::string(literals) + ", distance " + std::to_string(distance));
      const WorstRounds rounds = worstRoundStream(distance, literals, 3);
      const Bytes& stream = rounds.stream;
      const Bytes& expected = rounds.output;
      ASSERT_EQ(zlibInflate(stream, expected.size()), expected);
      for (std::size_t capacity = 0; capacity <= expected.size(); ++capacity) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        const bool whole = capacity == expected.size();
        InflateResult r = inflate(stream, capacity);
        ASSERT_EQ(r.ok, whole);
        if (!whole) {
          ASSERT_TRUE(r.failures.contains(kOutputOverrun));
        }
        ASSERT_EQ(r.out, Bytes(expected.begin(), expected.begin() + long(capacity)));
        Bytes guarded(capacity + 64, 0x5A);
        std::size_t written = 0;
        inflateBuffer(stream.data(), stream.size(), guarded.data(), capacity, &written);
        ASSERT_EQ(written, capacity);
        ASSERT_EQ(std::count(guarded.begin() + long(capacity), guarded.end(), 0x5A), 64)
            << "a byte after the buffer was written";
      }
    }
  }
}

TEST(TablePool, FixedTablesAreBuiltAtResetAndFreedAtRelease) {
  failures.clear();
  ASSERT_TRUE(resetTables());
  EXPECT_EQ(tablePoolState().tablesAllocated, 1);
  // A 9-bit fixed code and the 7-bit all-zero end code.
  unsigned length = 0;
  // Symbol 144: code 110010000, reversed into window order.
  std::uint32_t code = 0x190, bits = 0;
  for (int i = 0; i < 9; ++i) bits |= ((code >> (8 - i)) & 1) << i;
  EXPECT_EQ(lookupSymbol(1, bits, &length), 144u);
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(lookupSymbol(1, 0, &length), 256u);
  EXPECT_EQ(length, 7u);
  releaseTables();
  EXPECT_EQ(tablePoolState().tablesAllocated, 0);
}

// Codes of every length up to 15 bits, complete and incomplete, through the
// primary tables and their subtables: every symbol decodes from its own
// canonical code, whatever bits follow it, and an uncovered code decodes to
// nothing.
TEST(TablePool, EveryCodeDecodesToItsSymbol) {
  struct Code {
    const char* name;
    int slot;  // 2 distance, 3 literal/length, 4 code-length
    std::vector<std::uint8_t> lengths;
    std::uint32_t uncovered;  // a code no symbol has, in window order; 0: none
  };
  std::vector<Code> codes;
  {
    // Lengths 1 to 15 and one more 15: complete, one code per length.
    std::vector<std::uint8_t> l(286, 0);
    for (int i = 0; i < 15; ++i) l[std::size_t(i * 19)] = std::uint8_t(i + 1);
    l[285] = 15;
    codes.push_back({"OneCodeOfEachLength", 3, l, 0});
  }
  {
    // 256 literals of 15 bits under 16 primary indices, the end code of 1
    // bit: incomplete; 15 one-bits is no code.
    std::vector<std::uint8_t> l(257, 15);
    l[256] = 1;
    codes.push_back({"ManyLongLiterals", 3, l, 0x7FFF});
  }
  {
    // Literals of 9 and 10 bits, every length symbol of 12: incomplete.
    std::vector<std::uint8_t> l(286, 0);
    for (int i = 0; i < 256; ++i) l[std::size_t(i)] = i < 200 ? 9 : 10;
    for (int i = 256; i < 286; ++i) l[std::size_t(i)] = 12;
    codes.push_back({"MixedLongAndShort", 3, l, 0});
  }
  {
    // Two literals and two lengths of 2 bits: every literal's entries pair
    // it with the code after it, a literal or a length.
    std::vector<std::uint8_t> l(286, 0);
    l['a'] = l['b'] = l[257] = l[285] = 2;
    codes.push_back({"ShortLiteralsAndLengths", 3, l, 0});
  }
  {
    std::vector<std::uint8_t> l(30, 0);
    for (int i = 0; i < 14; ++i) l[std::size_t(i * 2)] = std::uint8_t(i + 1);
    l[29] = 14;
    codes.push_back({"DistancesOfEveryLength", 2, l, 0});
  }
  codes.push_back({"LoneDistance", 2, {0, 0, 1}, 1});
  codes.push_back({"CodeLengthCode", 4, {2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 0, 0, 0, 0, 0, 2, 0}, 0x7F});
  for (const Code& c : codes) {
    failures.clear();
    ASSERT_TRUE(resetTables());
    ASSERT_TRUE(buildCodeTable(int(c.lengths.size()), c.slot, c.lengths.data()))
        << c.name << ": failure " << (failures.count ? failures.codes[0] : 0);
    // Canonical codes, as RFC 1951 assigns them.
    unsigned count[16] = {}, next[16] = {};
    for (std::uint8_t l : c.lengths) ++count[l];
    count[0] = 0;
    for (unsigned l = 1, code = 0; l < 16; ++l) {
      code = (code + count[l - 1]) << 1;
      next[l] = code;
    }
    for (std::size_t symbol = 0; symbol < c.lengths.size(); ++symbol) {
      unsigned l = c.lengths[symbol];
      if (!l) continue;
      unsigned code = next[l]++, window = 0;
      for (unsigned i = 0; i < l; ++i) window |= ((code >> (l - 1 - i)) & 1) << i;
      for (std::uint32_t after : {0u, 0x5A5Au, 0xFFFFu}) {
        unsigned length = 0;
        EXPECT_EQ(lookupSymbol(c.slot, window | after << l, &length), symbol) << c.name;
        EXPECT_EQ(length, l) << c.name << " symbol " << symbol;
      }
    }
    if (c.uncovered) {
      unsigned length = 1;
      lookupSymbol(c.slot, c.uncovered, &length);
      EXPECT_EQ(length, 0u) << c.name;
    }
    releaseTables();
  }
}

TEST(TablePool, EveryAllocationFailureFailsCleanly) {
  // The tables are one block, allocated before the stream is read.
  Bytes raw = mixed();
  Bytes stream = zlibCompress(raw, 9, Z_DEFAULT_STRATEGY);
  int failuresSeen = 0;
  for (int n = 0; n < 200; ++n) {
    failAllocationsAfter(n);
    InflateResult r = inflate(stream, raw.size());
    failAllocationsAfter(-1);
    if (r.ok) {
      EXPECT_EQ(r.out, raw);
      EXPECT_GE(n, 1);
      break;
    }
    EXPECT_TRUE(r.failures.contains(kOutOfMemory));
    ++failuresSeen;
  }
  EXPECT_EQ(failuresSeen, 1);
  EXPECT_EQ(tablePoolState().tablesAllocated, 0);
}

}  // namespace

// Streams from an outside review of the fast loop's output margin: each
// puts a round of four two-literal entries and a 258-byte match 279 bytes
// before the end of a buffer larger than its output (65,536 bytes for the
// 65,523 of the first, 300 for the 287 of the others). Each is inflated into
// buffers of exactly its output's size, of 300 and of 65,536 bytes, where
// the sanitizers see a stray byte, and into the same capacities followed by
// guard bytes, which must stay as they were.
TEST(Inflate, OutputMarginStreamsStayInTheirBuffer) {
  const fs::path folder = fs::path(QV_SOURCE_DIR) / ".." / "shared" / "testdata" / "decoders";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "review streams not found at " << folder;
  for (const char* name : {"inflate-margin-off-by-one.zlib", "inflate-margin-cap300-dist1.zlib",
                           "inflate-margin-cap300-dist16.zlib"}) {
    SCOPED_TRACE(name);
    Bytes stream = readFileBytes((folder / name).string());
    Bytes expected = zlibInflate(stream, 1 << 17);
    ASSERT_FALSE(expected.empty());
    for (std::size_t capacity : {expected.size(), std::size_t(300), std::size_t(65536)}) {
      SCOPED_TRACE("capacity " + std::to_string(capacity));
      std::size_t kept = std::min(capacity, expected.size());
      InflateResult r = inflate(stream, capacity);
      EXPECT_EQ(r.ok, capacity >= expected.size());
      if (capacity < expected.size()) {
        EXPECT_TRUE(r.failures.contains(kOutputOverrun));
      }
      EXPECT_EQ(r.out, Bytes(expected.begin(), expected.begin() + long(kept)));
      for (std::uint8_t fill : {0x5A, 0xA5}) {
        Bytes out(capacity + 64, fill);
        std::size_t written = 0;
        inflateBuffer(stream.data(), stream.size(), out.data(), capacity, &written);
        EXPECT_EQ(written, kept);
        EXPECT_EQ(out[capacity], fill) << "the byte after the buffer was written";
        EXPECT_EQ(std::count(out.begin() + long(capacity), out.end(), fill), 64);
      }
    }
  }
}
