// DEFLATE (RFC 1951) inside a zlib wrapper (RFC 1950), decoded straight into
// the caller's buffer. The header and the Adler-32 trailer are not checked:
// PNG chunks carry their own CRCs and this decoder verifies neither.
//
// Codes decode through tables whose entries say everything about a symbol:
// a literal's byte; a length's or distance's base with the number of its
// extra bits; end of block; or a pointer to a subtable for codes longer than
// the table's index. An entry's low 6 bits are the number of bits to
// consume, code and extra bits together, so a length or distance is decoded
// with one lookup and one shift.
//
// Two loops decode a block's symbols. The fast one runs while the current
// image-data chunk holds at least kInputMargin more bytes and the output at
// least kOutputMargin more free bytes: it refills the 64-bit bit window with
// one unaligned 8-byte load and no test, decodes up to two literal entries
// (each one to three literals) per refill, looks each next entry up before
// it knows what the current one is, and copies matches by whole words,
// writing past a match's end. Within the margins it can neither read nor
// write outside its buffers. Near the end of a chunk, of the input or of the
// output the careful loop takes over for one symbol at a time: it refills
// byte by byte through the cursor (which steps into the next chunk and
// supplies counted zeros at the end of input) and copies exactly; a match
// cut by the end of the output goes on in the next call. What follows the
// picture is decoded by the careful loop and only counted.
#include "inflater.h"

#include <cstdlib>
#include <cstring>

#include "work_memory.h"

