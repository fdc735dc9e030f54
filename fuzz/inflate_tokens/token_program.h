// The input of the inflate_tokens fuzzer: a program of DEFLATE tokens, from
// which the fuzzer writes a valid zlib stream and knows the bytes it holds.
//
// Three header bytes (missing ones read as 0):
//   h0  bit 0: also inflate into a buffer shorter than the output, by
//              1 + h2 + 256 * (h0 >> 4) bytes (at least 0 bytes remain);
//       bit 1: also inflate into a buffer longer than the output, by 1 + h2;
//       bits 2-3: the first block's kind (BlockKind).
//   h1  the first block's shape (see below).
//   h2  the size byte of the checks above.
// Then operations, one opcode byte each:
//   00-3F  literals: (op & 0x3F) + 1 bytes follow, each one literal.
//   40-7F  a match of length 3 + L, L the next byte. Its distance, by
//          (op >> 4) & 3: 0: 1 + (op & 15); 1: 1 + the next byte; 2: 1 + the
//          next two bytes (little-endian); 3: the window less (op & 15). The
//          window is min(bytes so far, 32768); a distance past it is taken
//          modulo it. A match before the first byte is dropped.
//   80-BF  the previous literals or match again, (op & 0x3F) + 1 more times.
//   C0-FF  a new block: kind op & 3, shape the next byte.
// The last block is the final one. Output stops at kMaxOutput bytes, the
// program at kMaxTokens tokens.
//
// A block's shape byte s: stored blocks are cut into blocks of at most
// s * 257 bytes (s = 0: 65535). Dynamic blocks get Huffman codes from their
// symbol counts, at most 7 + (s & 15) % 9 bits long (longer where the
// alphabet needs it); s & 16: every symbol of the alphabets gets a code;
// s & 32: the counts are scaled by pseudo-random powers of two, for long
// codes and subtables; s & 64: code lengths written without runs; s & 128:
// a block without matches codes one distance code of 1 bit instead of none.
// The long-code kind is a dynamic block with s & (16 | 32) always set and
// 15-bit codes allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inflate_tokens {

enum BlockKind : std::uint8_t { kStored = 0, kFixed = 1, kDynamic = 2, kDynamicLongCodes = 3 };

constexpr std::uint8_t kLiteralsOp = 0x00;
constexpr std::uint8_t kMatchOp = 0x40;
constexpr std::uint8_t kRepeatOp = 0x80;
constexpr std::uint8_t kBlockOp = 0xC0;

constexpr std::uint8_t kShorterBuffer = 1;
constexpr std::uint8_t kLongerBuffer = 2;

constexpr std::uint8_t kAllSymbols = 16;
constexpr std::uint8_t kScaledCounts = 32;
constexpr std::uint8_t kNoRuns = 64;
constexpr std::uint8_t kOneDistanceCode = 128;

constexpr std::size_t kMaxOutput = std::size_t(1) << 20;
constexpr std::size_t kMaxTokens = std::size_t(1) << 18;

// Writes programs, for the seed corpus. Distances given here are exact.
class ProgramWriter {
 public:
  ProgramWriter(std::uint8_t flags, BlockKind first, std::uint8_t shape, std::uint8_t size = 0)
      : bytes_{std::uint8_t(flags | first << 2), shape, size} {}
  // The shorter-buffer check with a buffer `deficit` (1..4096) bytes short.
  static ProgramWriter withShorterBuffer(unsigned deficit, BlockKind first, std::uint8_t shape) {
    ProgramWriter w(std::uint8_t(kShorterBuffer | ((deficit - 1) >> 8) << 4), first, shape,
                    std::uint8_t(deficit - 1));
    return w;
  }

  void literals(const std::vector<std::uint8_t>& values) {
    for (std::size_t at = 0; at < values.size(); at += 64) {
      std::size_t n = values.size() - at < 64 ? values.size() - at : 64;
      bytes_.push_back(std::uint8_t(kLiteralsOp | (n - 1)));
      bytes_.insert(bytes_.end(), values.begin() + long(at), values.begin() + long(at + n));
      produced_ += n;
    }
  }
  void literal(std::uint8_t value) { literals({value}); }
  // length 3..258, distance 1..min(produced, 32768).
  void match(unsigned length, unsigned distance) {
    if (distance <= 16) {
      bytes_.push_back(std::uint8_t(kMatchOp | (distance - 1)));
      bytes_.push_back(std::uint8_t(length - 3));
    } else if (distance <= 256) {
      bytes_.push_back(std::uint8_t(kMatchOp | 0x10));
      bytes_.push_back(std::uint8_t(length - 3));
      bytes_.push_back(std::uint8_t(distance - 1));
    } else {
      bytes_.push_back(std::uint8_t(kMatchOp | 0x20));
      bytes_.push_back(std::uint8_t(length - 3));
      bytes_.push_back(std::uint8_t(distance - 1));
      bytes_.push_back(std::uint8_t((distance - 1) >> 8));
    }
    produced_ += length;
  }
  // The previous operation `times` (1..64) more times; `bytesEach` is what
  // it produced once.
  void repeat(unsigned times, std::size_t bytesEach) {
    bytes_.push_back(std::uint8_t(kRepeatOp | (times - 1)));
    produced_ += times * bytesEach;
  }
  void block(BlockKind kind, std::uint8_t shape) {
    bytes_.push_back(std::uint8_t(kBlockOp | kind));
    bytes_.push_back(shape);
  }
  // Bytes the program has produced so far.
  std::size_t produced() const { return produced_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t produced_ = 0;
};

}  // namespace inflate_tokens
