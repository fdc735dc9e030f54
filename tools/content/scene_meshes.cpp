#include "scene_meshes.h"

#include <cmath>

namespace {

struct ProfilePoint {
  float r, z;
  std::uint32_t smoothing;  // of the segment from this point to the next
};

// A surface of revolution about z. Profile points on the axis (r = 0) become
// one shared pole point. Each profile segment keeps its own smoothing group,
// so corners of the profile stay sharp while the surface is smooth around.
void lathe(MeshBuilder& mesh, const std::vector<ProfilePoint>& profile, int segments,
           float repeatU, float vScale) {
  std::vector<std::vector<int>> rings;
  float along = 0.0f;
  for (std::size_t k = 0; k < profile.size(); ++k) {
    if (k > 0)
      along += std::hypot(profile[k].r - profile[k - 1].r, profile[k].z - profile[k - 1].z);
    std::vector<int> ring;
    if (profile[k].r <= 0.0f) {
      ring.push_back(mesh.point({0.0f, 0.0f, profile[k].z}, 0.5f * repeatU, along * vScale));
    } else {
      for (int i = 0; i < segments; ++i) {
        float a = 2.0f * kPi * float(i) / float(segments);
        ring.push_back(mesh.point(
            {profile[k].r * std::cos(a), profile[k].r * std::sin(a), profile[k].z},
            triangleWave(float(i) / float(segments)) * repeatU, along * vScale));
      }
    }
    rings.push_back(ring);
  }
  for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
    const std::vector<int>& p = rings[k];
    const std::vector<int>& q = rings[k + 1];
    std::uint32_t smooth = profile[k].smoothing;
    for (int i = 0; i < segments; ++i) {
      int j = (i + 1) % segments;
      if (p.size() == 1)
        mesh.triangle(p[0], q[j], q[i], smooth);
      else if (q.size() == 1)
        mesh.triangle(p[i], p[j], q[0], smooth);
      else
        mesh.quad(p[i], p[j], q[j], q[i], smooth);
    }
  }
}

}  // namespace

// The rings grow wider with the distance, so the far floor takes few
// triangles; texture coordinates are the position scaled, so the tiles run
// on across the rings.
MeshBuilder floorMesh(float radius) {
  MeshBuilder mesh("Kafle");
  const int segments = 48;
  const float tiles = 1.0f / 32.0f;  // texture repeats per unit
  std::vector<float> radii;
  for (float r = 8.0f; r < radius; r = r * 1.28f + 4.0f) radii.push_back(r);
  radii.push_back(radius);
  int centre = mesh.point({0, 0, 0}, 0, 0);
  std::vector<int> previous;
  for (float r : radii) {
    std::vector<int> ring;
    for (int i = 0; i < segments; ++i) {
      float a = 2.0f * kPi * float(i) / float(segments);
      Vec3 p{r * std::cos(a), r * std::sin(a), 0.0f};
      ring.push_back(mesh.point(p, p.x * tiles, p.y * tiles));
    }
    for (int i = 0; i < segments; ++i) {
      int j = (i + 1) % segments;
      if (previous.empty())
        mesh.triangle(centre, ring[i], ring[j], 1);
      else
        mesh.quad(previous[i], ring[i], ring[j], previous[j], 1);
    }
    previous = ring;
  }
  return mesh;
}

MeshBuilder pedestalMesh() {
  MeshBuilder mesh("Beton");
  lathe(mesh,
        {{0, 0, 1}, {16, 0, 2}, {16, 3, 4}, {13, 5, 8}, {9, 6, 16}, {8, 19, 32},
         {12, 20.5f, 64}, {13, 22, 1}, {0, 22, 0}},
        32, 3.0f, 1.0f / 24.0f);
  return mesh;
}

MeshBuilder columnMesh() {
  MeshBuilder mesh("Marmur");
  lathe(mesh,
        {{0, 0, 1}, {4, 0, 2}, {4, 2, 4}, {2.6f, 3, 8}, {2.2f, 24, 16}, {3.2f, 25, 32},
         {4, 25.5f, 2}, {4, 27, 1}, {0, 27, 0}},
        10, 1.0f, 1.0f / 14.0f);
  return mesh;
}

// A band: a torus with a tall elliptical section, lying in the xy plane.
MeshBuilder ringMesh(float radius) {
  MeshBuilder mesh("Drewno");
  mesh.grid(48, 8, true, true, 6.0f, 1.0f, 1, [radius](float s, float t) {
    float phi = 2.0f * kPi * s;
    float theta = 2.0f * kPi * t;
    float r = radius + 0.9f * std::cos(theta);
    return Vec3{r * std::cos(phi), r * std::sin(phi), 2.2f * std::sin(theta)};
  });
  return mesh;
}

// A sphere; `inward` turns its faces to the inside (a dome seen from within).
MeshBuilder sphereMesh(const char* material, float radius, int segments, int steps,
                       float repeatU, bool inward) {
  MeshBuilder mesh(material);
  std::vector<ProfilePoint> profile;
  for (int k = 0; k <= steps; ++k) {
    float a = kPi * float(inward ? steps - k : k) / float(steps);
    profile.push_back({k == 0 || k == steps ? 0.0f : radius * std::sin(a),
                       -radius * std::cos(a), 1});
  }
  // v runs along the profile; inward it starts at the top and counts down,
  // which the repeating texture reads as 1 at the top to 0 at the bottom.
  float vScale = 1.0f / (kPi * radius);
  lathe(mesh, profile, segments, repeatU, inward ? -vScale : vScale);
  return mesh;
}

