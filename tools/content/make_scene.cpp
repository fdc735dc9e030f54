// make_scene OUT [SHOTS]: writes the demo's scene "tamrik.3ds" with lib3ds,
// directed to the music: it composes the song (content/music), reads its cue
// list (tools/music/cues.h) and takes the loop's length, the cuts and the
// hits from it (direction.h). SHOTS, when given, receives the shots and the
// cue list as text.
//
// An armillary machine on a pedestal in a ring of columns: a tiled floor out
// to the horizon, six marble columns (one mesh shown by six nodes), a
// concrete pedestal, and on it a spinning helper ("$$$DUMMY") that carries a
// metal knot inside a stained glass orb of two halves and two nested wooden
// rings with golden spheres; a neon wire cage of twenty panels turns around
// it all, and a neon shockwave waits hidden at its heart. The camera
// "Camera01" and its target "Camera01" cut from shot to shot; three spot
// lights and an omni light sit fixed around the viewer. Z is up.
//
// Every track repeats over the loop: the clock shows frames 1 to the loop's
// length and then 1 again, the pose at the loop's length equals the pose at
// 0, and the keys run on past both ends, so the motion runs on across the
// wrap without a jump.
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
#include "cues.h"
#include "direction.h"
#include "jingle.h"
#include "keyframes.h"
#include "mesh_builder.h"
#include "scene_math.h"
#include "scene_meshes.h"

namespace {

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


class SceneWriter {
 public:
  explicit SceneWriter(int loopFrames) : file(lib3ds_file_new()), loop(loopFrames) {}
  ~SceneWriter() { lib3ds_file_free(file); }

  Lib3dsFile* get() { return file; }
  const std::string& error() const { return failure; }

  bool addMesh(const char* name, const MeshBuilder& builder) {
    if (!findMaterial(builder.materialName().c_str()))
      return fail(std::string("mesh ") + name + " uses material " + builder.materialName() +
                  ", which content_registry.h lacks");
    if (builder.maxFacesPerPoint() > 128)
      return fail(std::string("a point of ") + name + " is shared by more than 128 faces");
    Lib3dsMesh* mesh = builder.build(name);
    if (!mesh) return fail(std::string("mesh ") + name + " cannot be made");
    lib3ds_file_insert_mesh(file, mesh);
    triangles += builder.faceCount();
    return true;
  }

  // An object node turning and scaling about `pivot`; parent is a node id
  // or LIB3DS_NO_PARENT. Its id, or -1 when a track's keys cannot be planned.
  int addObject(const char* name, int parent, const NodeMotion& motion, Vec3 pivot = {0, 0, 0}) {
    std::vector<PlannedKey> positionKeys, scalingKeys;
    if (!plan(name, motion.positionPlan, &positionKeys) || !plan(name, motion.scalingPlan, &scalingKeys))
      return -1;
    Lib3dsNode* node = lib3ds_node_new_object();
    setHeader(node, name, parent);
    node->data.object.pivot[0] = pivot.x;
    node->data.object.pivot[1] = pivot.y;
    node->data.object.pivot[2] = pivot.z;
    fillLin3(node->data.object.pos_track, positionKeys, loop, motion.position);
    fillRotation(node->data.object.rot_track, loop, 8, 32, motion.rotation);
    fillLin3(node->data.object.scl_track, scalingKeys, loop, motion.scaling);
    lib3ds_file_insert_node(file, node);
    return node->node_id;
  }

  bool addCamera(const char* name, const CameraMotion& motion, float fov) {
    std::vector<PlannedKey> positionKeys, viewKeys;
    if (!plan(name, motion.positionPlan, &positionKeys) || !plan(name, motion.viewPlan, &viewKeys)) return false;
    Lib3dsCamera* camera = lib3ds_camera_new(name);
    const Vec3 p = motion.position(0.0f), t = motion.target(0.0f);
    camera->position[0] = p.x;
    camera->position[1] = p.y;
    camera->position[2] = p.z;
    camera->target[0] = t.x;
    camera->target[1] = t.y;
    camera->target[2] = t.z;
    camera->roll = motion.roll(0.0f);
    camera->fov = fov;
    camera->near_range = 0.2f;
    camera->far_range = 5000.0f;
    lib3ds_file_insert_camera(file, camera);

    Lib3dsNode* node = lib3ds_node_new_camera();
    setHeader(node, name, LIB3DS_NO_PARENT);
    fillLin3(node->data.camera.pos_track, positionKeys, loop, motion.position);
    fillLin1(node->data.camera.fov_track, viewKeys, loop, [fov](float) { return fov; });
    fillLin1(node->data.camera.roll_track, viewKeys, loop, motion.roll);
    lib3ds_file_insert_node(file, node);

    Lib3dsNode* targetNode = lib3ds_node_new_target();
    setHeader(targetNode, name, LIB3DS_NO_PARENT);
    fillLin3(targetNode->data.target.pos_track, viewKeys, loop, motion.target);
    lib3ds_file_insert_node(file, targetNode);
    return true;
  }

  std::size_t triangleCount() const { return triangles; }

 private:
  bool fail(const std::string& why) {
    failure = why;
    return false;
  }
  bool plan(const char* name, TrackPlan p, std::vector<PlannedKey>* keys) {
    p.loopFrames = loop;
    std::string why;
    if (!planKeys(p, keys, &why)) return fail(std::string("the keys of ") + name + ": " + why);
    return true;
  }
  void setHeader(Lib3dsNode* node, const char* name, int parent) {
    std::snprintf(node->name, sizeof node->name, "%s", name);
    node->node_id = Lib3dsWord(nextId++);
    node->parent_id = Lib3dsWord(parent);
  }

