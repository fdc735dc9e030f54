// Writes the inflate_tokens fuzzer's seed corpus: token programs aimed at the
// margins of the inflater's fast loop (rounds of literals and a 258-byte
// match starting a few bytes either side of the output margin, at distances
// that take each copy branch), matches ending exactly at the end of
// the output or of a chosen buffer, stored blocks at the end, outputs around
// 64 KiB, and each block kind and code shape.
//   make_inflate_tokens_corpus DIR
#include <cstdio>
#include <string>
#include <vector>

#include "token_program.h"

namespace {

using namespace inflate_tokens;

bool save(const std::string& dir, const std::string& name, const ProgramWriter& w) {
  std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(w.bytes().data(), 1, w.bytes().size(), f) == w.bytes().size();
  return std::fclose(f) == 0 && ok;
}

// Shape byte of a dynamic block whose codes may be 15 bits long.
constexpr std::uint8_t kLongLimit = 8;

const std::vector<std::uint8_t> kFourPairs = {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'};
// Three literals in one entry, then one that leads the match's length
// entry: the round that writes the most.
const std::vector<std::uint8_t> kThreeAndLeading = {'a', 'b', 'c', 'a'};

// Bytes up to `end` in a few frequent literals and then matches, the last
// token a match, so that a new fast-loop round starts at `end` (40 or more).
void prefixTo(ProgramWriter& w, std::size_t end) {
  std::vector<std::uint8_t> start;
  for (int i = 0; i < 32; ++i) start.push_back(std::uint8_t("abcd"[i % 4] + (i % 7 == 6)));
  w.literals(start);
  while (w.produced() < end) {
    std::size_t left = end - w.produced();
    unsigned length = left < 258 ? unsigned(left) : 258;
    if (left - length > 0 && left - length < 3) length = unsigned(left - 3);
    w.match(length, unsigned(1 + w.produced() % 29));
  }
}

// How the bytes after the round's match come. Either way empty stored
// blocks follow the round, so that the fast loop's input margin holds.
enum class Tail {
  kSameBlock,         // literals of the same dynamic block, rare ones; then the empty blocks
  kAfterEmptyStored,  // in the last of the empty stored blocks
};

void emptyStoredBlocks(ProgramWriter& w) {
  for (int i = 0; i < 4; ++i) w.block(kStored, 0);
}

// Rounds of `literals` (kFourPairs unless given) and a 258-byte match at
// `distance`, starting `gap` bytes before the end of a `total`-byte output.
ProgramWriter marginRound(std::size_t total, std::size_t gap, unsigned distance, Tail tail,
                          ProgramWriter w,
                          const std::vector<std::uint8_t>& literals = kFourPairs) {
  prefixTo(w, total - gap);
  w.literals(literals);
  w.match(258, distance);
  std::vector<std::uint8_t> rest;
  for (std::size_t i = 0; w.produced() + rest.size() < total; ++i)
    rest.push_back(std::uint8_t(0xF0 - 7 * i));
  if (tail == Tail::kAfterEmptyStored) emptyStoredBlocks(w);
  if (!rest.empty()) w.literals(rest);
  if (tail == Tail::kSameBlock) emptyStoredBlocks(w);
  return w;
}

std::string name(const char* what, std::size_t a, std::size_t b) {
  return std::string(what) + "-" + std::to_string(a) + "-" + std::to_string(b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_inflate_tokens_corpus DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;

  // The round 279 bytes before the end, at a distance for each copy branch.
  for (unsigned distance : {1u, 2u, 3u, 5u, 7u, 8u, 15u, 16u, 17u, 100u}) {
    ProgramWriter w(0, kDynamic, kLongLimit);
    ok &= save(dir, name("margin279-dist", distance, 4096),
               marginRound(4096, 279, distance, Tail::kAfterEmptyStored, w));
  }
  // Either side of it, the tail in the same block; the shorter or longer
  // buffer then puts its own end 279 bytes after the round's start.
  for (std::size_t gap : {270u, 275u, 278u, 280u, 283u, 290u}) {
    for (unsigned distance : {1u, 16u}) {
      ProgramWriter w = gap > 279 ? ProgramWriter::withShorterBuffer(unsigned(gap - 279), kDynamic, kLongLimit)
                                  : ProgramWriter(kLongerBuffer, kDynamic, kLongLimit,
                                                  std::uint8_t(279 - gap - 1));
      ok &= save(dir, name("gap", gap, distance), marginRound(1000, gap, distance, Tail::kSameBlock, w));
    }
  }
  // The round that writes the most where it writes the output's last byte,
  // and one byte later, where a margin one byte short would write past it.
  for (std::size_t gap : {276u, 275u}) {
    for (unsigned distance : {1u, 3u, 8u, 16u}) {
      ProgramWriter w(0, kDynamic, kLongLimit);
      ok &= save(dir, name("three-and-leading", gap, distance),
                 marginRound(4096, gap, distance, Tail::kAfterEmptyStored, w, kThreeAndLeading));
    }
  }
  // 287 bytes whose last match ends at the end, inflated into exactly 287
  // and into 300 bytes (the round is 279 bytes before the end of those).
  for (unsigned distance : {1u, 16u}) {
    ProgramWriter w(kLongerBuffer, kDynamic, kLongLimit, 12);
    w.literals({'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'});
    w.match(5, 4);
    w.literals(kFourPairs);
    w.match(258, distance);
    emptyStoredBlocks(w);
    ok &= save(dir, name("cap300-dist", distance, w.produced()), w);
  }
  // Matches of each length ending exactly at the end, in fixed blocks.
  for (unsigned length : {3u, 17u, 258u}) {
    ProgramWriter w(kShorterBuffer, kFixed, 0, 0);
    w.literals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    w.match(258, 17);
    w.repeat(3, 258);
    w.match(length, 16);
    ok &= save(dir, name("match-at-end", length, w.produced()), w);
  }
  // Outputs around 64 KiB: the round at the end, the tail stored; and the
  // same bytes in stored blocks of at most 65535 and of 257 * 200 bytes.
  for (std::size_t total : {65535u, 65536u, 65537u}) {
    ProgramWriter w(0, kDynamic, kLongLimit);
    ok &= save(dir, name("64k-margin279", total, 1), marginRound(total, 279, 1, Tail::kAfterEmptyStored, w));
  }
  for (std::uint8_t shape : {0, 200}) {
    ProgramWriter w(kShorterBuffer, kStored, shape, 0);
    w.literals({'s', 't', 'o', 'r', 'e', 'd'});
    w.match(258, 6);
    w.repeat(64, 258);
    w.repeat(64, 258);
    w.repeat(64, 258);
    w.repeat(61, 258);
    w.literal('!');
    ok &= save(dir, name("stored-64k", shape, w.produced()), w);
  }
  // Each code shape of a dynamic block over the same tokens, across blocks
  // of every kind.
  const std::uint8_t shapes[] = {0, 8, kAllSymbols, kAllSymbols | kScaledCounts | 8, kScaledCounts | 3,
                                 kNoRuns, kOneDistanceCode};
  for (std::uint8_t shape : shapes) {
    ProgramWriter w(0, kDynamic, shape);
    std::vector<std::uint8_t> text;
    for (int i = 0; i < 200; ++i) text.push_back(std::uint8_t((i * 37) ^ (i >> 3)));
    w.literals(text);
    w.match(40, 100);
    w.match(3, 1);
    w.block(kFixed, 0);
    w.match(258, 200);
    w.block(kDynamic, std::uint8_t(shape | kOneDistanceCode));
    w.literals({'x', 'y', 'z'});
    w.block(kStored, 1);
    w.match(200, 30);
    w.block(kDynamicLongCodes, shape);
    w.literals(text);
    w.match(258, 32768 < w.produced() ? 32768 : unsigned(w.produced()));
    ok &= save(dir, name("shapes", shape, w.produced()), w);
  }
  // No output at all; and empty blocks of each kind.
  ok &= save(dir, "empty", ProgramWriter(0, kFixed, 0));
  {
    ProgramWriter w(kShorterBuffer, kStored, 0, 0);
    w.block(kDynamic, 0);
    w.block(kDynamicLongCodes, kOneDistanceCode);
    w.block(kFixed, 0);
    w.literal(42);
    w.block(kStored, 0);
    ok &= save(dir, "empty-blocks", w);
  }
  if (!ok) std::fprintf(stderr, "make_inflate_tokens_corpus: could not write %s\n", dir.c_str());
  return ok ? 0 : 1;
}