namespace png_detail {

FailureList failures;
InputCursor cursor;

bool FailureList::contains(int code) const {
  for (int i = 0; i < count; ++i)
    if (codes[i] == code) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Input cursor

void InputCursor::start(const std::uint8_t* bytes, std::size_t count) {
  data = bytes;
  position = 0;
  end = bytes ? count : 0;
  dataEnd = kNoDataEnd;
  limit = end;
  endReached = false;
  zerosSupplied = 0;
}

void InputCursor::startImageData(std::uint32_t length) {
  std::uint64_t chunkEnd = std::uint64_t(position) + length;
  dataEnd = chunkEnd > end ? end : std::size_t(chunkEnd);
  limit = dataEnd;
}

void InputCursor::stopImageData() {
  dataEnd = kNoDataEnd;
  limit = end;
}

std::uint8_t InputCursor::nextByteAtBoundary() {
  // At the end of the current chunk's data: its CRC (4 bytes), the next
  // chunk's length (4) and type (4) lead to the next chunk's data. A header
  // cut by the end of input ends the input there.
  while (position == dataEnd && position < end) {
    if (end - position < 12) {
      position = dataEnd = end;
      break;
    }
    const std::uint8_t* header = data + position + 4;
    std::uint32_t length = std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 |
                           std::uint32_t(header[2]) << 8 | header[3];
    position += 12;
    std::uint64_t chunkEnd = std::uint64_t(position) + length;
    dataEnd = chunkEnd > end ? end : std::size_t(chunkEnd);
  }
  limit = dataEnd < end ? dataEnd : end;
  if (position < limit) return data[position++];
  endReached = true;
  ++zerosSupplied;
  return 0;
}

// ---------------------------------------------------------------------------
// Tables

namespace {

// Table entries, 32 bits. A literal entry holds one to three literals,
// whose codes follow one another within the index bits (more than one only
// in a literal/length primary table):
//   bits 8-31   the literal bytes, the first in bits 8-15
//   bits 6-7    how many (1 to 3); never 0, which marks the other entries
//   bits 0-5    bits to consume: all their codes (in a subtable, the bits
//               beyond the primary index)
// Every other entry:
//   bits 16-31  distance base, code-length symbol; a length's base less 3
//               in bits 16-23 (see kLeadingLiteral for bits 24-31);
//               in a subtable pointer, the subtable's offset in the table
//   bits 12-15  flags: one of the exceptions (end of block, subtable
//               pointer, or no symbol at all), or kLeadingLiteral
//   bits 8-11   code length (in a subtable, the bits beyond the primary
//               index); in a subtable pointer, the subtable's index bits
//   bits 0-7    bits to consume, at most 28: code length plus extra bits;
//               in a subtable pointer, the primary index bits
constexpr std::uint32_t kLiteralCount = 0xC0;
constexpr std::uint32_t kOneLiteral = 0x40;
constexpr std::uint32_t kException = 0x4000;
constexpr std::uint32_t kSubtable = 0x2000;
constexpr std::uint32_t kEndOfBlock = 0x1000;
// In a length entry of a literal/length primary table (neither a literal
// nor an exception): a literal code comes first within the index bits, its
// byte in bits 24-31, and the length's code follows it. The code length
// field is both codes', the bits to consume both codes' and the length's
// extra bits. Without this flag bits 24-31 of a length entry are 0.
constexpr std::uint32_t kLeadingLiteral = 0x1000;
// A code no symbol has (the uncovered part of an incomplete code), or a
// symbol outside the alphabet: literal/length 286 and 287, distance 30 and 31.
constexpr std::uint32_t kInvalid = kException;

constexpr unsigned kLiteralBits = 12;
constexpr unsigned kDistanceBits = 8;
constexpr unsigned kCodeLengthBits = 7;
constexpr unsigned kMaxCodeLength = 15;

// Room for the primary table and every subtable. Canonical codes give
// subtables only where the longest codes lie, one per primary index they
// share, so a code of up to 288 (30) symbols needs far fewer than these;
// the build checks the bound all the same.
constexpr unsigned kLiteralCapacity = (1u << kLiteralBits) + 1024;
constexpr unsigned kDistanceCapacity = (1u << kDistanceBits) + 768;

struct Tables {
  std::uint32_t fixedLiterals[1u << kLiteralBits];  // the fixed code: no code above 9 bits
  std::uint32_t fixedDistances[1u << kDistanceBits];
  std::uint32_t literals[kLiteralCapacity];
  std::uint32_t distances[kDistanceCapacity];
  std::uint32_t codeLengths[1u << kCodeLengthBits];
  // The literals' code lengths of the two literal/length codes, for the
  // careful loop, which takes the first literal of an entry alone.
  std::uint8_t fixedLiteralLengths[256];
  std::uint8_t literalLengths[256];
};

Tables* tables = nullptr;

constexpr int kFixedDistanceSlot = 0;
constexpr int kFixedLiteralSlot = 1;
constexpr int kDistanceSlot = 2;
constexpr int kLiteralSlot = 3;
constexpr int kCodeLengthSlot = 4;

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                           15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,
                                             17,   25,   33,   49,   65,   97,    129,   193,
                                             257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                             4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// What a symbol decodes to, before its code length is added in.
constexpr std::uint32_t literalLengthEntry(unsigned symbol) {
  if (symbol < 256) return symbol << 8 | kOneLiteral;
  if (symbol == 256) return kException | kEndOfBlock;
  if (symbol <= 285)
    return std::uint32_t(kLengthBase[symbol - 257] - 3) << 16 | kLengthExtra[symbol - 257];
  return kInvalid;
}

constexpr std::uint32_t distanceEntry(unsigned symbol) {
  if (symbol < 30) return std::uint32_t(kDistanceBase[symbol]) << 16 | kDistanceExtra[symbol];
  return kInvalid;
}

constexpr std::uint32_t codeLengthEntry(unsigned symbol) { return symbol << 16; }

// Those entries for every symbol of each alphabet, so that a table build
// looks each one up.
struct SymbolEntries {
  std::uint32_t literalLength[288];
  std::uint32_t distance[32];
  std::uint32_t codeLength[19];
  constexpr SymbolEntries() : literalLength(), distance(), codeLength() {
    for (unsigned s = 0; s < 288; ++s) literalLength[s] = literalLengthEntry(s);
    for (unsigned s = 0; s < 32; ++s) distance[s] = distanceEntry(s);
    for (unsigned s = 0; s < 19; ++s) codeLength[s] = codeLengthEntry(s);
  }
};
constexpr SymbolEntries kSymbolEntries;

// A symbol's entry with its code length (in a subtable: the bits beyond the
// primary index) added to what it consumes.
std::uint32_t withCode(std::uint32_t base, unsigned length) {
  if (base == kInvalid) return kInvalid;
  if (base & kLiteralCount) return base + length;
  return (base & ~0xFFu) | length << 8 | ((base & 0xFF) + length);
}

struct ByteReversal {
  std::uint8_t of[256];
  constexpr ByteReversal() : of() {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned r = 0;
      for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
      of[b] = std::uint8_t(r);
    }
  }
};
constexpr ByteReversal kReversed;

// The `length` low bits of `code` in reverse order (length up to 16).
unsigned reverseBits(unsigned code, unsigned length) {
  unsigned r = unsigned(kReversed.of[code & 0xFF]) << 8 | kReversed.of[(code >> 8) & 0xFF];
  return r >> (16 - length);
}

struct TableShape {
  std::uint32_t* table;
  unsigned rootBits;
  unsigned capacity;
  const std::uint32_t* symbolEntries;  // one of kSymbolEntries' alphabets
  std::uint8_t* literalLengths;        // literal/length codes only
};

TableShape shapeOf(int slot) {
  switch (slot) {
    case kFixedDistanceSlot:
      return {tables->fixedDistances, kDistanceBits, 1u << kDistanceBits,
              kSymbolEntries.distance, nullptr};
    case kFixedLiteralSlot:
      return {tables->fixedLiterals, kLiteralBits, 1u << kLiteralBits,
              kSymbolEntries.literalLength, tables->fixedLiteralLengths};
    case kDistanceSlot:
      return {tables->distances, kDistanceBits, kDistanceCapacity, kSymbolEntries.distance,
              nullptr};
    case kLiteralSlot:
      return {tables->literals, kLiteralBits, kLiteralCapacity, kSymbolEntries.literalLength,
              tables->literalLengths};
    default:
      return {tables->codeLengths, kCodeLengthBits, 1u << kCodeLengthBits,
              kSymbolEntries.codeLength, nullptr};
  }
}

// A code short enough to share the literal/length index bits with another:
// its code as it lies in the bit window, its length, and its literal byte
// or its length symbol's entry (base and extra bits, without the code).
struct ShortCode {
  std::uint16_t reversed;
  std::uint8_t length;
  std::uint8_t byte;  // literals
  std::uint32_t entry;
};

// Entries whose index bits hold a literal code and then more codes decode
// them all at once: two or three literals (the literals of filtered
// pictures are often short codes), or a literal and a length, which makes
// a length entry with a leading literal (its extra bits follow in the
// window; pictures whose matches come one literal apart have many). These
// are the entries whose codes are `total` bits long together, written
// while the primary table holds its first 2^total entries, so that each is
// written once and the doublings that follow copy it to the other indices
// that begin with its bits; one whose codes begin another's, shorter, is
// overwritten there. `literals` and `lengths` are the codes shorter than
// the index bits, by length: those of length L before literalEnd[L]
// (lengthEnd[L]) and from literalEnd[L - 1] (lengthEnd[L - 1]) on.
void combineCodes(std::uint32_t* table, unsigned total, const ShortCode* literals,
                  const unsigned* literalEnd, const ShortCode* lengths,
                  const unsigned* lengthEnd) {
  // Codes of each length are looked at only where every code of the
  // combination has some of that length.
  for (unsigned firstLength = 1; firstLength < total; ++firstLength) {
    const unsigned firstBegin = literalEnd[firstLength - 1], firstEnd = literalEnd[firstLength];
    if (firstBegin == firstEnd) continue;
    const unsigned secondLength = total - firstLength;
    for (unsigned b = literalEnd[secondLength - 1]; b < literalEnd[secondLength]; ++b) {
      const unsigned second = unsigned(literals[b].reversed) << firstLength;
      const std::uint32_t entry = unsigned(literals[b].byte) << 16 | 2 * kOneLiteral | total;
      for (unsigned a = firstBegin; a < firstEnd; ++a)
        table[literals[a].reversed | second] = entry | unsigned(literals[a].byte) << 8;
    }
    for (unsigned b = lengthEnd[secondLength - 1]; b < lengthEnd[secondLength]; ++b) {
      const unsigned second = unsigned(lengths[b].reversed) << firstLength;
      const std::uint32_t entry = (lengths[b].entry & 0xFF0000) | kLeadingLiteral |
                                  total << 8 | (total + (lengths[b].entry & 0xFF));
      for (unsigned a = firstBegin; a < firstEnd; ++a)
        table[literals[a].reversed | second] = entry | unsigned(literals[a].byte) << 24;
    }
    for (unsigned middleLength = 1; firstLength + middleLength < total; ++middleLength) {
      const unsigned lastLength = total - firstLength - middleLength;
      const unsigned lastBegin = literalEnd[lastLength - 1], lastEnd = literalEnd[lastLength];
      if (lastBegin == lastEnd) continue;
      for (unsigned b = literalEnd[middleLength - 1]; b < literalEnd[middleLength]; ++b) {
        for (unsigned a = firstBegin; a < firstEnd; ++a) {
          const unsigned index = literals[a].reversed | unsigned(literals[b].reversed)
                                                            << firstLength;
          const std::uint32_t entry = unsigned(literals[a].byte) << 8 |
                                      unsigned(literals[b].byte) << 16 | 3 * kOneLiteral | total;
          for (unsigned c = lastBegin; c < lastEnd; ++c)
            table[index | unsigned(literals[c].reversed) << (firstLength + middleLength)] =
                entry | unsigned(literals[c].byte) << 24;
        }
      }
    }
  }
}

bool buildFixedTables() {
  std::uint8_t lengths[288];
  for (int i = 0; i < 144; ++i) lengths[i] = 8;
  for (int i = 144; i < 256; ++i) lengths[i] = 9;
  for (int i = 256; i < 280; ++i) lengths[i] = 7;
  for (int i = 280; i < 288; ++i) lengths[i] = 8;
  if (!buildCodeTable(288, kFixedLiteralSlot, lengths)) return false;
  std::memset(lengths, 5, 32);
  return buildCodeTable(32, kFixedDistanceSlot, lengths);
}

}  // namespace

bool buildCodeTable(int count, int slot, const std::uint8_t* lengths) {
  TableShape shape = shapeOf(slot);
  unsigned lengthCount[kMaxCodeLength + 1] = {};
  unsigned maxLength = 0;
  for (int i = 0; i < count; ++i) {
    if (lengths[i] > kMaxCodeLength) {
      failures.add(kBadCode);
      return false;
    }
    ++lengthCount[lengths[i]];
    if (lengths[i] > maxLength) maxLength = lengths[i];
  }
  lengthCount[0] = 0;
  // An over-subscribed code would make later codes overwrite earlier ones.
  // An incomplete one is allowed: its uncovered entries hold kInvalid.
  int left = 1;
  for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
    left = left * 2 - int(lengthCount[length]);
    if (left < 0) {
      failures.add(kBadCode);
      return false;
    }
  }
  // Symbols in canonical order: by code length, then by symbol.
  unsigned offset[kMaxCodeLength + 2];
  offset[1] = 0;
  for (unsigned length = 1; length <= kMaxCodeLength; ++length)
    offset[length + 1] = offset[length] + lengthCount[length];
  std::uint16_t sorted[288];
  for (int symbol = 0; symbol < count; ++symbol)
    if (lengths[symbol]) sorted[offset[lengths[symbol]]++] = std::uint16_t(symbol);

