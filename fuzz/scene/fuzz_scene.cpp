// Reads arbitrary bytes as a 3DS scene, then does what the demo does with a
// scene it accepts, apart from GL: camera lookups, the normals and material
// lookups of every mesh, and animation evaluation at frames the demo shows,
// chosen where a repeating track wraps.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "scene/scene_io.h"

namespace {

// The first frames at which each interpolated track of every node would wrap,
// if it repeats.
void addWrapFrames(const Lib3dsNode* node, std::int64_t lastFrame, std::vector<std::int64_t>* frames) {
  for (; node; node = node->next) {
    for (const TrackSpan& span : evaluatedTrackSpans(node)) {
      if (span.keys < 2) continue;
      std::int64_t from = std::max<std::int64_t>(0, std::int64_t(float(span.last)));
      for (std::int64_t t = from; t <= lastFrame && t < from + 4; ++t) frames->push_back(t);
    }
    addWrapFrames(node->childs, lastFrame, frames);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 24)) return 0;
  bool accepted = validateSceneBytes(data, size);
  std::string refusal;
  Lib3dsFile* file = readSceneFromMemory(data, std::uint32_t(size), &refusal);
  // What the chunk checks accept, lib3ds must read to the end: stopping
  // half-way leaks what it made and leaves its chunk nesting count raised.
  // A scene refused after reading says why.
  if (accepted && !file && refusal.empty()) {
    std::fprintf(stderr, "the checks accept the scene but lib3ds refuses it\n");
    std::abort();
  }
  if (!accepted && file) std::abort();
  if (!file) return 0;

  lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE);
  lib3ds_file_node_by_name(file, "Camera01", LIB3DS_TARGET_NODE);

  std::int64_t lastFrame = lastFrameShown(file->frames);
  std::vector<std::int64_t> frames;
  for (std::int64_t t = 0; t <= lastFrame && t < 8; ++t) frames.push_back(t);
  for (std::int64_t t = std::max<std::int64_t>(8, lastFrame - 7); t <= lastFrame; ++t) frames.push_back(t);
  addWrapFrames(file->nodes, lastFrame, &frames);
  for (std::int64_t t : frames) lib3ds_file_eval(file, float(t));

  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    // Only meshes that pass meshIsSafe are ever drawn.
    if (!meshIsSafe(mesh)) continue;
    std::size_t bytes = std::size_t(mesh->faces) * 3 * sizeof(Lib3dsVector);
    Lib3dsVector* normals = static_cast<Lib3dsVector*>(std::malloc(bytes ? bytes : 1));
    if (!normals) continue;
    lib3ds_mesh_calculate_normals(mesh, normals);
    for (std::uint32_t f = 0; f < mesh->faces; ++f) {
      if (mesh->faceL[f].material[0]) lib3ds_file_material_by_name(file, mesh->faceL[f].material);
    }
    std::free(normals);
  }
  lib3ds_file_free(file);
  return 0;
}
