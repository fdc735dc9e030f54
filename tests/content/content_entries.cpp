/*
 * Unpacks entries of the built archive into byte vectors and parses the scene entry with lib3ds
 * for its length and cuts. Each call opens the archive anew, so no state is shared between calls,
 * and failures come back as empty or 0.
 */
#include "content_entries.h"

#include <cstdlib>

#include <lib3ds/file.h>
#include <lib3ds/node.h>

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
  // The extracted buffer belongs to this function, which frees it once the bytes are copied.
  std::free(bytes);
  return out;
}

std::int32_t builtLoopFrames() {
  const Bytes bytes = archiveEntry(kSceneEntry);
  Lib3dsFile* file = bytes.empty() ? nullptr : readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  if (!file) return 0;
  const std::int32_t frames = file->frames;
  lib3ds_file_free(file);
  return frames;
}

std::vector<std::int32_t> builtCuts() {
  const Bytes bytes = archiveEntry(kSceneEntry);
  Lib3dsFile* file = bytes.empty() ? nullptr : readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  std::vector<std::int32_t> cuts;
  if (!file) return cuts;
  // Keys at frames 299 and 300 give the cut 300; a second key at file->frames or later is left
  // out.
  if (Lib3dsNode* camera = lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE))
    for (Lib3dsLin3Key* k = camera->data.camera.pos_track.keyL; k && k->next; k = k->next)
      if (k->next->tcb.frame == k->tcb.frame + 1 && k->next->tcb.frame > 0 && k->next->tcb.frame < file->frames)
        cuts.push_back(k->next->tcb.frame);
  lib3ds_file_free(file);
  return cuts;
}