  const unsigned root = shape.rootBits;
  const unsigned rootSize = 1u << root;
  std::uint32_t* table = shape.table;
  // The primary table grows with the code lengths: the entries for codes of
  // length L are placed in its first 2^L entries, which are then doubled
  // into the next 2^L, and so on up to the full table; so are the entries
  // for codes L bits long together (combineCodes). Entries no code
  // covers stay kInvalid.
  unsigned size = 2;
  table[0] = table[1] = kInvalid;
  auto doubleTable = [&]() {
    std::memcpy(table + size, table, size * sizeof *table);
    size *= 2;
  };
  // Codes of each length not yet entered, the current one included: they
  // size the subtables.
  unsigned remaining[kMaxCodeLength + 1];
  std::memcpy(remaining, lengthCount, sizeof remaining);
  unsigned nextFree = rootSize;        // where the next subtable goes
  unsigned subtablePrefix = rootSize;  // the primary index of the current subtable; none yet
  unsigned subtableStart = 0, subtableBits = 0;
  // Literal and length codes that leave room in the index bits for another
  // code, shortest first, and where the codes of each length end in them.
  const bool combines = shape.literalLengths != nullptr;
  ShortCode shortLiterals[256], shortLengths[29];
  unsigned shortLiteralCount = 0, shortLengthCount = 0;
  unsigned literalEnd[kMaxCodeLength + 1] = {}, lengthEnd[kMaxCodeLength + 1] = {};
  unsigned code = 0;  // canonical codes, ascending
  unsigned k = 0;
  // Up to the longest code, and at least to the index bits: combined codes
  // may be longer than any one code.
  const unsigned last = maxLength > root ? maxLength : root;
  for (unsigned length = 1; length <= last; ++length, code <<= 1) {
    if (length > 1 && size < rootSize) doubleTable();
    for (unsigned n = 0; n < lengthCount[length]; ++n, ++k, ++code) {
      std::uint32_t base = shape.symbolEntries[sorted[k]];
      unsigned reversed = reverseBits(code, length);  // the code as it lies in the bit window
      if (length <= root) {
        table[reversed] = withCode(base, length);
        if (combines && length < root) {
          const ShortCode shortCode = {std::uint16_t(reversed), std::uint8_t(length),
                                       std::uint8_t(sorted[k]), base};
          if (sorted[k] < 256)
            shortLiterals[shortLiteralCount++] = shortCode;
          else if (sorted[k] > 256 && base != kInvalid)
            shortLengths[shortLengthCount++] = shortCode;
        }
      } else {
        unsigned prefix = reversed & (rootSize - 1);
        if (prefix != subtablePrefix) {
          // A new subtable, as large as the codes that follow under this
          // prefix need: it grows until they fill it, or to the longest code.
          unsigned bits = length - root;
          int room = 1 << bits;
          while (bits + root < maxLength) {
            room -= int(remaining[bits + root]);
            if (room <= 0) break;
            ++bits;
            room <<= 1;
          }
          if (nextFree + (1u << bits) > shape.capacity) {
            failures.add(kTablePoolFull);
            return false;
          }
          subtablePrefix = prefix;
          subtableStart = nextFree;
          subtableBits = bits;
          nextFree += 1u << bits;
          for (unsigned i = 0; i < (1u << bits); ++i) table[subtableStart + i] = kInvalid;
          table[prefix] =
              std::uint32_t(subtableStart) << 16 | kException | kSubtable | bits << 8 | root;
        }
        unsigned subLength = length - root;
        std::uint32_t entry = withCode(base, subLength);
        for (unsigned i = reversed >> root; i < (1u << subtableBits); i += 1u << subLength)
          table[subtableStart + i] = entry;
      }
      --remaining[length];
    }
    if (combines && length <= root) {
      combineCodes(table, length, shortLiterals, literalEnd, shortLengths, lengthEnd);
      literalEnd[length] = shortLiteralCount;
      lengthEnd[length] = shortLengthCount;
    }
  }
  if (combines) std::memcpy(shape.literalLengths, lengths, 256);
  return true;
}

