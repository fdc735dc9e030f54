// Entropy decoding: the bit reader, Huffman symbols, the blocks of each MCU,
// the MCU loop and restart intervals.
#include <cstring>

#include "image/jpeg/jpeg_state.h"

namespace jpeg_detail {
namespace {

// The entropy-coded data in a 64-bit word whose bit 63 is the next bit.
// The top `count` bits are valid; below them lie zeros or, after a refill of
// eight bytes at once, the first bits of the bytes that follow, which the
// next refill ORs in again unchanged.
struct BitReader {
  std::uint64_t bits;
  int count;
  const std::uint8_t* position;
  const std::uint8_t* end;
};

// A byte at a time, up to 57..64 valid bits. Past the end of the data the
// reader delivers zero bytes. A 0xFF is delivered as one byte of data, and
// the bytes after it are dropped up to and including the first that is not
// 0xFF: the 0x00 of byte stuffing, or a marker code with the 0xFF fill bytes
// that may come before it (FF FF FF D0). So a restart marker reads as a
// single 0xFF however many fill bytes precede it. Every byte it reads lies
// below `end`.
// (By value, so that the reader's fields can stay in registers where it is
// used.)
BitReader refilledCarefully(BitReader r) {
  while (r.count <= 56) {
    std::uint64_t byte = 0;
    if (r.position < r.end) {
      byte = *r.position++;
      if (byte == 0xFF) {
        while (r.position < r.end && *r.position == 0xFF) ++r.position;
        if (r.position < r.end) ++r.position;
      }
    }
    r.bits |= byte << (56 - r.count);
    r.count += 8;
  }
  return r;
}

// Eight bytes as one big-endian number.
inline std::uint64_t loadBigEndian(const std::uint8_t* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return __builtin_bswap64(word);
#else
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = word << 8 | p[i];
  return word;
#endif
}

// Tops the word up to 57..64 valid bits; called with fewer than 57. Where
// eight bytes remain and none of them is 0xFF, they are plain data: as many
// whole bytes as fit are taken at once. Otherwise, near the end of the data
// or near a 0xFF (stuffing, a marker, fill bytes), the careful reader does it.
// Worst-case read of the fast path: the eight bytes position[0..7], inside
// its margin end - position >= 8; of those it takes at most seven (count is
// at least 0, so (63 - count) >> 3 <= 7) and never one that is 0xFF.
inline void refill(BitReader& r) {
  if (r.end - r.position >= 8) {
    const std::uint64_t word = loadBigEndian(r.position);
    const std::uint64_t ones = 0x0101010101010101ull;
    // A zero byte in ~word, that is a 0xFF byte in word.
    if (((~word - ones) & word & (ones << 7)) == 0) {
      r.bits |= word >> r.count;
      r.position += (63 - r.count) >> 3;
      r.count |= 56;
      return;
    }
  }
  r = refilledCarefully(r);
}

// Drops n bits (0..32) of the valid ones.
inline void consumeBits(BitReader& r, int n) {
  r.bits <<= n;
  r.count -= n;
}

void startBitReader(BitReader& r) {
  r.bits = 0;
  r.count = 0;
  refill(r);
}

// The s bits (1..16) at the top of `bits` as a signed value: EXTEND of
// ITU-T T.81, F.2.2.1.
inline std::int32_t extend(std::uint64_t bits, int s) {
  std::int32_t v = std::int32_t(bits >> (64 - s));
  if (v < (1 << (s - 1))) v -= (1 << s) - 1;
  return v;
}

// 32-bit wrapping arithmetic: damaged data may push predictors and products
// past the int32 range, which must not be undefined behaviour.
inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return std::int32_t(std::uint32_t(a) + std::uint32_t(b));
}
inline std::int32_t wrapMultiply(std::int32_t a, std::int32_t b) {
  return std::int32_t(std::uint32_t(a) * std::uint32_t(b));
}

// Once the data has run out and the bit buffer holds only zeros, every
// block of a component decodes to the same DC difference and AC terms. The
// first such block is kept and replayed for the rest, so that a short file
// that claims a large picture costs the reconstruction only, not millions
// of symbol decodes of zero bits.
struct ZeroBitsBlock {
  bool known;
  unsigned extent;
  std::int32_t dcDiff;
  alignas(16) float coefficients[64];
};

// The code that the bits begin with, when it is longer than kLookupBits:
// its length and symbol, or false when no code of the table begins there.
// Codes of one length are consecutive numbers above those of the shorter
// lengths, so the first length whose largest code is not below the bits
// read at that length is the code's.
bool decodeLongCode(const HuffmanTable& table, std::uint64_t bits, int& length, int& symbol) {
  for (int len = kLookupBits + 1; len <= 16; ++len) {
    const std::int32_t code = std::int32_t(bits >> (64 - len));
    if (code <= table.maxCode[len]) {
      const std::int32_t index = table.valueOffset[len] + code;
      if (index < 0 || index > 255) return false;  // not for a table built as ours are
      length = len;
      symbol = table.symbols[index];
      return true;
    }
  }
  return false;
}

// The code at the top of the bits: its length and symbol from the entry,
// or from the canonical order for longer codes. False when no code matches.
QV_JPEG_INLINE bool decodeCode(const HuffmanTable& table, std::uint32_t entry, std::uint64_t bits,
                               int& length, int& symbol) {
  length = int(entry >> 4) & 15;
  symbol = int(entry >> 8) & 0xFF;
  return length != 0 || decodeLongCode(table, bits, length, symbol);
}

// One block of the MCU as the scan lays it out: the component, its tables,
// the block's place in the component's sample area, and the component's
// zero-bits block.
struct McuBlock {
  JpegComponent* component;
  const HuffmanTable* dcTable;
  const HuffmanTable* acTable;
  const std::int32_t* quant;
  int h;
  int v;
  ZeroBitsBlock* zeroBits;
};

// The entropy-coded part of one block: the DC difference, and the AC terms
// dequantised into `coefficients` (zero on entry) in block order; `extent`
// gathers the extent bits of the terms stored (0: none). Every symbol
// starts with at least 32 valid bits: enough for a code of up to 16 bits
// and a magnitude of up to 16.
QV_JPEG_INLINE bool readBlock(BitReader& r, const McuBlock& b, std::int32_t& diff, unsigned& extent,
                              float* coefficients) {
  const HuffmanTable& dcTable = *b.dcTable;
  const HuffmanTable& acTable = *b.acTable;
  const std::int32_t* quant = b.quant;
  constexpr int kIndexShift = 64 - kLookupBits;

  if (r.count < 32) refill(r);
  std::uint32_t entry = dcTable.entries[r.bits >> kIndexShift];
  if (entry & kReadyLengthMask) {
    consumeBits(r, int(entry & kReadyLengthMask));
    diff = std::int32_t(entry >> 16) - kValueBias;
  } else {
    int length, s;
    if (!decodeCode(dcTable, entry, r.bits, length, s) || s > 16) {
      recordError(JpegErrorEntropyData);
      return false;
    }
    consumeBits(r, length);
    diff = 0;
    if (s > 0) {
      diff = extend(r.bits, s);
      consumeBits(r, s);
    }
  }

  unsigned terms = 0;
  int k = 1;
  while (k < 64) {
    if (r.count < 32) refill(r);
    entry = acTable.entries[r.bits >> kIndexShift];
    std::int32_t value;
    if (entry & kReadyLengthMask) {
      consumeBits(r, int(entry & kReadyLengthMask));
      value = std::int32_t(entry >> 16) - kValueBias;
      if (value == 0) break;  // EOB
      k += int(entry >> 12) & 15;
    } else {
      int length, symbol;
      if (!decodeCode(acTable, entry, r.bits, length, symbol)) {
        recordError(JpegErrorEntropyData);
        return false;
      }
      const int size = symbol & 15;
      value = size > 0 ? extend(r.bits << length, size) : 0;
      consumeBits(r, length + size);
      if (symbol == 0x00) break;  // EOB
      if (symbol == 0xF0) {       // ZRL: sixteen zeros
        k += 16;
        continue;
      }
      k += symbol >> 4;
    }
    if (k > 63) {
      recordError(JpegErrorEntropyData);
      return false;
    }
    if (value != 0) {
      coefficients[kBlockOrder.index[k]] = float(wrapMultiply(value, quant[k]));
      terms |= kBlockOrder.extent[k];
    }
    ++k;
  }
  extent = terms;
  return true;
}

// The DC term, and the block's samples. False when the dequantised DC term
// is beyond kDcBound.
QV_JPEG_INLINE bool finishBlock(const McuBlock& b, std::int32_t diff, unsigned extent,
                                float* coefficients) {
  JpegComponent& c = *b.component;
  c.dcPredictor = wrapAdd(c.dcPredictor, diff);
  const std::int32_t dc = wrapMultiply(c.dcPredictor, b.quant[0]);
  coefficients[0] = float(dc);
  reconstructBlock(c, b.h, b.v, coefficients, extent);
  return std::uint32_t(dc) + std::uint32_t(kDcBound) <= 2 * std::uint32_t(kDcBound);
}

// An MCU that starts where the data has run out and the bits left are
// zeros: every block of a component decodes as the first such block did.
bool decodeMcuFromZeroBits(BitReader& r, const McuBlock* blocks, int count, float* coefficients,
                           bool& dcBounded) {
  for (int i = 0; i < count; ++i) {
    ZeroBitsBlock& z = *blocks[i].zeroBits;
    if (!z.known) {
      if (!readBlock(r, blocks[i], z.dcDiff, z.extent, coefficients)) return false;
      z.known = true;
      std::memcpy(z.coefficients, coefficients, sizeof z.coefficients);
    } else if (z.extent != 0) {
      std::memcpy(coefficients, z.coefficients, sizeof z.coefficients);
    }
    dcBounded &= finishBlock(blocks[i], z.dcDiff, z.extent, coefficients);
  }
  return true;
}

// The MCU's blocks. dcBounded: every dequantised DC term is within
// kDcBound.
QV_JPEG_INLINE bool decodeMcu(BitReader& r, const McuBlock* blocks, int count, float* coefficients,
                              bool& dcBounded) {
  dcBounded = true;
  if (r.position >= r.end && r.bits == 0)
    return decodeMcuFromZeroBits(r, blocks, count, coefficients, dcBounded);
  for (int i = 0; i < count; ++i) {
    std::int32_t diff;
    unsigned extent;
    if (!readBlock(r, blocks[i], diff, extent, coefficients)) return false;
    dcBounded &= finishBlock(blocks[i], diff, extent, coefficients);
  }
  return true;
}

// At a restart point the data continues at a byte boundary with a marker,
// of which the reader shows only the 0xFF (its fill bytes and code are
// dropped with it).
QV_JPEG_INLINE bool restart(BitReader& r) {
  JpegDecoderState& d = decoder;
  consumeBits(r, r.count & 7);
  if (r.count < 8) refill(r);
  if ((r.bits >> 56) != 0xFF) {
    recordError(JpegErrorStream);
    return false;
  }
  consumeBits(r, 8);
  for (int i = 0; i < d.componentCount; ++i) d.components[i].dcPredictor = 0;
  return true;
}

}  // namespace

