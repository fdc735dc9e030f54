/*
 * Reads an archive held in one file: an entry count, then the entries back to back, each a fixed
 * header followed by its zlib stream. There is no index, so a lookup walks the headers from the
 * first entry, each size giving the place of the next. Nothing can be found until open has
 * succeeded, since it sets the file, its size and the count that the walk relies on. Entries can
 * be inflated ahead with prepare, moved to another Archive with takePrepared, and handed out by
 * extract once they are checked against the file.
 */
#include "archive/archive.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <zlib.h>

#include "archive/entry_name.h"
#include "platform/console.h"
#include "platform/input_file.h"

namespace {

// The count takes bytes 25 to 28, which puts the first entry at 29. The bytes before it are not
// looked at.
constexpr std::uint64_t kCountOffset = 25;
constexpr std::uint64_t kFirstEntryOffset = 29;
constexpr std::size_t kNameFieldSize = 128;
constexpr std::uint64_t kEntryHeaderSize = kNameFieldSize + 4 + 4;
// Files past this size are refused: positions are handed to fseek as a long,
// which is 32 bits wide on some platforms.
constexpr std::uint64_t kMaxArchiveSize = 0x7fffffffu;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 01 02 00 00
// gives 1 + 2 * 256 = 513.
std::uint32_t readLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// True when the name field holds `wanted`, ignoring ASCII case. A field with
// no terminator inside its 128 bytes holds no valid name and matches nothing.
bool nameMatches(const std::uint8_t* field, const char* wanted) {
  for (std::size_t i = 0; i < kNameFieldSize; ++i) {
    char stored = char(field[i]);
    if (asciiLower(stored) != asciiLower(wanted[i])) return false;
    if (stored == '\0') return true;
  }
  return false;
}

// DEFLATE cannot expand input by more than about 1032:1; the slack covers the
// zlib header and trailer of tiny streams.
bool sizesPossible(std::uint32_t compressed, std::uint32_t uncompressed) {
  // Keeps a corrupt header from asking inflateEntry for a huge block. With 10 compressed bytes at
  // most 1032 * 10 + 64 = 10384 can be claimed. The product is taken in 64 bits, as it could
  // overflow 32.
  return uncompressed <= kMaxEntrySize &&
         std::uint64_t(uncompressed) <= 1032 * std::uint64_t(compressed) + 64;
}

}  // namespace

struct Archive::Location {
  std::uint64_t dataOffset;
  std::uint32_t compressedSize;
  std::uint32_t uncompressedSize;
};

Archive::~Archive() {
  if (file) std::fclose(file);
  dropPrepared();
}

// Closes any file opened before. On failure the archive is left closed with a count of 0, so
// lookups report the entry missing. Prepared blocks outlive a reopening, which is why
// takePreparedBlock compares them with the file.
bool Archive::open(const char* path, OpenReport report, InputFileFailure* failure) {
  if (file) std::fclose(file);
  file = openInputFile(path, failure);
  entryCount = 0;
  fileSize = 0;
  const bool sayFailure = report == OpenReport::always;
  if (!file) {
    if (sayFailure)
      consolePrint("Uwaga, plik %s nie istnieje lub nie moze zostac otworzony!\n", path);
    return false;
  }
  // Stays -1 when the seek fails, the value ftell also returns on failure, so one test covers
  // both.
  long end = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
  std::uint8_t count[4];
  if (end < 0) {
    if (sayFailure)
      consolePrint("Uwaga, plik %s nie istnieje lub nie moze zostac otworzony!\n", path);
  } else if (std::uint64_t(end) > kMaxArchiveSize) {
    if (sayFailure) consolePrint("Uwaga, plik %s jest za duzy!\n", path);
  } else {
    fileSize = std::uint64_t(end);
    // readAt checks against fileSize, so that must be set first. A file shorter than 29 bytes
    // fails here.
    if (readAt(kCountOffset, count, sizeof count)) {
      // A count with its top bit set turns negative, and the loops over the entries then do not
      // run at all.
      entryCount = std::int32_t(readLe32(count));
      if (report != OpenReport::never)
        consolePrint("Inicjalizacja pliku %s zakonczona pomyslnie.\n", path);
      return true;
    }
    if (sayFailure) consolePrint("Uwaga, plik %s jest za krotki!\n", path);
  }
  std::fclose(file);
  file = nullptr;
  fileSize = 0;
  return false;
}