namespace {

// The entry for the bits at the start of `window`, through the subtable if
// there is one; *rootConsumed gets the primary index bits taken before the
// entry's own (0 without a subtable).
inline std::uint32_t lookupEntry(const std::uint32_t* table, unsigned root, std::uint64_t window,
                                 unsigned* rootConsumed) {
  std::uint32_t e = table[window & ((1u << root) - 1)];
  *rootConsumed = 0;
  if (!(e & kLiteralCount) && (e & (kException | kSubtable)) == (kException | kSubtable)) {
    *rootConsumed = root;
    e = table[(e >> 16) + ((window >> root) & ((1u << ((e >> 8) & 0xF)) - 1))];
  }
  return e;
}

}  // namespace

unsigned lookupSymbol(int slot, std::uint32_t bits, unsigned* length) {
  TableShape shape = shapeOf(slot);
  unsigned rootConsumed = 0;
  std::uint32_t e = lookupEntry(shape.table, shape.rootBits, bits, &rootConsumed);
  if (e == kInvalid) {
    *length = 0;
    return 0xFFFF;
  }
  *length = rootConsumed + ((e >> 8) & 0xF);
  unsigned value = e >> 16;
  if (e & kLiteralCount) {
    *length = shape.literalLengths[(e >> 8) & 0xFF];  // the first literal's
    return (e >> 8) & 0xFF;
  }
  if (shape.symbolEntries == kSymbolEntries.codeLength) return value;
  if (e & kException) return 256;  // end of block: no other exception is left
  if (shape.literalLengths) {
    if (e & kLeadingLiteral) {
      *length = shape.literalLengths[e >> 24];
      return e >> 24;
    }
    for (unsigned s = 0; s < 29; ++s)
      if (kLengthBase[s] == (value & 0xFF) + 3) return 257 + s;
  } else {
    for (unsigned d = 0; d < 30; ++d)
      if (kDistanceBase[d] == value) return d;
  }
  return 0xFFFF;
}

TablePoolState tablePoolState() { return TablePoolState{tables ? 1 : 0}; }

bool resetTables() {
  releaseTables();
  tables = static_cast<Tables*>(allocateWorkMemory(sizeof(Tables)));
  if (!tables) {
    failures.add(kOutOfMemory);
    return false;
  }
  return buildFixedTables();
}

void releaseTables() {
  std::free(tables);
  tables = nullptr;
}

// ---------------------------------------------------------------------------
// The stream

namespace {

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // the bytes in stream order from bit 0 up: x86 and other little-endian CPUs
}

// The bit window, with its own copy of the cursor's hot fields so that the
// output stores (which may alias anything) do not force reloads. Above its
// `bits` valid bits the window holds zeros or the very input bits that
// follow, so a refill may OR whole bytes over them.
struct BitReader {
  std::uint64_t window;
  unsigned bits;
  const std::uint8_t* data;
  std::size_t position;
  std::size_t limit;

  void load() {
    data = cursor.data;
    position = cursor.position;
    limit = cursor.limit;
    window = 0;
    bits = 0;
  }

  // Consumed bits past the end of input mean the stream was cut short.
  bool consumedPastEnd() const { return cursor.zerosSupplied * 8 > bits; }

  // Leaves at least 56 valid bits in the window. False when the stream has
  // already consumed zeros supplied past the end of input.
  bool refill() {
    if (limit - position >= 8) {
      window |= load64(data + position) << bits;
      position += (63 - bits) >> 3;
      bits |= 56;
      return true;
    }
    return refillSlowly();
  }

  bool refillSlowly() {
    // The bits above the valid ones may come from the bytes after the
    // chunk's data (its CRC): clear them.
    window &= bits ? ~std::uint64_t(0) >> (64 - bits) : 0;
    if (consumedPastEnd()) return false;
    cursor.position = position;
    while (bits <= 56) {
      window |= std::uint64_t(cursor.nextByte()) << bits;
      bits += 8;
    }
    position = cursor.position;
    limit = cursor.limit;
    return true;
  }

  void drop(unsigned n) {
    window >>= n;
    bits -= n;
  }
  unsigned take(unsigned n) {
    unsigned v = unsigned(window & ((std::uint64_t(1) << n) - 1));
    drop(n);
    return v;
  }
  void store() { cursor.position = position; }
};

// The extra bits of a length or distance entry whose bits were taken from
// `window`: they follow the code (or the two codes).
inline unsigned extraBits(std::uint32_t e, std::uint64_t window) {
  unsigned consumed = e & 0xFF, codeLength = (e >> 8) & 0xF;
  return unsigned((window & ((std::uint64_t(1) << consumed) - 1)) >> codeLength);
}

