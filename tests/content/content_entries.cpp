#include "content_entries.h"

#include <cstdlib>

#include <lib3ds/file.h>

#include "archive/archive.h"
#include "scene/scene_io.h"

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

std::int32_t builtLoopFrames() {
  const Bytes bytes = archiveEntry("tamrik.3ds");
  Lib3dsFile* file = bytes.empty() ? nullptr : readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  if (!file) return 0;
  const std::int32_t frames = file->frames;
  lib3ds_file_free(file);
  return frames;
}
