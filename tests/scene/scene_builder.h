// SceneBuilder: small 3DS scenes for tests, written by lib3ds's own writer.
//
// The builder owns a lib3ds file; the add functions fill it and return the
// records so a test can change them further (even into forged values, which
// the writer stores as they are). bytes() saves the file through
// lib3ds_file_save and returns what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

struct Vec3 {
  float x, y, z;
};

class SceneBuilder {
 public:
  SceneBuilder();
  ~SceneBuilder();
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  Lib3dsFile* file() { return lib3dsFile; }

  Lib3dsMaterial* addMaterial(const std::string& name, const std::string& texture,
                              Vec3 diffuse = {1, 1, 1}, float transparency = 0.0f);

  // A square of side 2 × half in the plane y = `centre.y`, facing -y (towards
  // a camera on the -y side), two triangles, texture coordinates 0..1 unless
  // `texels` is false; every face uses `material` (may be empty).
  Lib3dsMesh* addSquare(const std::string& name, Vec3 centre, float half,
                        const std::string& material, bool texels = true);

  // A fan of `faces` triangles around point 0 at the origin, facing -y, its
  // rim a circle of radius 1 at height y = `rimHeight` (0 gives a flat disc,
  // where every face has the same normal; otherwise a cone, where each face's
  // normal differs). Face f has smoothing bits `smoothing(f)`; no material,
  // no texture coordinates.
  Lib3dsMesh* addFan(const std::string& name, int faces, float rimHeight,
                     Lib3dsDword (*smoothing)(int face));

  // An object node showing the mesh of the same name, with position keys
  // (frame, position) and identity rotation and unit scale.
  Lib3dsNode* addObjectNode(const std::string& name, std::uint16_t id,
                            std::vector<std::pair<int, Vec3>> positions,
                            std::uint16_t parent = LIB3DS_NO_PARENT);

  // The "Camera01" camera and target nodes, fixed at the given places.
  void addCamera(Vec3 position, Vec3 target, std::uint16_t firstId);

  Lib3dsLight* addLight(const std::string& name, Vec3 colour, Vec3 position);
  Lib3dsLight* addSpotLight(const std::string& name, Vec3 colour, Vec3 position, Vec3 spot);

  void setFrames(std::int32_t frames) { lib3dsFile->frames = frames; }

  // The file as lib3ds writes it; empty when the writer fails.
  std::vector<std::uint8_t> bytes();

 private:
  Lib3dsFile* lib3dsFile;
};

// Offsets where a chunk header with this id and a size that fits the rest of
// the bytes starts, in order. A plain byte scan: enough for the small files
// the builder writes, whose ids do not occur in their data.
std::vector<std::size_t> findChunks(const std::vector<std::uint8_t>& bytes, std::uint16_t id);

void putWord(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint16_t value);
void putDword(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value);
std::uint32_t getDword(const std::vector<std::uint8_t>& bytes, std::size_t at);