inline unsigned distanceValue(std::uint32_t e, std::uint64_t window) {
  return (e >> 16) + extraBits(e, window);
}

inline unsigned lengthValue(std::uint32_t e, std::uint64_t window) {
  return ((e >> 16) & 0xFF) + 3 + extraBits(e, window);
}

// Reads the run-length-coded code lengths of a dynamic block. A run that
// goes past `count` is cut there.
bool readCodeLengths(BitReader& in, int count, std::uint8_t* lengths) {
  const std::uint32_t* table = tables->codeLengths;
  int n = 0;
  while (n < count) {
    if (!in.refill()) {
      failures.add(kTruncated);
      return false;
    }
    std::uint32_t e = table[in.window & ((1u << kCodeLengthBits) - 1)];
    if (e == kInvalid) {
      failures.add(kBadCode);
      return false;
    }
    in.drop(e & 0xFF);
    unsigned s = e >> 16;
    if (s < 16) {
      lengths[n++] = std::uint8_t(s);
      continue;
    }
    std::uint8_t value = 0;
    int repeat;
    if (s == 16) {
      if (n == 0) {
        failures.add(kBadCode);
        return false;
      }
      value = lengths[n - 1];
      repeat = 3 + int(in.take(2));
    } else if (s == 17) {
      repeat = 3 + int(in.take(3));
    } else {
      repeat = 11 + int(in.take(7));
    }
    if (repeat > count - n) repeat = count - n;
    std::memset(lengths + n, value, std::size_t(repeat));
    n += repeat;
  }
  return true;
}

bool readDynamicTables(BitReader& in) {
  if (!in.refill()) {
    failures.add(kTruncated);
    return false;
  }
  int literalCount = int(in.take(5)) + 257;
  int distanceCount = int(in.take(5)) + 1;
  int codeLengthCount = int(in.take(4)) + 4;
  std::uint8_t codeLengthLengths[19] = {};
  for (int i = 0; i < codeLengthCount; ++i) {
    // 19 fields of 3 bits: refill once in the middle.
    if (i == 10 && !in.refill()) {
      failures.add(kTruncated);
      return false;
    }
    codeLengthLengths[kCodeLengthOrder[i]] = std::uint8_t(in.take(3));
  }
  if (!buildCodeTable(19, kCodeLengthSlot, codeLengthLengths)) return false;
  std::uint8_t lengths[288 + 32];
  if (!readCodeLengths(in, literalCount + distanceCount, lengths)) return false;
  if (!buildCodeTable(literalCount, kLiteralSlot, lengths)) return false;
  return buildCodeTable(distanceCount, kDistanceSlot, lengths + literalCount);
}

// Bytes the fast loop may read from the current chunk, and write to the
// output, in one round (one pass of its while loop, which tests both margins
// at its top). A round decodes one entry, and a second one when the first
// is a primary-table literal entry; a match or a literal found through a
// subtable ends it.
//
// Reads: at most two refills (after a second entry that is not a literal,
// and after a match or a literal found through a subtable; a round of two
// literal entries or of one match refills once), each an 8-byte load that
// then advances the cursor by at most 7 bytes, so the second load ends at
// most 7 + 8 = 15 bytes past where the round began (the refill before the
// first round reads 8 bytes where at least 16 remain).
//
// Writes, counted from the output position at the round's top, for every
// way a round can end (a literal entry holds one to three literals, and
// only a primary-table entry more than one):
//   - two primary literal entries, each a 4-byte store that advances by
//     its one to three literals: at most 3 + 4 = 7 bytes;
//   - at most one such entry (+3), then a literal found through a
//     subtable: one more 4-byte store, at most 7 bytes;
//   - at most one such entry (+3), then a length entry (found in the
//     primary table or a subtable), which stores one byte, its leading
//     literal or a byte the match overwrites, and advances by at most one
//     (+1; only primary entries lead with a literal), then its match,
//     copied by copyMatchFast from there: of length 258 at distance 1 that
//     is 17 16-byte stores (272 bytes); at 16 and more, 3 8-byte stores and
//     15 16-byte ones (264); at 8 to 15, 33 8-byte stores (264); at 2 to 7,
//     8-byte stores whose last starts before the match's end (258 + 7 =
//     265); a short match at 8 and more, 24. So at most 3 + 1 + 272 = 276
//     bytes: a three-literal entry, a length entry with its leading literal
//     and a 258-byte match at distance 1;
//   - or end of block, or a fault: at most a literal entry's 4-byte store,
//     or its literals (3) and the byte a length entry stores (1): 4 bytes.
// The match copy also reads the output, never past its own stores: at
// distance 2 to 7 one 8-byte load from the match's source, which ends at
// most 6 bytes past the match's start.
constexpr std::size_t kInputMargin = 16;
constexpr std::size_t kMostLiteralsInEntry = 3;
constexpr std::size_t kLongestMatch = 258;
constexpr std::size_t kLongestMatchCopy = (kLongestMatch + 15) / 16 * 16;  // 17 16-byte stores
constexpr std::size_t kOutputMargin = kMostLiteralsInEntry + 1 + kLongestMatchCopy;

// Copies a match of `length` bytes from `distance` bytes back, in whole
// words: bytes up to max(stop + 15, o + 24) may be written, the buffer has
// room for them. Most matches are short, so the first words are copied
// without a test, and one test on the distance covers most of them: 8-byte
// words from 8 on, 16-byte ones for the rest of a long match from 16 on.
inline void copyMatchFast(std::uint8_t* o, unsigned length, unsigned distance) {
  const std::uint8_t* from = o - distance;
  std::uint8_t* stop = o + length;
  if (distance >= 8) {
    auto copy8 = [&]() {
      std::memcpy(o, from, 8);
      from += 8;
      o += 8;
    };
    copy8();
    copy8();
    copy8();
    if (o < stop) {
      if (distance >= 16) {
        do {
          // Each 16-byte load reads bytes written before it.
          std::uint8_t v[16];
          std::memcpy(v, from, 16);
          std::memcpy(o, v, 16);
          from += 16;
          o += 16;
        } while (o < stop);
      } else {
        do copy8(); while (o < stop);
      }
    }
  } else if (distance == 1) {
    std::uint8_t v[16];
    std::memset(v, o[-1], 16);
    do {
      std::memcpy(o, v, 16);
      o += 16;
    } while (o < stop);
  } else {
    // A pattern shorter than a word, repeated across a word in a register,
    // then that word every whole number of periods. (The load reads bytes
    // past `o` too; only the pattern's own count.)
    unsigned shift = 8 * distance;
    std::uint64_t v = load64(from) & ((std::uint64_t(1) << shift) - 1);
    for (; shift < 64; shift *= 2) v |= v << shift;
    unsigned step = distance * (8 / distance);
    std::uint8_t* q = o;
    do {
      std::memcpy(q, &v, 8);
      q += step;
    } while (q < stop);
  }
}