  Lib3dsFile* file;
  int loop;
  int nextId = 0;
  std::size_t triangles = 0;
  std::string failure;
};

constexpr float kCageRadius = 36.0f;

bool buildScene(SceneWriter& scene, const Direction& direction) {
  Lib3dsFile* file = scene.get();
  const int loop = direction.loopFrames();
  file->frames = loop;
  file->segment_from = 0;
  file->segment_to = loop;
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
  std::vector<Vec3> panelCentres;
  const std::vector<MeshBuilder> panels = cagePanels(kCageRadius, &panelCentres);
  std::vector<std::string> panelNames;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Klatka%02zu", i + 1);
    panelNames.push_back(name);
  }
  bool meshes = scene.addMesh("Podloga", floorMesh(390.0f)) && scene.addMesh("Kolumna", columnMesh()) &&
                scene.addMesh("Cokol", pedestalMesh()) && scene.addMesh("Rdzen", knotMesh()) &&
                scene.addMesh("KloszGora", hemisphereMesh("Szklo", 11.5f, 24, 7, true)) &&
                scene.addMesh("KloszDol", hemisphereMesh("Szklo", 11.5f, 24, 7, false)) &&
                scene.addMesh("Obrecz1", ringMesh(18.0f)) && scene.addMesh("Obrecz2", ringMesh(23.0f)) &&
                scene.addMesh("Kula1", sphereMesh("Zloto", 2.6f, 16, 10, 1.0f)) &&
                scene.addMesh("Kula2", sphereMesh("Zloto", 2.2f, 16, 10, 1.0f)) &&
                scene.addMesh("Fala", shockwaveMesh(0.14f)) &&
                scene.addMesh("Niebo", sphereMesh("Niebo", 400.0f, 32, 16, 2.0f, true));
  for (std::size_t i = 0; meshes && i < panels.size(); ++i) meshes = scene.addMesh(panelNames[i].c_str(), panels[i]);
  if (!meshes) return false;

  // The node tree.
  if (scene.addObject("Niebo", LIB3DS_NO_PARENT, direction.still({0, 0, 0})) < 0) return false;
  const int floor = scene.addObject("Podloga", LIB3DS_NO_PARENT, direction.still({0, 0, 0}));
  if (floor < 0) return false;
  for (int i = 0; i < 6; ++i) {
    float a = 2.0f * kPi * (float(i) + 0.5f) / 6.0f;
    if (scene.addObject("Kolumna", floor, direction.still({48.0f * std::cos(a), 48.0f * std::sin(a), 0})) < 0)
      return false;
  }
  const int pedestal = scene.addObject("Cokol", floor, direction.still({0, 0, 0}));
  const int rotor = pedestal < 0 ? -1 : scene.addObject("$$$DUMMY", pedestal, direction.rotor());
  if (rotor < 0) return false;
  const int innerRing = scene.addObject("Obrecz1", rotor, direction.innerRing());
  const int outerRing = innerRing < 0 ? -1 : scene.addObject("Obrecz2", innerRing, direction.outerRing());
  if (outerRing < 0 || scene.addObject("Rdzen", rotor, direction.knot()) < 0 ||
      scene.addObject("KloszGora", rotor, direction.orbHalf(true)) < 0 ||
      scene.addObject("KloszDol", rotor, direction.orbHalf(false)) < 0 ||
      scene.addObject("Kula1", innerRing, direction.sphere({18.0f, 0, 0}, 6, true)) < 0 ||
      scene.addObject("Kula2", outerRing, direction.sphere({-23.0f, 0, 0}, 6, false)) < 0)
    return false;
  const int cage = scene.addObject("$$$DUMMY", floor, direction.cage());
  if (cage < 0) return false;
  for (std::size_t i = 0; i < panels.size(); ++i)
    if (scene.addObject(panelNames[i].c_str(), cage, direction.cagePanel(panelCentres[i], int(i)), panelCentres[i]) < 0)
      return false;
  if (scene.addObject("Fala", floor, direction.shockwave({0, 0, 40})) < 0) return false;

  return scene.addCamera("Camera01", direction.camera(), 60.0f);
}

bool writeText(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_scene OUT [SHOTS]\n");
    return 2;
  }
  music::Module song;
  music::CueList cues;
  Direction direction;
  std::string error;
  if (!music::composeJingle(&song, &error) || !music::cuesOf(song, &cues, &error) || !direction.take(cues, &error)) {
    std::fprintf(stderr, "make_scene: %s\n", error.c_str());
    return 1;
  }
  SceneWriter scene(direction.loopFrames());
  if (!scene.get() || !buildScene(scene, direction)) {
    std::fprintf(stderr, "make_scene: %s\n", scene.error().c_str());
    return 1;
  }
  if (!lib3ds_file_save(scene.get(), argv[1])) {
    std::fprintf(stderr, "make_scene: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3) {
    std::vector<std::string> names;
    for (int s = 0; s < music::kJingleSections; ++s) names.push_back(music::jingleSectionName(s));
    if (!writeText(argv[2], direction.describe() + music::describeCues(cues, names))) {
      std::fprintf(stderr, "make_scene: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  std::printf("make_scene: %zu triangles, %d frames, %zu shots\n", scene.triangleCount(), direction.loopFrames(),
              direction.shots().size());
  return 0;
}