bool decodeScan(DecodedImage* image) {
  JpegDecoderState& d = decoder;
  image->width = d.width;
  image->height = d.height;
  if (d.componentCount == 3) {
    const JpegComponent* c = d.components;
    d.cbHorizontalStep = c[1].hSampling - c[0].hSampling + 2;
    d.cbVerticalStep = c[1].vSampling - c[0].vSampling + 2;
    d.crHorizontalStep = c[2].hSampling - c[0].hSampling + 2;
    d.crVerticalStep = c[2].vSampling - c[0].vSampling + 2;
  }

  BitReader r;
  r.position = d.position;
  r.end = d.end;
  startBitReader(r);

  ZeroBitsBlock zeroBits[3];
  for (ZeroBitsBlock& z : zeroBits) z.known = false;
  // The MCU's blocks in order: components 1..Nf, each row by row.
  McuBlock blocks[12];
  int blockCount = 0;
  for (int i = 0; i < d.componentCount; ++i) {
    JpegComponent& c = d.components[i];
    for (int v = 0; v < c.vSampling; ++v)
      for (int h = 0; h < c.hSampling; ++h)
        blocks[blockCount++] = {&c, &d.tables[c.dcTableSlot], &d.tables[c.acTableSlot],
                                c.quantTable, h, v, &zeroBits[i]};
  }
  alignas(16) float coefficients[64];
  std::memset(coefficients, 0, sizeof coefficients);
  // Whether the scan's quantisation tables keep the samples bounded, given
  // bounded DC terms.
  bool smallQuant = true;
  for (int i = 0; i < d.componentCount; ++i)
    for (int k = 0; k < 64; ++k)
      smallQuant = smallQuant && d.components[i].quantTable[k] <= kSmallQuant;

  bool ok = true;
  int counter = 0;
  int y0 = 0;
  for (int row = 0; ok && row < d.mcuRows; ++row) {
    int y1 = y0 + d.mcuHeight < d.height ? y0 + d.mcuHeight : d.height;
    int x0 = 0;
    for (int column = 0; column < d.mcusPerRow; ++column) {
      int x1 = x0 + d.mcuWidth < d.width ? x0 + d.mcuWidth : d.width;
      bool dcBounded;
      if (!decodeMcu(r, blocks, blockCount, coefficients, dcBounded)) {
        ok = false;
        break;
      }
      ++counter;
      bool last = column == d.mcusPerRow - 1 && row == d.mcuRows - 1;
      if (counter == d.restartInterval && !last) {
        counter = 0;
        if (!restart(r)) {
          ok = false;
          break;
        }
      }
      writeMcuPixels(image, d.componentCount, x0, x1, y0, y1, smallQuant && dcBounded);
      x0 = x1;
    }
    y0 = y1;
  }
  d.position = r.position;
  return ok;
}

}  // namespace jpeg_detail
