// DEFLATE (RFC 1951) inside a zlib wrapper (RFC 1950), decoded straight into
// the caller's buffer. The header and the Adler-32 trailer are not checked:
// PNG chunks carry their own CRCs and this decoder verifies neither.
//
// Huffman codes are decoded with at most two lookups in 256-entry tables:
// the primary table is indexed by the next 8 bits; a code longer than 8 bits
// finds an escape entry there naming the pool slot of a secondary table,
// indexed by the 8 bits after those. Every table lives in one slot of a
// 256-slot pool: 0 and 1 the fixed distance and literal/length codes, 2-4 the
// current dynamic block's distance, literal/length and code-length codes,
// 5-60 the fixed code's secondary tables, 61 and up the dynamic ones, which
// later blocks of the same stream reuse.
//
// Bits are read through a 64-bit window that is refilled to at least 56 bits
// before each symbol, so one length/distance pair (at most 48 bits) never
// needs a refill in the middle.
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

struct CodeEntry {
  std::uint16_t symbol;  // in an escape entry: the pool slot of the secondary table
  std::uint8_t length;   // full code length; 0 uncovered; kEscape for an escape entry
  std::uint8_t unused;
};

struct CodeTable {
  CodeEntry entries[256];
};

constexpr std::uint8_t kEscape = 255;
// Uncovered entries decode as this symbol with length 0; it lies beyond every
// alphabet, so the symbol checks below refuse it.
constexpr std::uint16_t kNoSymbol = 0xFFFF;

constexpr int kFixedDistanceSlot = 0;
constexpr int kFixedLiteralSlot = 1;
constexpr int kDistanceSlot = 2;
constexpr int kLiteralSlot = 3;
constexpr int kCodeLengthSlot = 4;

struct TablePool {
  CodeTable* slots[kPoolSlots];
  int nextFreeTable;
  int fixedTableMark;
  int secondaryMap[256];
};

TablePool pool;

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

void clearTable(CodeTable* table) {
  for (CodeEntry& e : table->entries) e = CodeEntry{kNoSymbol, 0, 0};
}

bool allocateSlot(int slot) {
  if (pool.slots[slot]) return true;
  pool.slots[slot] = static_cast<CodeTable*>(allocateWorkMemory(sizeof(CodeTable)));
  if (!pool.slots[slot]) {
    failures.add(kOutOfMemory);
    return false;
  }
  return true;
}

