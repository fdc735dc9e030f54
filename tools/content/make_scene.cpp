// make_scene OUT: writes the demo's scene "tamrik.3ds" with lib3ds.
//
// An armillary machine on a pedestal in a ring of columns: a tiled floor, six
// marble columns (one mesh shown by six nodes), a concrete pedestal, and on it
// a spinning helper ("$$$DUMMY") that carries a metal knot inside a stained
// glass orb and two nested wooden rings with golden spheres; a neon wire cage
// turns around it all. The camera "Camera01" circles the machine while its
// target "Camera01" sways; three spot lights and an omni light sit fixed
// around the viewer. Z is up.
//
// Every track is periodic over kLoopFrames: the clock shows frames 1 to
// kLoopFrames and then 1 again, so the pose at kLoopFrames equals the pose at
// 0 and the motion runs on across the wrap without a jump.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "content_registry.h"
#include "mesh_builder.h"
#include "scene_math.h"

namespace {

constexpr int kLoopFrames = 1536;  // 256 rows at speed 6, 50 frames per second
constexpr int kKeyStep = 16;       // frames between animation keys

float loopPhase(float frame, float cycles) {
  return 2.0f * kPi * cycles * frame / float(kLoopFrames);
}

// ---- meshes ---------------------------------------------------------------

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

MeshBuilder floorMesh() {
  MeshBuilder mesh("Kafle");
  const int segments = 36;
  const float radii[] = {8, 16, 26, 38, 52, 68, 86, 110};
  const float tiles = 1.0f / 40.0f;  // texture repeats per unit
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
                       float repeatU, bool inward = false) {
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

// A once-subdivided icosahedron: 80 faces, for the wire cage.
MeshBuilder cageMesh(float radius) {
  MeshBuilder mesh("Neon");
  const float g = (1.0f + std::sqrt(5.0f)) / 2.0f;
  std::vector<Vec3> v = {{-1, g, 0}, {1, g, 0},  {-1, -g, 0}, {1, -g, 0},
                         {0, -1, g}, {0, 1, g},  {0, -1, -g}, {0, 1, -g},
                         {g, 0, -1}, {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
  const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                            {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                            {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                            {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  std::vector<int> index;
  auto add = [&](Vec3 p) {
    p = normalize(p);
    for (std::size_t i = 0; i < v.size(); ++i)
      if (length(v[i] - p) < 1e-4f) return index[i];
    v.push_back(p);
    float longitude = std::atan2(p.y, p.x) / (2.0f * kPi) + 0.5f;
    index.push_back(mesh.point(p * radius, triangleWave(longitude), 0.5f + 0.5f * p.z));
    return index.back();
  };
  std::vector<Vec3> corners = v;
  v.clear();
  for (const Vec3& c : corners) add(c);
  for (const auto& f : faces) {
    int a = index[f[0]], b = index[f[1]], c = index[f[2]];
    Vec3 pa = corners[f[0]], pb = corners[f[1]], pc = corners[f[2]];
    int ab = add((pa + pb) * 0.5f), bc = add((pb + pc) * 0.5f), ca = add((pc + pa) * 0.5f);
    mesh.triangle(a, ab, ca, 1);
    mesh.triangle(b, bc, ab, 1);
    mesh.triangle(c, ca, bc, 1);
    mesh.triangle(ab, bc, ca, 1);
  }
  return mesh;
}

// ---- materials and lights --------------------------------------------------

struct Rgb3 {
  float r, g, b;
};

Lib3dsMaterial* makeMaterial(const MaterialRow& row) {
  Lib3dsMaterial* m = lib3ds_material_new();
  std::snprintf(m->name, sizeof m->name, "%s", row.material);
  for (int i = 0; i < 3; ++i) {
    m->ambient[i] = row.diffuse[i] * 0.3f;
    m->diffuse[i] = row.diffuse[i];
    m->specular[i] = 0.9f;
  }
  m->ambient[3] = m->diffuse[3] = m->specular[3] = 1.0f;
  m->shininess = 0.4f;
  m->shin_strength = 0.6f;
  m->transparency = row.transparency;
  m->shading = LIB3DS_PHONG;
  const bool wire = row.wireWidth > 0;
  m->two_sided = wire;
  m->use_wire = wire;
  m->wire_size = wire ? row.wireWidth : 1.0f;
  std::snprintf(m->texture1_map.name, sizeof m->texture1_map.name, "%s", row.texture);
  m->texture1_map.percent = 1.0f;
  m->texture1_map.scale[0] = m->texture1_map.scale[1] = 1.0f;
  return m;
}

// The demo places lights under a −90° turn about x and before the camera, so
// they stay fixed to the viewer: eye-space (x, y, z) comes from file (x, −z, y).
Vec3 fromEye(Vec3 eye) { return {eye.x, -eye.z, eye.y}; }

Lib3dsLight* makeLight(const char* name, Vec3 eyePosition, Rgb3 colour, bool spot,
                       Vec3 eyeTarget) {
  Lib3dsLight* light = lib3ds_light_new(name);
  Vec3 p = fromEye(eyePosition);
  Vec3 t = fromEye(eyeTarget);
  light->position[0] = p.x;
  light->position[1] = p.y;
  light->position[2] = p.z;
  light->color[0] = colour.r;
  light->color[1] = colour.g;
  light->color[2] = colour.b;
  light->multiplier = 1.0f;
  light->spot_light = spot;
  if (spot) {
    light->spot[0] = t.x;
    light->spot[1] = t.y;
    light->spot[2] = t.z;
    light->hot_spot = 30.0f;
    light->fall_off = 50.0f;
  }
  return light;
}

// ---- animation -------------------------------------------------------------

struct Motion {
  std::function<Vec3(float)> position;
  std::function<Quat(float)> rotation;
  std::function<Vec3(float)> scaling;
};

Motion still(Vec3 position) {
  return {[position](float) { return position; },
          [](float) { return Quat{0, 0, 0, 1}; }, [](float) { return Vec3{1, 1, 1}; }};
}

void setTcb(Lib3dsTcb& tcb, int frame) {
  std::memset(&tcb, 0, sizeof tcb);
  tcb.frame = frame;
}

// A single key when the value does not move. Otherwise one key every
// kKeyStep frames from 0 to kLoopFrames, plus one key on either side of the
// loop: lib3ds takes a key's tangent from its neighbours, so with these extra
// keys the curves leave frame 0 and reach frame kLoopFrames with the same
// velocity, and the wrap from kLoopFrames back to 1 runs on without a jump.
std::vector<int> keyFrames(const std::function<bool(float)>& same) {
  bool moves = false;
  for (int f = kKeyStep; f <= kLoopFrames && !moves; f += kKeyStep) moves = !same(float(f));
  if (!moves) return {0};
  std::vector<int> frames;
  for (int f = -kKeyStep; f <= kLoopFrames + kKeyStep; f += kKeyStep) frames.push_back(f);
  return frames;
}

void fillLin3(Lib3dsLin3Track& track, const std::function<Vec3(float)>& value) {
  Vec3 first = value(0.0f);
  for (int f : keyFrames([&](float t) { return length(value(t) - first) < 1e-6f; })) {
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    setTcb(key->tcb, f);
    Vec3 v = value(float(f));
    key->value[0] = v.x;
    key->value[1] = v.y;
    key->value[2] = v.z;
    lib3ds_lin3_track_insert(&track, key);
  }
}

void fillLin1(Lib3dsLin1Track& track, const std::function<float(float)>& value) {
  float first = value(0.0f);
  for (int f : keyFrames([&](float t) { return std::fabs(value(t) - first) < 1e-6f; })) {
    Lib3dsLin1Key* key = lib3ds_lin1_key_new();
    setTcb(key->tcb, f);
    key->value = value(float(f));
    lib3ds_lin1_track_insert(&track, key);
  }
}

// Rotation keys hold the turn from the previous key (lib3ds composes them
// into absolute orientations when it reads the track).
void fillRotation(Lib3dsQuatTrack& track, const std::function<Quat(float)>& rotation) {
  Quat first = rotation(0.0f);
  Quat previous{0, 0, 0, 1};
  for (int f : keyFrames([&](float t) {
         Quat q = rotation(t);
         return std::fabs(std::fabs(q.x * first.x + q.y * first.y + q.z * first.z +
                                    q.w * first.w) - 1.0f) < 1e-6f;
       })) {
    Quat q = rotation(float(f));
    Vec3 axis;
    float angle;
    toAxisAngle(conjugate(previous) * q, &axis, &angle);
    Lib3dsQuatKey* key = lib3ds_quat_key_new();
    setTcb(key->tcb, f);
    key->axis[0] = axis.x;
    key->axis[1] = axis.y;
    key->axis[2] = axis.z;
    key->angle = angle;
    lib3ds_quat_track_insert(&track, key);
    previous = q;
  }
}

class SceneWriter {
 public:
  SceneWriter() : file(lib3ds_file_new()) {}
  ~SceneWriter() { lib3ds_file_free(file); }

  Lib3dsFile* get() { return file; }

  bool addMesh(const char* name, const MeshBuilder& builder) {
    if (!findMaterial(builder.materialName().c_str())) {
      std::fprintf(stderr, "make_scene: mesh %s uses material %s, which content_registry.h lacks\n", name,
                   builder.materialName().c_str());
      return false;
    }
    if (builder.maxFacesPerPoint() > 128) {
      std::fprintf(stderr, "make_scene: a point of %s is shared by more than 128 faces\n",
                   name);
      return false;
    }
    Lib3dsMesh* mesh = builder.build(name);
    if (!mesh) return false;
    lib3ds_file_insert_mesh(file, mesh);
    triangles += builder.faceCount();
    return true;
  }

  // An object node; parent is a node id or LIB3DS_NO_PARENT. Returns its id.
  int addObject(const char* name, int parent, const Motion& motion) {
    Lib3dsNode* node = lib3ds_node_new_object();
    setHeader(node, name, parent);
    fillLin3(node->data.object.pos_track, motion.position);
    fillRotation(node->data.object.rot_track, motion.rotation);
    fillLin3(node->data.object.scl_track, motion.scaling);
    lib3ds_file_insert_node(file, node);
    return node->node_id;
  }

  void addCamera(const char* name, const std::function<Vec3(float)>& position,
                 const std::function<Vec3(float)>& target,
                 const std::function<float(float)>& roll, float fov) {
    Lib3dsCamera* camera = lib3ds_camera_new(name);
    Vec3 p = position(0.0f), t = target(0.0f);
    camera->position[0] = p.x;
    camera->position[1] = p.y;
    camera->position[2] = p.z;
    camera->target[0] = t.x;
    camera->target[1] = t.y;
    camera->target[2] = t.z;
    camera->roll = roll(0.0f);
    camera->fov = fov;
    camera->near_range = 0.2f;
    camera->far_range = 5000.0f;
    lib3ds_file_insert_camera(file, camera);

    Lib3dsNode* node = lib3ds_node_new_camera();
    setHeader(node, name, LIB3DS_NO_PARENT);
    fillLin3(node->data.camera.pos_track, position);
    fillLin1(node->data.camera.fov_track, [fov](float) { return fov; });
    fillLin1(node->data.camera.roll_track, roll);
    lib3ds_file_insert_node(file, node);

    Lib3dsNode* targetNode = lib3ds_node_new_target();
    setHeader(targetNode, name, LIB3DS_NO_PARENT);
    fillLin3(targetNode->data.target.pos_track, target);
    lib3ds_file_insert_node(file, targetNode);
  }

  std::size_t triangleCount() const { return triangles; }

 private:
  void setHeader(Lib3dsNode* node, const char* name, int parent) {
    std::snprintf(node->name, sizeof node->name, "%s", name);
    node->node_id = Lib3dsWord(nextId++);
    node->parent_id = Lib3dsWord(parent);
  }

  Lib3dsFile* file;
  int nextId = 0;
  std::size_t triangles = 0;
};

bool buildScene(SceneWriter& scene) {
  Lib3dsFile* file = scene.get();
  file->frames = kLoopFrames;
  file->segment_from = 0;
  file->segment_to = kLoopFrames;
  file->current_frame = 0;

  // Materials, one per row of the registry (lib3ds keeps them sorted by
  // name).
  for (const MaterialRow& row : kMaterials) lib3ds_file_insert_material(file, makeMaterial(row));

  // Lights, fixed to the viewer. Spot lights first in name order: each takes
  // an OpenGL light of its own, and the omni light, last, takes the next.
  const Vec3 centre{0, 0, -70};
  lib3ds_file_insert_light(file, makeLight("Reflektor1", {-70, 60, 10}, {1.0f, 0.86f, 0.66f}, true, centre));
  lib3ds_file_insert_light(file, makeLight("Reflektor2", {90, -20, -30}, {0.35f, 0.5f, 0.9f}, true, centre));
  lib3ds_file_insert_light(file, makeLight("Reflektor3", {20, 50, -170}, {0.9f, 0.45f, 0.75f}, true, {0, 0, -40}));
  lib3ds_file_insert_light(file, makeLight("Swiatlo", {0, 10, 0}, {0.35f, 0.33f, 0.3f}, false, centre));

  // Meshes; an object node shows the mesh of its own name.
  if (!scene.addMesh("Podloga", floorMesh()) || !scene.addMesh("Kolumna", columnMesh()) ||
      !scene.addMesh("Cokol", pedestalMesh()) || !scene.addMesh("Rdzen", knotMesh()) ||
      !scene.addMesh("Klosz", sphereMesh("Szklo", 11.5f, 24, 14, 2.0f)) ||
      !scene.addMesh("Obrecz1", ringMesh(18.0f)) || !scene.addMesh("Obrecz2", ringMesh(23.0f)) ||
      !scene.addMesh("Kula1", sphereMesh("Zloto", 2.6f, 16, 10, 1.0f)) ||
      !scene.addMesh("Kula2", sphereMesh("Zloto", 2.2f, 16, 10, 1.0f)) ||
      !scene.addMesh("Klatka", cageMesh(36.0f)) ||
      !scene.addMesh("Niebo", sphereMesh("Niebo", 400.0f, 32, 16, 2.0f, true)))
    return false;

  // The node tree.
  scene.addObject("Niebo", LIB3DS_NO_PARENT, still({0, 0, 0}));
  int floor = scene.addObject("Podloga", LIB3DS_NO_PARENT, still({0, 0, 0}));
  for (int i = 0; i < 6; ++i) {
    float a = 2.0f * kPi * (float(i) + 0.5f) / 6.0f;
    scene.addObject("Kolumna", floor, still({48.0f * std::cos(a), 48.0f * std::sin(a), 0}));
  }
  int pedestal = scene.addObject("Cokol", floor, still({0, 0, 0}));
  Motion spin{[](float t) { return Vec3{0, 0, 40.0f + 1.5f * std::sin(loopPhase(t, 4))}; },
              [](float t) { return axisAngle({0, 0, 1}, loopPhase(t, 2)); },
              [](float) { return Vec3{1, 1, 1}; }};
  int rotor = scene.addObject("$$$DUMMY", pedestal, spin);
  Motion knot{[](float) { return Vec3{0, 0, 0}; },
              [](float t) {
                return axisAngle({0, 0, 1}, -loopPhase(t, 5)) *
                       axisAngle({1, 0, 0}, 0.5f * std::sin(loopPhase(t, 3)));
              },
              [](float t) {
                // A beat every 96 frames (16 rows of the music).
                float s = 1.0f + 0.07f * std::pow(0.5f + 0.5f * std::cos(loopPhase(t, 16)), 4.0f);
                return Vec3{s, s, s};
              }};
  scene.addObject("Rdzen", rotor, knot);
  Motion orb{[](float) { return Vec3{0, 0, 0}; },
             [](float t) { return axisAngle({0.3f, 0, 1}, -loopPhase(t, 1)); },
             [](float t) {
               float s = 1.0f + 0.04f * std::sin(loopPhase(t, 8));
               return Vec3{s, s, s};
             }};
  scene.addObject("Klosz", rotor, orb);
  Motion ring1{[](float) { return Vec3{0, 0, 0}; },
               [](float t) { return axisAngle({1, 0, 0}, loopPhase(t, 1) + 0.5f); },
               [](float) { return Vec3{1, 1, 1}; }};
  int innerRing = scene.addObject("Obrecz1", rotor, ring1);
  Motion ring2{[](float) { return Vec3{0, 0, 0}; },
               [](float t) { return axisAngle({0, 1, 0}, -loopPhase(t, 2) + 1.0f); },
               [](float) { return Vec3{1, 1, 1}; }};
  int outerRing = scene.addObject("Obrecz2", innerRing, ring2);
  auto pulse = [](float cycles, float offset) {
    return [cycles, offset](float t) {
      float s = 1.0f + 0.25f * std::pow(0.5f + 0.5f * std::cos(loopPhase(t, cycles) + offset), 6.0f);
      return Vec3{s, s, s};
    };
  };
  scene.addObject("Kula1", innerRing,
                  {[](float) { return Vec3{18.0f, 0, 0}; },
                   [](float t) { return axisAngle({0, 0, 1}, loopPhase(t, 6)); }, pulse(16, 0)});
  scene.addObject("Kula2", outerRing,
                  {[](float) { return Vec3{-23.0f, 0, 0}; },
                   [](float t) { return axisAngle({0, 0, 1}, -loopPhase(t, 6)); },
                   pulse(16, kPi)});
  scene.addObject("Klatka", floor,
                  {[](float) { return Vec3{0, 0, 40}; },
                   [](float t) {
                     return axisAngle({0, 0, 1}, -loopPhase(t, 1)) * axisAngle({1, 0, 0}, 0.35f);
                   },
                   [](float) { return Vec3{1, 1, 1}; }});

  scene.addCamera(
      "Camera01",
      [](float t) {
        float a = loopPhase(t, 1) + 0.6f;
        float r = 72.0f + 9.0f * std::sin(loopPhase(t, 2));
        return Vec3{r * std::cos(a), r * std::sin(a), 46.0f + 12.0f * std::sin(loopPhase(t, 3) + 1.0f)};
      },
      [](float t) {
        return Vec3{3.0f * std::sin(loopPhase(t, 2)), 3.0f * std::cos(loopPhase(t, 1)),
                    37.0f + 3.0f * std::sin(loopPhase(t, 2) + 0.5f)};
      },
      [](float t) { return 0.04f * std::sin(loopPhase(t, 1)); }, 60.0f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scene OUT\n");
    return 2;
  }
  SceneWriter scene;
  if (!scene.get() || !buildScene(scene)) return 1;
  if (!lib3ds_file_save(scene.get(), argv[1])) {
    std::fprintf(stderr, "make_scene: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("make_scene: %zu triangles\n", scene.triangleCount());
  return 0;
}
