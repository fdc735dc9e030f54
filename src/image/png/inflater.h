// The PNG decoder's own DEFLATE decoder and the input cursor it shares with
// the chunk walk.
//
// One decode at a time: the cursor, the failure list, the tables and the
// stream's state are static. The decoder drives it in this order:
// cursor.start at the first byte of the file; at the first image-data chunk
// resetTables, cursor.startImageData and startStream, then inflateInto
// piece by piece, inflateRest for what follows the picture, and
// finishStream; releaseTables once at the end of the decode, whatever
// happened.
#pragma once

#include <cstddef>
#include <cstdint>

namespace png_detail {

// Why a decode failed. Only whether the list is empty decides the outcome;
// the codes say why, for tests and for whoever debugs a file.
enum FailureCode : int {
  kBadSignature = 1,
  kBadChunkOrder = 2,         // image data before IHDR, none at all, a second IHDR, no PLTE
  kStoredLengthMismatch = 3,  // a stored block's LEN is not the complement of NLEN
  kUnsupportedHeader = 4,     // size, depth, colour type or method we do not decode
  kOutputOverrun = 5,         // inflateBuffer: the stream holds more than the buffer
  kDistanceTooFar = 6,        // a back-reference before the first output byte
  kBadCode = 7,               // bad code lengths, undefined symbol, reserved block type
  kTruncated = 8,             // the stream or the image data ends early
  kOutOfMemory = 9,           // an allocation failed
  kBadChunk = 10,             // a chunk whose length does not fit its content
  kTablePoolFull = 11,        // a code needs more table entries than its table holds (a guard)
};

struct FailureList {
  static constexpr int kCapacity = 64;
  int codes[kCapacity];
  int count;

  void clear() { count = 0; }
  // A full list keeps its first 64 codes.
  void add(int code) {
    if (count < kCapacity) codes[count++] = code;
  }
  bool empty() const { return count == 0; }
  bool contains(int code) const;
};

extern FailureList failures;

constexpr std::size_t kNoDataEnd = SIZE_MAX;

// The bytes of the PNG file. Inside the image data, the end of one chunk's
// data leads straight into the data of the next chunk (its CRC, length and
// type are stepped over), whatever that chunk's type; empty chunks are
// stepped over too. Reads at the end of input yield 0 and are counted.
struct InputCursor {
  const std::uint8_t* data;
  std::size_t position;
  std::size_t end;
  std::size_t dataEnd;  // end of the current image-data chunk, or kNoDataEnd
  std::size_t limit;    // min(dataEnd, end): contiguous bytes readable from position
  bool endReached;
  std::uint64_t zerosSupplied;  // bytes yielded past the end of input

  void start(const std::uint8_t* bytes, std::size_t count);
  // Image data begins at `position` and its first chunk holds `length` bytes.
  void startImageData(std::uint32_t length);
  void stopImageData();

  std::uint8_t nextByte() {
    if (position < limit) return data[position++];
    return nextByteAtBoundary();
  }
  std::uint8_t nextByteAtBoundary();
};

extern InputCursor cursor;

// Allocates the decoding tables (one block) and builds the fixed codes.
// False (with a failure recorded) when the allocation fails.
bool resetTables();
// Frees the tables; safe to call at any time.
void releaseTables();

// Starts decoding the zlib stream at the cursor.
void startStream();
// Decodes the stream's next bytes into [o, end) and returns where they
// stop: at `end`, or before it where the stream ended or failed (the
// failure recorded). Back-references read behind `o`, as far back as
// `base`: the caller keeps there every byte written, or at least the last
// 32768 of them. A match cut by `end` goes on in the next call.
std::uint8_t* inflateInto(const std::uint8_t* base, std::uint8_t* o, std::uint8_t* end);
// Whether the stream's last block has been decoded.
bool streamEnded();
// Decodes the rest of the stream, to its end, without storing it: the
// number of bytes it holds. The stream must be sound all the same.
std::uint64_t inflateRest();
// A stream that has consumed zeros supplied past the end of input is
// truncated (recorded).
void finishStream();

// A whole decode of one zlib stream held in memory, with no chunk structure:
// resets the failure list and the tables, inflates, releases the tables.
// True when the stream decoded without a fault and fitted in `capacity`
// (a longer one fails with kOutputOverrun after filling the buffer);
// *written gets the byte count.
bool inflateBuffer(const std::uint8_t* in, std::size_t inCount, std::uint8_t* out,
                   std::size_t capacity, std::size_t* written);

// Table building, visible for tests. Tables: 0 and 1 the fixed distance
// and literal/length codes, 2 and 3 a dynamic block's, 4 its code-length
// code.
struct TablePoolState {
  int tablesAllocated;  // blocks of table memory held: 1 between reset and release
};
TablePoolState tablePoolState();
// Builds the code of `count` lengths into table `slot`. False (with a
// failure recorded) for an over-subscribed code or one that does not fit
// its table.
bool buildCodeTable(int count, int slot, const std::uint8_t* lengths);
// Decodes the symbol at the start of `bits` (RFC 1951 bit order) with table
// `slot`; *length gets the code length, 0 for a code no symbol has (whose
// symbol is then 0xFFFF).
unsigned lookupSymbol(int slot, std::uint32_t bits, unsigned* length);

}  // namespace png_detail