unsigned reverseBits(unsigned code, unsigned length) {
  unsigned r = 0;
  for (unsigned i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

bool insertCode(unsigned code, int slot, unsigned length, unsigned symbol) {
  unsigned r = reverseBits(code, length);
  CodeTable* target = pool.slots[slot];
  unsigned step = 1u << length;
  if (length > 8) {
    unsigned s = r & 0xFF;
    if (pool.secondaryMap[s] < 0) {
      if (pool.nextFreeTable >= kPoolSlots) {
        failures.add(kTablePoolFull);
        return false;
      }
      int secondary = pool.nextFreeTable++;
      if (!allocateSlot(secondary)) return false;
      // A reused table still holds an earlier block's entries; an incomplete
      // code must not find them.
      clearTable(pool.slots[secondary]);
      pool.secondaryMap[s] = secondary;
    }
    target->entries[s] = CodeEntry{std::uint16_t(pool.secondaryMap[s]), kEscape, 0};
    target = pool.slots[pool.secondaryMap[s]];
    r >>= 8;
    step = 1u << (length - 8);
  }
  for (unsigned i = r; i < 256; i += step) target->entries[i] = CodeEntry{std::uint16_t(symbol), std::uint8_t(length), 0};
  return true;
}

bool buildFixedTables() {
  std::uint8_t lengths[288];
  for (int i = 0; i < 144; ++i) lengths[i] = 8;
  for (int i = 144; i < 256; ++i) lengths[i] = 9;
  for (int i = 256; i < 280; ++i) lengths[i] = 7;
  for (int i = 280; i < 288; ++i) lengths[i] = 8;
  if (!buildCodeTable(288, kFixedLiteralSlot, lengths)) return false;
  std::memset(lengths, 5, 32);
  if (!buildCodeTable(32, kFixedDistanceSlot, lengths)) return false;
  pool.fixedTableMark = pool.nextFreeTable;
  return true;
}

}  // namespace

bool buildCodeTable(int count, int slot, const std::uint8_t* lengths) {
  unsigned lengthCount[16] = {};
  for (int i = 0; i < count; ++i) {
    if (lengths[i] > 15) {
      failures.add(kBadCode);
      return false;
    }
    ++lengthCount[lengths[i]];
  }
  lengthCount[0] = 0;
  // An over-subscribed code would make later codes overwrite earlier ones.
  // An incomplete one is allowed: its uncovered entries decode as kNoSymbol.
  int left = 1;
  for (int length = 1; length <= 15; ++length) {
    left = left * 2 - int(lengthCount[length]);
    if (left < 0) {
      failures.add(kBadCode);
      return false;
    }
  }
  unsigned nextCode[16];
  unsigned code = 0;
  for (int length = 1; length <= 15; ++length) {
    nextCode[length] = code;
    code = (code + lengthCount[length]) << 1;
  }
  clearTable(pool.slots[slot]);
  for (int& s : pool.secondaryMap) s = -1;
  for (int symbol = 0; symbol < count; ++symbol) {
    unsigned length = lengths[symbol];
    if (length && !insertCode(nextCode[length]++, slot, length, unsigned(symbol))) return false;
  }
  return true;
}

unsigned lookupSymbol(int slot, std::uint32_t bits, unsigned* length) {
  const CodeEntry* e = &pool.slots[slot]->entries[bits & 0xFF];
  if (e->length == kEscape) e = &pool.slots[e->symbol]->entries[(bits >> 8) & 0xFF];
  *length = e->length;
  return e->symbol;
}

TablePoolState tablePoolState() {
  TablePoolState state{pool.nextFreeTable, pool.fixedTableMark, 0};
  for (CodeTable* t : pool.slots)
    if (t) ++state.tablesAllocated;
  return state;
}

void setNextFreeTable(int slot) { pool.nextFreeTable = slot; }

bool resetTables() {
  releaseTables();
  for (int& s : pool.secondaryMap) s = -1;
  pool.nextFreeTable = 5;
  pool.fixedTableMark = 5;
  for (int slot = 0; slot < 5; ++slot)
    if (!allocateSlot(slot)) return false;
  return buildFixedTables();
}

void releaseTables() {
  for (CodeTable*& t : pool.slots) {
    std::free(t);
    t = nullptr;
  }
}

// ---------------------------------------------------------------------------
// The stream

namespace {

// The bit window, with its own copy of the cursor's hot fields so that the
// output stores (which may alias anything) do not force reloads.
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
      std::uint64_t v;
      std::memcpy(&v, data + position, 8);
      window |= v << bits;  // bytes above the counted bits are re-read later
      position += (63 - bits) >> 3;
      bits |= 56;
      return true;
    }
    return refillSlowly();
  }

  bool refillSlowly() {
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

inline const CodeEntry* lookup(const CodeTable* table, std::uint64_t window) {
  const CodeEntry* e = &table->entries[window & 0xFF];
  if (e->length == kEscape) e = &pool.slots[e->symbol]->entries[(window >> 8) & 0xFF];
  return e;
}

// Reads the run-length-coded code lengths of a dynamic block. A run that
// goes past `count` is cut there.
bool readCodeLengths(BitReader& in, int count, std::uint8_t* lengths) {
  const CodeTable* table = pool.slots[kCodeLengthSlot];
  int n = 0;
  while (n < count) {
    if (!in.refill()) {
      failures.add(kTruncated);
      return false;
    }
    const CodeEntry* e = lookup(table, in.window);
    in.drop(e->length);
    unsigned s = e->symbol;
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
    } else if (s == 18) {
      repeat = 11 + int(in.take(7));
    } else {
      failures.add(kBadCode);
      return false;
    }
    if (repeat > count - n) repeat = count - n;
    std::memset(lengths + n, value, std::size_t(repeat));
    n += repeat;
  }
  return true;
}

