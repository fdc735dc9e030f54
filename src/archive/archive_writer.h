// ArchiveWriter: builds a data archive (see archive.h for the layout).
//
// Entries are compressed with zlib at its best level and written in the order
// they were added, after 25 zero header bytes. The file is written under a
// temporary name and renamed into place, so a failed write leaves no archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ArchiveWriter {
 public:
  // Adds an entry. False (with a reason in *error) when the name is empty,
  // 128 bytes or longer, or already present ignoring ASCII case.
  bool add(const std::string& name, const std::vector<std::uint8_t>& content,
           std::string* error);

  bool write(const std::string& path, std::string* error) const;

 private:
  struct Entry {
    std::string name;
    std::uint32_t uncompressedSize;
    std::vector<std::uint8_t> compressed;
  };
  std::vector<Entry> entries;
};