// Copies exactly `length` bytes from `distance` back; the caller has
// checked that the source lies in the buffer.
inline void copyMatchExactly(std::uint8_t* o, unsigned length, unsigned distance) {
  const std::uint8_t* from = o - distance;
  for (unsigned i = 0; i < length; ++i) o[i] = from[i];
}

// Writes a literal entry's one to three bytes (a 4-byte store: the bytes
// after them are overwritten later).
inline void putLiterals(std::uint8_t*& q, std::uint32_t e) {
  const std::uint32_t bytes = e >> 8;
  std::memcpy(q, &bytes, 4);  // little-endian, as load64
  q += (e >> 6) & 3;
}

// Where a stream stands between calls: in which part of which block, and a
// match or stored block that the end of the output cut short.
enum class Phase { kBlockHeader, kStored, kCodes, kEnded };

struct StreamState {
  BitReader in;
  Phase phase;
  bool finalBlock;
  const std::uint32_t* literals;
  const std::uint32_t* distances;
  const std::uint8_t* literalLengths;  // the literal codes' lengths
  unsigned storedLeft;     // bytes of the stored block still to come
  unsigned matchLeft;      // bytes of a match still to copy
  unsigned matchDistance;
  std::uint64_t produced;  // bytes of the stream so far, stored or only counted
};

StreamState stream;

void endBlock() { stream.phase = stream.finalBlock ? Phase::kEnded : Phase::kBlockHeader; }

enum class Outcome { kMargin, kEndOfBlock, kFull, kFault };

// Layout hints for GCC and clang. QV_LAID_OUT_AS_JUMP: a branch whose code
// the compiler should place out of line, reached by a jump, whatever the
// odds of taking it. QV_OWN_FUNCTION: a function kept out of its callers,
// so that its loop gets the registers to itself.
#if defined(__GNUC__)
#define QV_LAID_OUT_AS_JUMP(condition) __builtin_expect((condition) != 0, 0)
#define QV_OWN_FUNCTION __attribute__((noinline))
#else
#define QV_LAID_OUT_AS_JUMP(condition) ((condition) != 0)
#define QV_OWN_FUNCTION
#endif