bool readDynamicTables(BitReader& in) {
  pool.nextFreeTable = pool.fixedTableMark;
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

// Copies `length` bytes from `distance` behind `o`. The caller has checked
// that the source lies in the buffer and the copy ends at or before oEnd.
inline std::uint8_t* copyMatch(std::uint8_t* o, const std::uint8_t* oEnd, unsigned length,
                               unsigned distance) {
  const std::uint8_t* from = o - distance;
  std::uint8_t* stop = o + length;
  if (distance >= 8 && oEnd - stop >= 8) {
    // Eight bytes at a time; each word reads bytes written before it, and the
    // up to seven bytes written past `stop` are overwritten later.
    do {
      std::uint64_t v;
      std::memcpy(&v, from, 8);
      std::memcpy(o, &v, 8);
      from += 8;
      o += 8;
    } while (o < stop);
    return stop;
  }
  if (distance == 1) {
    std::memset(o, o[-1], length);
    return stop;
  }
  while (o < stop) *o++ = *from++;
  return stop;
}

// One block of Huffman-coded symbols. Once out[0, oEnd) is full, further
// bytes are decoded alike but only counted in `dropped`. False on a fault
// (recorded).
bool decodeSymbols(BitReader& in, const CodeTable* literals, const CodeTable* distances,
                   std::uint8_t* out, std::uint8_t*& o, std::uint8_t* oEnd,
                   std::uint64_t& dropped) {
  for (;;) {
    if (!in.refill()) {
      failures.add(kTruncated);
      return false;
    }
    const CodeEntry* e = lookup(literals, in.window);
    in.drop(e->length);
    unsigned s = e->symbol;
    if (s < 256) {
      if (o == oEnd) {
        ++dropped;
        continue;
      }
      *o++ = std::uint8_t(s);
      // 41 bits are still in the window: room for one more literal code.
      e = lookup(literals, in.window);
      if (e->symbol >= 256) continue;
      in.drop(e->length);
      if (o == oEnd) {
        ++dropped;
        continue;
      }
      *o++ = std::uint8_t(e->symbol);
      continue;
    }
    if (s == 256) return true;
    if (s > 285) {
      failures.add(kBadCode);
      return false;
    }
    unsigned length = kLengthBase[s - 257] + in.take(kLengthExtra[s - 257]);
    e = lookup(distances, in.window);
    in.drop(e->length);
    unsigned d = e->symbol;
    if (d >= 30) {
      failures.add(kBadCode);
      return false;
    }
    unsigned distance = kDistanceBase[d] + in.take(kDistanceExtra[d]);
    // Dropped bytes count as output: a reference may reach back into them.
    std::size_t written = std::size_t(o - out);
    if (distance > written && distance - written > dropped) {
      failures.add(kDistanceTooFar);
      return false;
    }
    std::size_t room = std::size_t(oEnd - o);
    if (length > room) {
      // Bytes are dropped only once the buffer is full, so while there is
      // room the reference lies inside the buffer.
      if (room) o = copyMatch(o, oEnd, unsigned(room), distance);
      dropped += length - room;
      continue;
    }
    o = copyMatch(o, oEnd, length, distance);
  }
}

// A stored block: its bytes go to out[o, oEnd) while there is room, and are
// counted in `dropped` after that.
bool copyStored(BitReader& in, std::uint8_t*& o, std::uint8_t* oEnd, std::uint64_t& dropped) {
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
  std::size_t room = std::size_t(oEnd - o);
  std::size_t kept = length < room ? length : room;
  dropped += length - kept;
  while (length && in.bits >= 8) {
    std::uint8_t byte = std::uint8_t(in.take(8));
    if (kept) {
      *o++ = byte;
      --kept;
    }
    --length;
  }
  if (length == 0) return true;
  // The window is empty: copy the rest straight from the input.
  in.window = 0;
  in.store();
  while (length) {
    std::size_t run = cursor.limit - cursor.position;
    if (run == 0) {
      std::uint64_t zeros = cursor.zerosSupplied;
      std::uint8_t byte = cursor.nextByteAtBoundary();
      if (cursor.zerosSupplied != zeros) {
        failures.add(kTruncated);
        return false;
      }
      if (kept) {
        *o++ = byte;
        --kept;
      }
      --length;
      continue;
    }
    if (run > length) run = length;
    std::size_t copied = run < kept ? run : kept;
    std::memcpy(o, cursor.data + cursor.position, copied);
    o += copied;
    kept -= copied;
    cursor.position += run;
    length -= unsigned(run);
  }
  in.load();
  return true;
}

}  // namespace

std::size_t inflateImageData(std::uint8_t* out, std::size_t capacity, std::uint64_t* surplus) {
  std::uint64_t dropped = 0;
  BitReader in;
  in.load();
  std::uint8_t* o = out;
  std::uint8_t* oEnd = out + capacity;
  in.refill();
  in.drop(16);  // CMF and FLG: not examined
  for (;;) {
    if (!in.refill()) {
      failures.add(kTruncated);
      break;
    }
    unsigned final = in.take(1);
    unsigned type = in.take(2);
    bool ok = false;
    if (type == 0) {
      ok = copyStored(in, o, oEnd, dropped);
    } else if (type == 1) {
      ok = decodeSymbols(in, pool.slots[kFixedLiteralSlot], pool.slots[kFixedDistanceSlot], out, o,
                         oEnd, dropped);
    } else if (type == 2) {
      ok = readDynamicTables(in) &&
           decodeSymbols(in, pool.slots[kLiteralSlot], pool.slots[kDistanceSlot], out, o, oEnd,
                         dropped);
    } else {
      failures.add(kBadCode);  // reserved block type
    }
    if (!ok || final) break;
  }
  // Zeros from past the end of input may have been decoded before a refill
  // noticed them, failing as something else first; name the real cause.
  if (in.consumedPastEnd() && !failures.contains(kTruncated)) failures.add(kTruncated);
  in.store();
  *surplus = dropped;
  return std::size_t(o - out);
}

bool inflateBuffer(const std::uint8_t* in, std::size_t inCount, std::uint8_t* out,
                   std::size_t capacity, std::size_t* written) {
  failures.clear();
  cursor.start(in, inCount);
  *written = 0;
  std::uint64_t surplus = 0;
  if (resetTables()) *written = inflateImageData(out, capacity, &surplus);
  releaseTables();
  if (surplus) failures.add(kOutputOverrun);
  return failures.empty();
}

}  // namespace png_detail
