// MeshBuilder: collects points with texture coordinates and triangles with
// smoothing groups and a material, then makes a lib3ds mesh of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene_math.h"

struct Lib3dsMesh;

class MeshBuilder {
 public:
  explicit MeshBuilder(std::string material) : material(std::move(material)) {}

  int point(Vec3 position, float u, float v);
  // Counter-clockwise seen from the front.
  void triangle(int a, int b, int c, std::uint32_t smoothing);
  void quad(int a, int b, int c, int d, std::uint32_t smoothing);

  // A (columns × rows) grid of quads over surface(s, t), s and t in [0, 1].
  // A wrapped direction shares its first and last line of points; texture
  // coordinates run as a triangle wave there (0 → repeats → 0), so shared
  // points need no seam. Front faces are counter-clockwise for increasing s
  // then t.
  void grid(int columns, int rows, bool wrapS, bool wrapT, float repeatS, float repeatT,
            std::uint32_t smoothing, const std::function<Vec3(float, float)>& surface);

  std::size_t faceCount() const { return faces.size(); }
  const std::string& materialName() const { return material; }
  // The most faces that use any one point.
  int maxFacesPerPoint() const;

  // A new lib3ds mesh (identity matrix) holding the points and faces.
  Lib3dsMesh* build(const char* name) const;

 private:
  struct Face {
    std::uint16_t a, b, c;
    std::uint32_t smoothing;
  };
  std::string material;
  std::vector<Vec3> positions;
  std::vector<float> texels;  // u, v per point
  std::vector<Face> faces;
};

// Triangle wave through [0, 1]: 0 at 0 and 1, 1 at 0.5.
float triangleWave(float x);
