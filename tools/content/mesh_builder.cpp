/*
 * Collects points, texture coordinates and triangles in memory, then copies them into a newly
 * allocated lib3ds mesh. Surfaces go through grid(), which samples a function into shared points
 * and joins them with quads, each split into two triangles. Points and texel pairs are appended
 * together, so one index serves both. Geometry must be added before build(), which copies what is
 * there at that moment.
 */
#include "mesh_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <lib3ds/mesh.h>
#include <lib3ds/matrix.h>

// Rises from 0 to 1 and falls back within each unit: 0.25 gives 0.5, 0.5 gives 1, 0.75 gives 0.5.
// Both ends meet at 0, so a closed surface needs no duplicate seam points.
float triangleWave(float x) {
  x -= std::floor(x);
  return 1.0f - std::fabs(2.0f * x - 1.0f);
}

int MeshBuilder::point(Vec3 position, float u, float v) {
  positions.push_back(position);
  texels.push_back(u);
  texels.push_back(v);
  return int(positions.size() - 1);
}

void MeshBuilder::triangle(int a, int b, int c, std::uint32_t smoothing) {
  // The casts drop bits above 16; build() rejects meshes large enough for that to happen.
  faces.push_back({std::uint16_t(a), std::uint16_t(b), std::uint16_t(c), smoothing});
}

void MeshBuilder::quad(int a, int b, int c, int d, std::uint32_t smoothing) {
  triangle(a, b, c, smoothing);
  triangle(a, c, d, smoothing);
}

void MeshBuilder::grid(int columns, int rows, bool wrapS, bool wrapT, float repeatS,
                       float repeatT, std::uint32_t smoothing,
                       const std::function<Vec3(float, float)>& surface) {
  // A wrapped direction has no closing row or column of points; with 4 wrapped columns, at(4, j)
  // returns to column 0.
  int pointColumns = wrapS ? columns : columns + 1;
  int pointRows = wrapT ? rows : rows + 1;
  std::vector<int> index(std::size_t(pointColumns) * std::size_t(pointRows));
  for (int j = 0; j < pointRows; ++j)
    for (int i = 0; i < pointColumns; ++i) {
      float s = float(i) / float(columns);
      float t = float(j) / float(rows);
      float u = (wrapS ? triangleWave(s) : s) * repeatS;
      float v = (wrapT ? triangleWave(t) : t) * repeatT;
      index[std::size_t(j) * pointColumns + i] = point(surface(s, t), u, v);
    }
  auto at = [&](int i, int j) {
    return index[std::size_t(j % pointRows) * pointColumns + std::size_t(i % pointColumns)];
  };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i)
      quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), smoothing);
}

int MeshBuilder::maxFacesPerPoint() const {
  std::vector<int> uses(positions.size(), 0);
  int most = 0;
  // A face naming the same point twice counts twice.
  for (const Face& f : faces)
    for (std::uint16_t p : {f.a, f.b, f.c}) most = std::max(most, ++uses[p]);
  return most;
}

// Returns null on failure; otherwise the caller owns the mesh.
Lib3dsMesh* MeshBuilder::build(const char* name) const {
  if (positions.size() > 65535) {
    std::fprintf(stderr, "make_scene: mesh %s has too many points\n", name);
    return nullptr;
  }
  Lib3dsMesh* mesh = lib3ds_mesh_new(name);
  if (!mesh) return nullptr;
  lib3ds_matrix_identity(mesh->matrix);
  if (!lib3ds_mesh_new_point_list(mesh, Lib3dsDword(positions.size())) ||
      !lib3ds_mesh_new_texel_list(mesh, Lib3dsDword(positions.size())) ||
      !lib3ds_mesh_new_face_list(mesh, Lib3dsDword(faces.size()))) {
    lib3ds_mesh_free(mesh);
    return nullptr;
  }
  for (std::size_t i = 0; i < positions.size(); ++i) {
    mesh->pointL[i].pos[0] = positions[i].x;
    mesh->pointL[i].pos[1] = positions[i].y;
    mesh->pointL[i].pos[2] = positions[i].z;
    mesh->texelL[i][0] = texels[2 * i];
    mesh->texelL[i][1] = texels[2 * i + 1];
  }
  for (std::size_t i = 0; i < faces.size(); ++i) {
    Lib3dsFace& face = mesh->faceL[i];
    // Names too long for the fixed field are cut, still terminated.
    std::snprintf(face.material, sizeof face.material, "%s", material.c_str());
    face.points[0] = faces[i].a;
    face.points[1] = faces[i].b;
    face.points[2] = faces[i].c;
    face.flags = LIB3DS_FACE_FLAG_VIS_AB | LIB3DS_FACE_FLAG_VIS_BC | LIB3DS_FACE_FLAG_VIS_AC;
    face.smoothing = faces[i].smoothing;
  }
  return mesh;
}
