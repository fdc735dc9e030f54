// Reads arbitrary bytes as a 3DS scene, then does what drawing does with the
// file apart from GL: camera lookups, the normals and material lookups of
// every mesh that passes the mesh checks, and animation evaluation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "scene/scene_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 24)) return 0;
  bool accepted = validateSceneBytes(data, size);
  Lib3dsFile* file = readSceneFromMemory(data, std::uint32_t(size));
  // What the checks accept, lib3ds must read to the end: stopping half-way
  // leaks what it made and leaves its chunk nesting count raised.
  if (accepted != (file != nullptr)) {
    std::fprintf(stderr, "checks %s the scene but lib3ds %s it\n",
                 accepted ? "accept" : "refuse", file ? "reads" : "refuses");
    std::abort();
  }
  if (!file) return 0;

  lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE);
  lib3ds_file_node_by_name(file, "Camera01", LIB3DS_TARGET_NODE);
  for (float frame : {0.0f, 0.5f, 7.25f, 100.0f, 5000.0f}) lib3ds_file_eval(file, frame);

  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    if (!meshIsSafe(mesh)) std::abort();  // the chunk checks cover every mesh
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
