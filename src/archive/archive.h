// Archive: reads the demo's data archive, a flat list of named zlib entries.
//
// Layout (all integers 32-bit little-endian):
//   0   25 bytes   header, not read
//   25  int32      entry count (0 or less: no entries)
//   29  entries, back to back:
//         128 bytes  name, zero-terminated inside the field
//         uint32     compressed size
//         uint32     uncompressed size
//         ...        one zlib stream of `compressed size` bytes
//
// Lookups compare names ignoring ASCII case; the first entry of a name wins.
// Every lookup scans from the first entry. Console lines report opens,
// extractions and failed lookups.
//
// An archive may be read ahead: a second Archive of the same file, opened
// without a line, inflates entries with prepare (on another thread if it
// likes, as long as nothing else uses that Archive meanwhile); the archive
// that reports then takes its blocks over (takePrepared), and its extract
// hands out a block prepared under the same name, for an entry it finds at
// the same place with the same sizes, after the same lookup and with the
// same line, instead of inflating the entry again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct InputFileFailure;

// Entries larger than this are refused before anything is allocated.
constexpr std::uint32_t kMaxEntrySize = 256u << 20;

class Archive {
 public:
  struct EntryInfo {
    std::string name;
    std::uint32_t compressedSize;
    std::uint32_t uncompressedSize;
  };

  Archive() = default;
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Which outcomes of open write their console line.
  enum class OpenReport { always, successOnly, never };

  // Opens the archive file and reads its entry count. False when the file
  // cannot be opened, is no regular file (a FIFO, device or folder is never
  // waited on or read) or is too short to hold the count; lookups then find
  // nothing. When it cannot be opened, *failure (if given) says why.
  bool open(const char* path, OpenReport report = OpenReport::always,
            InputFileFailure* failure = nullptr);

  // A new malloc block of exactly the entry's uncompressed size (released with
  // free), or null when the entry is missing, damaged or cannot be allocated.
  // An empty entry gives a non-null block that holds no bytes.
  std::uint8_t* extract(const char* name);

  // The entry's uncompressed size; 0 when it is missing or its sizes are
  // impossible (an empty entry also gives 0).
  std::uint32_t entrySize(const char* name);

  // Every entry that the reader can reach, in file order (for tools).
  std::vector<EntryInfo> listEntries();

  // Inflates the entry now, without a console line, and keeps the block for
  // an archive that takes it over. The block (still this archive's), or null
  // when the entry is not readable; *size (when given) gets its size. A name
  // prepared before is not read again.
  const std::uint8_t* prepare(const char* name, std::uint32_t* size = nullptr);
  // Takes over `from`'s prepared blocks (see above); `from` keeps none.
  void takePrepared(Archive& from);
  // Releases the prepared blocks no extract has handed out. Until then, a
  // prepared block's address is never that of another block extract hands
  // out.
  void dropPrepared();

  // What extract would find, found the same way but without a console line:
  // the entry whole; missing from the entries the file holds; missing where
  // the file ends before the entries its count announces (cut short, so the
  // entry may have been among the lost ones); there, but the file ends inside
  // its data; or damaged (its sizes, or its stream, do not check out).
  // Without an open archive every entry is missing.
  enum class EntryState { readable, missing, missingFromCutArchive, cutInside, damaged };
  EntryState entryState(const char* name);

 private:
  struct Location;
  enum class Lookup { found, missing, cutShort, cutInside, damaged };
  // Finds the entry without a console line.
  Lookup find(const char* name, Location* where);
  // find, with the not-found line for an entry that is not there.
  Lookup locate(const char* name, Location* where);
  // The entry's bytes inflated into a new block; null when they do not check
  // out or cannot be allocated (*outOfMemory says which).
  std::uint8_t* inflateEntry(const Location& entry, bool* outOfMemory);
  bool readAt(std::uint64_t offset, void* out, std::size_t count);
  // The prepared block of `name` for the entry at `entry`, taken out of the
  // list; null when there is none.
  std::uint8_t* takePreparedBlock(const char* name, const Location& entry);
  // The checksum that ends the entry's stream, as stored; false when it
  // cannot be read.
  bool streamCheck(const Location& entry, std::uint32_t* check);

  struct PreparedBlock {
    std::string name;
    std::uint64_t dataOffset;
    std::uint32_t compressedSize;
    std::uint32_t uncompressedSize;
    std::uint32_t streamCheck;
    std::uint8_t* block;
    bool stale;  // its entry no longer holds these bytes
  };
  std::vector<PreparedBlock> prepared;

  std::FILE* file = nullptr;
  std::int32_t entryCount = 0;
  std::uint64_t fileSize = 0;
};
