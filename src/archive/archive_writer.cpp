/*
 * Collects compressed entries in memory, then lays them out as one archive image and hands it to a
 * staged file. Names and sizes are checked as each entry is added, so writing needs no further
 * checks on them and can be repeated, since it leaves the entries unchanged. Both steps report
 * failure through the error string, which must not be null then.
 */
#include "archive/archive_writer.h"

#include <cstring>

#include <zlib.h>

#include "archive/archive.h"
#include "archive/entry_name.h"
#include "files/staged_file.h"

namespace {

// Lowest byte first, matching the reader: 0x01020304 is stored as 04 03 02 01.
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

bool ArchiveWriter::add(const std::string& name, const std::vector<std::uint8_t>& content,
                        std::string* error) {
  // The limit of 127 leaves room for a terminator in the 128-byte field.
  if (name.empty() || name.size() >= 128 || name.find('\0') != std::string::npos) {
    *error = "entry name '" + name + "' must be 1 to 127 bytes long";
    return false;
  }
  for (const Entry& e : entries) {
    // Names hold no zero byte (checked above), so they compare as C strings.
    if (sameEntryName(e.name.c_str(), name.c_str())) {
      *error = "duplicate entry name '" + name + "' (names ignore case; '" + e.name +
               "' is already there)";
      return false;
    }
  }
  // This bound also keeps the later cast of the size to 32 bits exact.
  if (content.size() > kMaxEntrySize) {
    *error = "entry '" + name + "' is larger than the reader accepts";
    return false;
  }
  uLongf capacity = compressBound(uLong(content.size()));
  std::vector<std::uint8_t> compressed(capacity);
  if (compress2(compressed.data(), &capacity, content.data(), uLong(content.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    *error = "zlib could not compress entry '" + name + "'";
    return false;
  }
  // compress2 has replaced the worst-case capacity with the actual length, so the unused tail is
  // cut off here.
  compressed.resize(capacity);
  entries.push_back({name, std::uint32_t(content.size()), std::move(compressed)});
  return true;
}

bool ArchiveWriter::write(const std::string& path, std::string* error) const {
  std::vector<std::uint8_t> bytes(25, 0);
  putLe32(bytes, std::uint32_t(entries.size()));
  for (const Entry& e : entries) {
    std::size_t at = bytes.size();
    // Zero filling supplies the name's terminator and padding.
    bytes.resize(at + 128, 0);
    std::memcpy(bytes.data() + at, e.name.data(), e.name.size());
    putLe32(bytes, std::uint32_t(e.compressed.size()));
    putLe32(bytes, e.uncompressedSize);
    bytes.insert(bytes.end(), e.compressed.begin(), e.compressed.end());
  }
  StagedFile file;
  std::string reason;
  if (!file.create(path, &reason)) {
    *error = "cannot create " + file.temporaryPath();
    return false;
  }
  // The commit runs only after the whole image has been written.
  if (!file.write(bytes.data(), bytes.size(), &reason) || !file.commit(&reason)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}