bool Archive::readAt(std::uint64_t offset, void* out, std::size_t count) {
  // Written as a subtraction so that no sum can overflow; the first test keeps it from wrapping.
  // With fileSize 100 and offset 90, a count of 20 is refused because only 10 bytes are left.
  if (!file || offset > fileSize || count > fileSize - offset) return false;
  if (std::fseek(file, long(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, count, file) == count;
}

// The first matching entry wins, and where is written only on found. cutShort means the file ended
// before the name turned up, so it may have been in the lost part; cutInside means the name was
// there but its data runs past the end.
Archive::Lookup Archive::find(const char* name, Location* where) {
  std::uint64_t offset = kFirstEntryOffset;
  for (std::int32_t i = 0; i < entryCount; ++i) {
    std::uint8_t header[kEntryHeaderSize];
    if (!readAt(offset, header, sizeof header)) return Lookup::cutShort;
    std::uint32_t compressed = readLe32(header + kNameFieldSize);
    std::uint64_t dataOffset = offset + kEntryHeaderSize;
    // The header was read in full, so dataOffset is at most fileSize and the subtraction cannot
    // wrap.
    bool dataFits = compressed <= fileSize - dataOffset;
    if (nameMatches(header, name)) {
      std::uint32_t uncompressed = readLe32(header + kNameFieldSize + 4);
      if (!dataFits) return Lookup::cutInside;
      if (!sizesPossible(compressed, uncompressed)) return Lookup::damaged;
      *where = Location{dataOffset, compressed, uncompressed};
      return Lookup::found;
    }
    // Matters for the last entry too: without it the loop would end there and a cut archive would
    // report missing instead of cutShort.
    if (!dataFits) return Lookup::cutShort;
    offset = dataOffset + compressed;
  }
  return Lookup::missing;
}

Archive::Lookup Archive::locate(const char* name, Location* where) {
  const Lookup result = find(name, where);
  if (result == Lookup::missing || result == Lookup::cutShort)
    consolePrint("Plik %s nie zostal odnaleziony w archiwum.\n", name);
  return result;
}

// The caller frees the block returned. On null, outOfMemory tells a failed allocation from a
// stream that could not be read or inflated.
std::uint8_t* Archive::inflateEntry(const Location& entry, bool* outOfMemory) {
  *outOfMemory = false;
  // One extra byte keeps the block non-null for an empty entry.
  auto* output = static_cast<std::uint8_t*>(std::malloc(std::size_t(entry.uncompressedSize) + 1));
  auto* input = static_cast<std::uint8_t*>(std::malloc(std::size_t(entry.compressedSize) + 1));
  if (!output || !input) {
    std::free(output);
    std::free(input);
    *outOfMemory = true;
    return nullptr;
  }
  bool ok = readAt(entry.dataOffset, input, entry.compressedSize);
  if (ok) {
    // Goes in as the room in output and comes back as the bytes written. A stream shorter than the
    // header says still gives Z_OK, so the size is compared as well.
    uLongf produced = entry.uncompressedSize;
    ok = uncompress(output, &produced, input, entry.compressedSize) == Z_OK &&
         produced == entry.uncompressedSize;
  }
  std::free(input);
  if (!ok) {
    std::free(output);
    return nullptr;
  }
  return output;
}

std::uint8_t* Archive::extract(const char* name) {
  Location entry;
  Lookup result = locate(name, &entry);
  if (result == Lookup::missing || result == Lookup::cutShort) return nullptr;
  if (result == Lookup::damaged || result == Lookup::cutInside) {
    consolePrint("Plik %s w archiwum jest uszkodzony.\n", name);
    return nullptr;
  }
  bool outOfMemory = false;
  // Null both when nothing was prepared and when the block no longer matches the file; either way
  // the entry is inflated afresh.
  std::uint8_t* output = takePreparedBlock(name, entry);
  if (!output) output = inflateEntry(entry, &outOfMemory);
  if (!output) {
    if (outOfMemory) {
      consolePrint("Brak pamieci na plik %s.\n", name);
    } else {
      consolePrint("Plik %s w archiwum jest uszkodzony.\n", name);
    }
    return nullptr;
  }
  consolePrint("Ladowanie pliku %s do pamieci zakonczone sukcesem.\n", name);
  return output;
}

// Prints nothing, and inflates the whole entry to judge it, so it costs about as much as an
// extract without a prepared block.
Archive::EntryState Archive::entryState(const char* name) {
  Location entry;
  switch (find(name, &entry)) {
    case Lookup::missing: return EntryState::missing;
    case Lookup::cutShort: return EntryState::missingFromCutArchive;
    case Lookup::cutInside: return EntryState::cutInside;
    case Lookup::damaged: return EntryState::damaged;
    case Lookup::found: break;
  }
  bool outOfMemory = false;
  std::uint8_t* bytes = inflateEntry(entry, &outOfMemory);
  std::free(bytes);
  // A block that could not be had is no fault of the entry's.
  return bytes || outOfMemory ? EntryState::readable : EntryState::damaged;
}

// The size is the header's claim, as nothing is inflated. 0 stands for an empty entry as well as
// for a failed lookup.
std::uint32_t Archive::entrySize(const char* name) {
  Location entry;
  Lookup result = locate(name, &entry);
  if (result == Lookup::damaged || result == Lookup::cutInside)
    consolePrint("Plik %s w archiwum jest uszkodzony.\n", name);
  return result == Lookup::found ? entry.uncompressedSize : 0;
}

std::vector<Archive::EntryInfo> Archive::listEntries() {
  std::vector<EntryInfo> entries;
  std::uint64_t offset = kFirstEntryOffset;
  for (std::int32_t i = 0; i < entryCount; ++i) {
    std::uint8_t header[kEntryHeaderSize];
    if (!readAt(offset, header, sizeof header)) break;
    std::uint32_t compressed = readLe32(header + kNameFieldSize);
    std::uint64_t dataOffset = offset + kEntryHeaderSize;
    const char* field = reinterpret_cast<const char*>(header);
    entries.push_back({std::string(field, strnlen(field, kNameFieldSize)), compressed,
                       readLe32(header + kNameFieldSize + 4)});
    // Tested after the push, so an entry whose data is cut off is still listed, as the last one.
    if (compressed > fileSize - dataOffset) break;
    offset = dataOffset + compressed;
  }
  return entries;
}

// The block stays the archive's until extract hands it out or dropPrepared frees it; the caller
// must not free it. Failures give null without a message and leave size untouched.
const std::uint8_t* Archive::prepare(const char* name, std::uint32_t* size) {
  for (const PreparedBlock& kept : prepared) {
    if (kept.stale || kept.name != name) continue;
    if (size) *size = kept.uncompressedSize;
    return kept.block;
  }
  Location entry;
  if (find(name, &entry) != Lookup::found) return nullptr;
  std::uint32_t check = 0;
  if (!streamCheck(entry, &check)) return nullptr;
  bool outOfMemory = false;
  std::uint8_t* block = inflateEntry(entry, &outOfMemory);
  if (!block) return nullptr;
  prepared.push_back(PreparedBlock{name, entry.dataOffset, entry.compressedSize,
                                   entry.uncompressedSize, check, block, false});
  if (size) *size = entry.uncompressedSize;
  return block;
}

void Archive::takePrepared(Archive& from) {
  for (PreparedBlock& kept : from.prepared) prepared.push_back(std::move(kept));
  // Both lists hold the same pointers at this point; without the clear, from would free the blocks
  // a second time.
  from.prepared.clear();
}

// Frees stale and unclaimed blocks alike, so pointers got from prepare end here. Blocks already
// handed out by extract have left the list and are not touched.
void Archive::dropPrepared() {
  for (PreparedBlock& kept : prepared) std::free(kept.block);
  prepared.clear();
}

std::uint8_t* Archive::takePreparedBlock(const char* name, const Location& entry) {
  for (auto kept = prepared.begin(); kept != prepared.end(); ++kept) {
    if (kept->stale || kept->name != name) continue;
    // A block of other bytes (the file changed in between) is no use: the
    // entry is then inflated as it stands now. The stream's checksum of
    // its bytes tells them apart where place and sizes agree. The block is
    // kept until dropPrepared, so that no block handed out meanwhile can
    // have its address: whoever made something of it (texture_loader.h,
    // scene.h) knows it by that address.
    std::uint32_t check = 0;
    if (kept->dataOffset != entry.dataOffset || kept->compressedSize != entry.compressedSize ||
        kept->uncompressedSize != entry.uncompressedSize || !streamCheck(entry, &check) ||
        check != kept->streamCheck) {
      kept->stale = true;
      return nullptr;
    }
    // Copied out first, because erase destroys the record. From here the caller owns the block.
    std::uint8_t* block = kept->block;
    prepared.erase(kept);
    return block;
  }
  return nullptr;
}

bool Archive::streamCheck(const Location& entry, std::uint32_t* check) {
  // A zlib stream ends in the Adler-32 of the bytes it holds.
  std::uint8_t trailer[4];
  // The size test keeps the offset from falling before the entry's data. For data at 165 with 20
  // compressed bytes, the trailer is read from 165 + 20 - 4 = 181.
  if (entry.compressedSize < sizeof trailer ||
      !readAt(entry.dataOffset + entry.compressedSize - sizeof trailer, trailer, sizeof trailer))
    return false;
  *check = readLe32(trailer);
  return true;
}