// The fast loop: symbols while both margins hold. Back-references may reach
// back to `earliest`.
QV_OWN_FUNCTION Outcome decodeFast(BitReader& in, const std::uint32_t* literals,
                                   const std::uint32_t* distances, const std::uint8_t* earliest,
                                   std::uint8_t*& o, std::uint8_t* oEnd) {
  constexpr std::uint64_t literalMask = (1u << kLiteralBits) - 1;
  constexpr std::uint64_t distanceMask = (1u << kDistanceBits) - 1;
  std::uint64_t window = in.window;
  unsigned bits = in.bits;
  const std::uint8_t* p = in.data + in.position;
  const std::uint8_t* const pEnd = in.data + in.limit;
  std::uint8_t* q = o;
  Outcome outcome = Outcome::kMargin;
  // Only the low 6 bits of `bits` count here (the bits in the window are
  // never more than 63): consume subtracts whole entries, whose low 6 bits
  // are the bits they consume, never more than the bits left; the rest of
  // the entry (a literal entry's count in bits 6-7, times 64, and whatever
  // lies above) changes only the bits of `bits` that do not count.
  auto refill = [&]() {
    window |= load64(p) << (bits & 63);
    p += 7 - ((bits >> 3) & 7);
    bits |= 56;
  };
  auto consume = [&](std::uint32_t e) {
    window >>= e & 63;  // entries consume at most 28 bits
    bits -= e;
  };
  // Every round begins just after a refill: the window holds at least 56
  // counted bits, and `e` is the literal/length entry for its first bits.
  // A refill loads 8 whole bytes, so all 64 bits of the window are then
  // input, counted or not, and after n more bits are consumed the first
  // 64 - n still are. The next entries are looked up in those bits as soon
  // as the current entry is consumed, before it is known what it is (the
  // next literal/length entry in case it is a literal, the distance entry
  // in case it is a length) and before the refill that follows: a lookup
  // never waits for a load from the input, and when the branch on the kind
  // of entry goes the way it was not predicted, the entry it needs has
  // already been read. A refill leaves the bits it finds, and so the
  // entries looked up, as they are.
  //
  // Bits counted since the last refill, at most: a primary literal entry
  // 12 (all its codes); a length 17 from the primary table (12 of code, the
  // length's or a leading literal's and the length's, and 5 extra), or 12
  // for the subtable pointer and 8 more (3 of code, 5 extra), 20 in all as
  // any length code of 15 bits with its 5; a distance 28 (15 and 13). The
  // refills come after:
  //   - two literal entries, 24;
  //   - a literal entry and a subtable pointer, 24 (the subtable entry and
  //     any distance, 8 + 28 = 36, then come from the refilled window);
  //   - a literal entry and a length from the primary table, 12 + 17 = 29,
  //     the distance entry looked up in the bits that follow; the distance
  //     then takes 28 of the refilled window;
  //   - a length and a distance, 20 + 28 = 48, or a subtable pointer and a
  //     literal found through it, 15.
  // Never more than the 56 counted, and a lookup after 48 still finds
  // 64 - 48 = 16 bits of input for its 12.
  static_assert(kMaxCodeLength + 5 + kMaxCodeLength + 13 <= 56 &&
                    64 - (kMaxCodeLength + 5 + kMaxCodeLength + 13) >= kLiteralBits,
                "a length and a distance fit the bits a refill counts, the next lookup the rest");
  if (std::size_t(pEnd - p) < kInputMargin || std::size_t(oEnd - q) < kOutputMargin) return outcome;
  // The rounds go on while p <= pLast and q <= qLast.
  const std::uint8_t* const pLast = pEnd - kInputMargin;
  const std::uint8_t* const qLast = oEnd - kOutputMargin;
  refill();
  std::uint32_t e = literals[window & literalMask];
  while (p <= pLast && q <= qLast) {
    // Every kind of entry consumes its low 6 bits first: a literal entry its
    // codes, a length its code and extra bits, a subtable pointer the
    // primary index bits, end of block its code, an entry with no symbol
    // nothing.
    std::uint64_t saved = window;
    consume(e);
    std::uint32_t next = literals[window & literalMask];
    std::uint32_t d = distances[window & distanceMask];
    if (e & kLiteralCount) {
      putLiterals(q, e);
      e = next;
      saved = window;
      consume(e);
      next = literals[window & literalMask];
      d = distances[window & distanceMask];
      // Laid out as the jump, so that the length path falls through: that
      // is what keeps the match-heavy blocks of palette pictures fast.
      if (QV_LAID_OUT_AS_JUMP(e & kLiteralCount)) {
        putLiterals(q, e);
        e = next;
        refill();
        continue;
      }
      refill();
    }
    if (e & kException) {
      if (e & kSubtable) {
        e = literals[(e >> 16) + (window & ((1u << ((e >> 8) & 0xF)) - 1))];
        saved = window;
        consume(e);
        if (e & kLiteralCount) {
          putLiterals(q, e);
          e = literals[window & literalMask];
          refill();
          continue;
        }
        d = distances[window & distanceMask];
      }
      if (e & kException) {
        if (e & kEndOfBlock) {
          outcome = Outcome::kEndOfBlock;
          break;
        }
        failures.add(kBadCode);
        outcome = Outcome::kFault;
        break;
      }
    }
    // A length entry, perhaps with a literal before the length: the byte is
    // stored either way (the match overwrites it when it is not a literal),
    // so that the entries with one and those without take the same path.
    *q = std::uint8_t(e >> 24);
    q += (e >> 12) & 1;
    unsigned length = lengthValue(e, saved);
    e = d;
    if (e & kException) {
      if (e & kSubtable) {
        consume(e);
        e = distances[(e >> 16) + (window & ((1u << ((e >> 8) & 0xF)) - 1))];
      }
      if (e & kException) {
        failures.add(kBadCode);
        outcome = Outcome::kFault;
        break;
      }
    }
    saved = window;
    consume(e);
    unsigned distance = distanceValue(e, saved);
    if (distance > std::size_t(q - earliest)) {
      failures.add(kDistanceTooFar);
      outcome = Outcome::kFault;
      break;
    }
    // The next entry, then the refill, while the match is copied.
    e = literals[window & literalMask];
    refill();
    copyMatchFast(q, length, distance);
    q += length;
  }
  in.window = window;
  in.bits = bits & 63;
  in.position = std::size_t(p - in.data);
  o = q;
  return outcome;
}

// One symbol with every check, into [o, oEnd), or only counted when `o` is
// null. A match cut by oEnd is left to the next call in stream.matchLeft.
Outcome decodeCarefully(BitReader& in, const std::uint32_t* literals,
                        const std::uint32_t* distances, std::uint8_t*& o, std::uint8_t* oEnd,
                        std::uint64_t& counted) {
  if (o && o == oEnd) return Outcome::kFull;
  if (!in.refill()) {
    failures.add(kTruncated);
    return Outcome::kFault;
  }
  unsigned rootConsumed;
  std::uint32_t e = lookupEntry(literals, kLiteralBits, in.window, &rootConsumed);
  if (e == kInvalid) {
    failures.add(kBadCode);
    return Outcome::kFault;
  }
  in.drop(rootConsumed);
  // A literal entry, or a length entry with a leading literal: the first
  // literal only.
  if ((e & kLiteralCount) || (e & (kException | kLeadingLiteral)) == kLeadingLiteral) {
    std::uint8_t literal = std::uint8_t(e & kLiteralCount ? e >> 8 : e >> 24);
    in.drop(stream.literalLengths[literal] - rootConsumed);
    if (o)
      *o++ = literal;
    else
      ++counted;
    ++stream.produced;
    return Outcome::kMargin;
  }
  if (e & kException) {  // end of block: no other exception is left
    in.drop(e & 0xFF);
    return Outcome::kEndOfBlock;
  }
  unsigned length = lengthValue(e, in.window);
  in.drop(e & 0xFF);
  e = lookupEntry(distances, kDistanceBits, in.window, &rootConsumed);
  if (e == kInvalid) {
    failures.add(kBadCode);
    return Outcome::kFault;
  }
  in.drop(rootConsumed);
  unsigned distance = distanceValue(e, in.window);
  in.drop(e & 0xFF);
  if (distance > stream.produced) {
    failures.add(kDistanceTooFar);
    return Outcome::kFault;
  }
  stream.produced += length;
  if (!o) {
    counted += length;
    return Outcome::kMargin;
  }
  std::size_t room = std::size_t(oEnd - o);
  unsigned now = length < room ? length : unsigned(room);
  copyMatchExactly(o, now, distance);
  o += now;
  stream.matchLeft = length - now;
  stream.matchDistance = distance;
  return Outcome::kMargin;
}

