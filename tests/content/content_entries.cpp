/*
 * Opens the built archive afresh for each entry asked for and copies the malloc'd bytes into a
 * vector, so callers have nothing to free.
 */
#include "content_entries.h"

#include <cstdlib>

#include "archive/archive.h"

std::string builtArchivePath() { return QV_BINARY_DIR "/tamrik.qvo"; }

Bytes archiveEntry(const std::string& name) {
  Archive archive;
  if (!archive.open(builtArchivePath().c_str())) return {};
  std::uint32_t size = archive.entrySize(name.c_str());
  std::uint8_t* bytes = archive.extract(name.c_str());
  if (!bytes) return {};
  Bytes out(bytes, bytes + size);
  std::free(bytes);
  return out;
}
