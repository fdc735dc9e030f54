// Bits for hand-made DEFLATE streams (RFC 1951): fields least significant bit
// first, Huffman codes most significant bit first. Header-only, so that the
// fuzz targets, which are built without the tests too, can use it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bytes.h"

class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    while (count > 0) {
      if (used == 0) out.push_back(0);
      int take = 8 - used < count ? 8 - used : count;
      out.back() = std::uint8_t(out.back() | ((value & ((1u << take) - 1)) << used));
      value >>= take;
      count -= take;
      used = (used + take) & 7;
    }
  }
  void code(std::uint32_t value, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((value >> i) & 1) << (length - 1 - i);
    bits(reversed, length);
  }
  // The fixed literal/length code of a symbol 0-287 and the 5-bit fixed
  // distance code.
  void fixedLiteral(int symbol) {
    if (symbol < 144)
      code(std::uint32_t(0x30 + symbol), 8);
    else if (symbol < 256)
      code(std::uint32_t(0x190 + symbol - 144), 9);
    else if (symbol < 280)
      code(std::uint32_t(symbol - 256), 7);
    else
      code(std::uint32_t(0xC0 + symbol - 280), 8);
  }
  void fixedDistance(int code) { this->code(std::uint32_t(code), 5); }
  // The rest of the last byte stays zero.
  void alignToByte() { used = 0; }
  // The header of a final block with dynamic codes: counts of literal/length
  // codes (257..288), distance codes (1..32) and code-length codes (4..19).
  void finalDynamicBlock(int literalCodes, int distanceCodes, int codeLengthCodes) {
    bits(1, 1);  // BFINAL
    bits(2, 2);  // BTYPE: dynamic codes
    bits(std::uint32_t(literalCodes - 257), 5);
    bits(std::uint32_t(distanceCodes - 1), 5);
    bits(std::uint32_t(codeLengthCodes - 4), 4);
  }
  void byte(std::uint8_t value) { bits(value, 8); }
  // The stream so far, after the two zlib header bytes 0x78 0x01.
  Bytes zlibStream() const {
    Bytes stream(2 + out.size());
    stream[0] = 0x78;
    stream[1] = 0x01;
    std::copy(out.begin(), out.end(), stream.begin() + 2);
    return stream;
  }
  const Bytes& bytes() const { return out; }

 private:
  Bytes out;
  int used = 0;  // bits used in the last byte
};