// Symbols of the current block into [o, oEnd) (or only counted when `o` is
// null) until the block ends, the output is full or a fault (recorded).
Outcome decodeSymbols(const std::uint8_t* base, std::uint8_t*& o, std::uint8_t* oEnd,
                      std::uint64_t& counted) {
  BitReader& in = stream.in;
  for (;;) {
    Outcome outcome = Outcome::kMargin;
    if (o) {
      // Back-references reach back to the stream's first byte, or as far
      // as the caller keeps its history (32 KiB at least).
      std::size_t kept = std::size_t(o - base);
      const std::uint8_t* earliest = stream.produced < kept ? o - stream.produced : base;
      std::uint8_t* start = o;
      outcome = decodeFast(in, stream.literals, stream.distances, earliest, o, oEnd);
      stream.produced += std::uint64_t(o - start);
    }
    if (outcome == Outcome::kMargin)
      outcome = decodeCarefully(in, stream.literals, stream.distances, o, oEnd, counted);
    if (outcome != Outcome::kMargin || stream.matchLeft) return outcome;
  }
}

// Reads a block header; the block's tables are ready after it.
bool readBlockHeader() {
  BitReader& in = stream.in;
  if (!in.refill()) {
    failures.add(kTruncated);
    return false;
  }
  stream.finalBlock = in.take(1) != 0;
  unsigned type = in.take(2);
  if (type == 0) {
    in.drop(in.bits & 7);
    if (!in.refill()) {
      failures.add(kTruncated);
      return false;
    }
    unsigned length = in.take(16);
    unsigned complement = in.take(16);
    if (length != (~complement & 0xFFFF)) {
      failures.add(kStoredLengthMismatch);
      return false;
    }
    stream.storedLeft = length;
    stream.phase = Phase::kStored;
    if (length == 0) endBlock();
    return true;
  }
  if (type == 1) {
    stream.literals = tables->fixedLiterals;
    stream.distances = tables->fixedDistances;
    stream.literalLengths = tables->fixedLiteralLengths;
  } else if (type == 2) {
    if (!readDynamicTables(in)) return false;
    stream.literals = tables->literals;
    stream.distances = tables->distances;
    stream.literalLengths = tables->literalLengths;
  } else {
    failures.add(kBadCode);  // reserved block type
    return false;
  }
  stream.phase = Phase::kCodes;
  return true;
}

// Bytes of the current stored block into [o, oEnd), or only counted when
// `o` is null. False on a fault (recorded).
bool copyStored(std::uint8_t*& o, std::uint8_t* oEnd, std::uint64_t& counted) {
  BitReader& in = stream.in;
  std::size_t room = o ? std::size_t(oEnd - o) : SIZE_MAX;
  unsigned n = stream.storedLeft < room ? stream.storedLeft : unsigned(room);
  stream.storedLeft -= n;
  stream.produced += n;
  if (!o) counted += n;
  // Whole bytes still in the window come first.
  while (n && in.bits >= 8) {
    std::uint8_t byte = std::uint8_t(in.take(8));
    if (o) *o++ = byte;
    --n;
  }
  if (n) {
    // The window is empty: the rest straight from the input.
    in.store();
    while (n) {
      std::size_t run = cursor.limit - cursor.position;
      if (run == 0) {
        std::uint64_t zeros = cursor.zerosSupplied;
        std::uint8_t byte = cursor.nextByteAtBoundary();
        if (cursor.zerosSupplied != zeros) {
          failures.add(kTruncated);
          return false;
        }
        if (o) *o++ = byte;
        --n;
        continue;
      }
      if (run > n) run = n;
      if (o) {
        std::memcpy(o, cursor.data + cursor.position, run);
        o += run;
      }
      cursor.position += run;
      n -= unsigned(run);
    }
    in.load();
  }
  if (stream.storedLeft == 0) endBlock();
  return true;
}

// The stream into [o, oEnd), or only counted when `o` is null, until the
// output is full, the stream ends or a fault.
std::uint8_t* decodeStream(const std::uint8_t* base, std::uint8_t* o, std::uint8_t* oEnd,
                           std::uint64_t& counted) {
  while ((!o || o < oEnd) && stream.phase != Phase::kEnded && failures.empty()) {
    if (stream.matchLeft) {
      unsigned n = stream.matchLeft;
      if (o) {
        std::size_t room = std::size_t(oEnd - o);
        if (n > room) n = unsigned(room);
        copyMatchExactly(o, n, stream.matchDistance);
        o += n;
      } else {
        counted += n;
      }
      stream.matchLeft -= n;
      continue;
    }
    switch (stream.phase) {
      case Phase::kBlockHeader:
        readBlockHeader();
        break;
      case Phase::kStored:
        copyStored(o, oEnd, counted);
        break;
      case Phase::kCodes:
        if (decodeSymbols(base, o, oEnd, counted) == Outcome::kEndOfBlock) endBlock();
        break;
      case Phase::kEnded:
        break;
    }
  }
  return o;
}

}  // namespace

void startStream() {
  stream = StreamState{};
  stream.in.load();
  stream.phase = Phase::kBlockHeader;
  stream.in.refill();
  stream.in.drop(16);  // CMF and FLG: not examined
}

std::uint8_t* inflateInto(const std::uint8_t* base, std::uint8_t* o, std::uint8_t* end) {
  std::uint64_t counted = 0;
  return decodeStream(base, o, end, counted);
}

bool streamEnded() { return stream.phase == Phase::kEnded; }

std::uint64_t inflateRest() {
  std::uint64_t counted = 0;
  decodeStream(nullptr, nullptr, nullptr, counted);
  return counted;
}

void finishStream() {
  // Zeros from past the end of input may have been decoded before a refill
  // noticed them, failing as something else first; name the real cause.
  if (stream.in.consumedPastEnd() && !failures.contains(kTruncated)) failures.add(kTruncated);
  stream.in.store();
}

bool inflateBuffer(const std::uint8_t* in, std::size_t inCount, std::uint8_t* out,
                   std::size_t capacity, std::size_t* written) {
  failures.clear();
  cursor.start(in, inCount);
  *written = 0;
  if (resetTables()) {
    startStream();
    *written = std::size_t(inflateInto(out, out, out + capacity) - out);
    if (failures.empty() && inflateRest() != 0) failures.add(kOutputOverrun);
    finishStream();
  }
  releaseTables();
  return failures.empty();
}

}  // namespace png_detail