MeshBuilder hemisphereMesh(const char* material, float radius, int segments, int steps, bool upper) {
  MeshBuilder mesh(material);
  // The outside runs up the profile (as the whole sphere's does), so its
  // faces turn outward: from the equator to the top pole, or from the
  // bottom pole to the equator.
  std::vector<ProfilePoint> fromEquator;
  for (int k = 0; k <= steps; ++k) {
    float a = 0.5f * kPi * float(k) / float(steps);  // 0 at the equator
    float r = radius * std::cos(a), z = radius * std::sin(a);
    fromEquator.push_back({k == steps ? 0.0f : r, upper ? z : -z, 1});
  }
  std::vector<ProfilePoint> profile = fromEquator;
  if (!upper) profile.assign(fromEquator.rbegin(), fromEquator.rend());
  lathe(mesh, profile, segments, 2.0f, 1.0f / (kPi * radius));
  // The inside, a little smaller, turned the other way, so the open half
  // shows glass from within too.
  std::vector<ProfilePoint> inside;
  for (auto it = profile.rbegin(); it != profile.rend(); ++it)
    inside.push_back({it->r * 0.96f, it->z * 0.96f, 2});
  lathe(mesh, inside, segments, 2.0f, 1.0f / (kPi * radius));
  return mesh;
}

// A (2, 3) torus knot drawn as a tube. The tube's frame follows the normal of
// the torus the knot winds around, which closes up without a twist.
MeshBuilder knotMesh() {
  MeshBuilder mesh("Metal");
  const float bigR = 6.0f, smallR = 2.6f, tube = 1.5f;
  auto curve = [&](float s) {
    float p = 2.0f * 2.0f * kPi * s, q = 3.0f * 2.0f * kPi * s;
    float r = bigR + smallR * std::cos(q);
    return Vec3{r * std::cos(p), r * std::sin(p), smallR * std::sin(q)};
  };
  mesh.grid(120, 8, true, true, 8.0f, 1.0f, 1, [&](float s, float t) {
    Vec3 c = curve(s);
    Vec3 tangent = normalize(curve(s + 1e-3f) - curve(s - 1e-3f));
    float p = 2.0f * 2.0f * kPi * s;
    Vec3 torusCentre{bigR * std::cos(p), bigR * std::sin(p), 0.0f};
    Vec3 n = normalize(c - torusCentre);
    n = normalize(n - tangent * dot(n, tangent));
    Vec3 b = cross(tangent, n);
    float theta = 2.0f * kPi * t;
    return c + (n * std::cos(theta) + b * std::sin(theta)) * tube;
  });
  return mesh;
}

std::vector<MeshBuilder> cagePanels(float radius, std::vector<Vec3>* centres) {
  const float g = (1.0f + std::sqrt(5.0f)) / 2.0f;
  const Vec3 corners[12] = {{-1, g, 0}, {1, g, 0},  {-1, -g, 0}, {1, -g, 0},
                            {0, -1, g}, {0, 1, g},  {0, -1, -g}, {0, 1, -g},
                            {g, 0, -1}, {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
  const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                            {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                            {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                            {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  std::vector<MeshBuilder> panels;
  centres->clear();
  for (const auto& f : faces) {
    MeshBuilder mesh("Neon");
    const Vec3 pa = corners[f[0]], pb = corners[f[1]], pc = corners[f[2]];
    // Each panel a little inside its own outline, so that no line of it lies
    // on a line of its neighbour: two wires drawn on one another would show
    // whichever the depth test let through last.
    const Vec3 middle = normalize(pa + pb + pc);
    auto add = [&](Vec3 p) {
      p = normalize(p);
      p = normalize(middle + (p - middle) * 0.96f);
      float longitude = std::atan2(p.y, p.x) / (2.0f * kPi) + 0.5f;
      return mesh.point(p * radius, triangleWave(longitude), 0.5f + 0.5f * p.z);
    };
    const int a = add(pa), b = add(pb), c = add(pc);
    const int ab = add((pa + pb) * 0.5f), bc = add((pb + pc) * 0.5f), ca = add((pc + pa) * 0.5f);
    mesh.triangle(a, ab, ca, 1);
    mesh.triangle(b, bc, ab, 1);
    mesh.triangle(c, ca, bc, 1);
    mesh.triangle(ab, bc, ca, 1);
    centres->push_back(normalize(pa + pb + pc) * radius);
    panels.push_back(mesh);
  }
  return panels;
}

MeshBuilder shockwaveMesh(float width) {
  MeshBuilder mesh("Neon");
  // Three rings of points across the band: inner edge, raised middle, outer
  // edge; both sides faced.
  const int segments = 64;
  const float radii[3] = {1.0f - width / 2.0f, 1.0f, 1.0f + width / 2.0f};
  const float heights[3] = {0.0f, width * 0.15f, 0.0f};
  for (int side = 0; side < 2; ++side) {
    std::vector<std::vector<int>> rings(3);
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < segments; ++i) {
        float a = 2.0f * kPi * float(i) / float(segments);
        float z = side == 0 ? heights[k] : -heights[k];
        rings[std::size_t(k)].push_back(mesh.point({radii[k] * std::cos(a), radii[k] * std::sin(a), z},
                                                   triangleWave(float(i) / float(segments)) * 4.0f,
                                                   0.25f + 0.25f * float(k)));
      }
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < segments; ++i) {
        int j = (i + 1) % segments;
        const std::vector<int>& p = rings[std::size_t(k)];
        const std::vector<int>& q = rings[std::size_t(k + 1)];
        if (side == 0)
          mesh.quad(p[std::size_t(i)], q[std::size_t(i)], q[std::size_t(j)], p[std::size_t(j)], 1);
        else
          mesh.quad(p[std::size_t(i)], p[std::size_t(j)], q[std::size_t(j)], q[std::size_t(i)], 2);
      }
  }
  return mesh;
}
