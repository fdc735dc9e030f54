/*
 * Reads the built archive into name-and-bytes pairs and writes such pairs out as a new archive, so
 * a test can change entries in between.
 */
#include "built_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "console_capture.h"

Entries builtEntries() {
  Entries entries;
  Archive archive;
  consoleOf([&] {
    if (!archive.open(QV_BINARY_DIR "/tamrik.qvo")) return;
    for (const Archive::EntryInfo& info : archive.listEntries()) {
      std::uint8_t* bytes = archive.extract(info.name.c_str());
      if (!bytes) continue;
      entries.emplace_back(info.name, Bytes(bytes, bytes + info.uncompressedSize));
      // The buffer is the caller's to free, once its bytes are copied.
      std::free(bytes);
    }
  });
  return entries;
}

void writeArchive(const Entries& entries, const std::string& path) {
  ArchiveWriter writer;
  std::string error;
  // A failed ASSERT leaves only this function, before anything is written; the calling test runs
  // on.
  for (const auto& entry : entries)
    ASSERT_TRUE(writer.add(entry.first, entry.second, &error)) << error;
  ASSERT_TRUE(writer.write(path, &error)) << error;
}
