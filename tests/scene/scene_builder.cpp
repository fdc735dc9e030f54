/*
 * Builds lib3ds records in memory, hands them to the one file the builder holds, and turns that
 * file into bytes by saving it and reading it back. Each add function fills a fresh record and
 * inserts it, and the file frees what it holds when the builder goes, so returned pointers are
 * good only while the builder lives. Changes made through those pointers count if they come before
 * bytes(). The free functions below work on the saved bytes alone: findChunks gives an offset, and
 * the word and dword helpers read or patch little-endian values there.
 */
#include "scene_builder.h"

#include <cmath>
#include <cstring>

#include <lib3ds/tracks.h>

#include "temp_dir.h"

namespace {

// strncpy leaves no terminator when the name fills the space, so the last byte is set by hand and
// a longer name is cut. The capacity must be at least 1, as 0 would wrap in the subtraction.
void copyName(char* destination, std::size_t capacity, const std::string& name) {
  std::strncpy(destination, name.c_str(), capacity - 1);
  destination[capacity - 1] = 0;
}

// The track takes the key over, so the caller must not free it.
void addKey(Lib3dsLin3Track* track, int frame, Vec3 value) {
  Lib3dsLin3Key* key = lib3ds_lin3_key_new();
  key->tcb.frame = frame;
  key->value[0] = value.x;
  key->value[1] = value.y;
  key->value[2] = value.z;
  lib3ds_lin3_track_insert(track, key);
}

}  // namespace

SceneBuilder::SceneBuilder() : lib3dsFile(lib3ds_file_new()) {}

SceneBuilder::~SceneBuilder() { lib3ds_file_free(lib3dsFile); }

Lib3dsMaterial* SceneBuilder::addMaterial(const std::string& name, const std::string& texture,
                                          Vec3 diffuse, float transparency) {
  Lib3dsMaterial* material = lib3ds_material_new();
  copyName(material->name, sizeof material->name, name);
  copyName(material->texture1_map.name, sizeof material->texture1_map.name, texture);
  material->diffuse[0] = diffuse.x;
  material->diffuse[1] = diffuse.y;
  material->diffuse[2] = diffuse.z;
  material->transparency = transparency;
  lib3ds_file_insert_material(lib3dsFile, material);
  return material;
}

// With centre {0, 0, 0} and half 1 the points are (-1, 0, -1), (1, 0, -1), (1, 0, 1) and (-1, 0,
// 1); the same corner table gives texels (0, 0), (1, 0), (1, 1) and (0, 1).
Lib3dsMesh* SceneBuilder::addSquare(const std::string& name, Vec3 centre, float half,
                                    const std::string& material, bool texels) {
  Lib3dsMesh* mesh = lib3ds_mesh_new(name.c_str());
  lib3ds_mesh_new_point_list(mesh, 4);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    mesh->pointL[i].pos[0] = centre.x + half * corners[i][0];
    mesh->pointL[i].pos[1] = centre.y;
    mesh->pointL[i].pos[2] = centre.z + half * corners[i][1];
  }
  if (texels) {
    lib3ds_mesh_new_texel_list(mesh, 4);
    for (int i = 0; i < 4; ++i) {
      mesh->texelL[i][0] = (corners[i][0] + 1) / 2;
      mesh->texelL[i][1] = (corners[i][1] + 1) / 2;
    }
  }
  lib3ds_mesh_new_face_list(mesh, 2);
  // Both triangles share the diagonal from 0 to 2. The order of the corners makes the normal point
  // to -y; swapping two of them would turn the face round.
  const Lib3dsWord faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int f = 0; f < 2; ++f) {
    for (int c = 0; c < 3; ++c) mesh->faceL[f].points[c] = faces[f][c];
    copyName(mesh->faceL[f].material, sizeof mesh->faceL[f].material, material);
    mesh->faceL[f].smoothing = 1;
  }
  lib3ds_file_insert_mesh(lib3dsFile, mesh);
  return mesh;
}

// The rim has one point more than there are faces: the last one lies where the first does, so face
// f can use f + 2 without wrapping. With 4 faces there are 6 points, and face 3 uses 0, 4 and 5.
// Point 0 is not set here and relies on a fresh point list being zero.
Lib3dsMesh* SceneBuilder::addFan(const std::string& name, int faces, float rimHeight,
                                  Lib3dsDword (*smoothing)(int face)) {
  Lib3dsMesh* mesh = lib3ds_mesh_new(name.c_str());
  lib3ds_mesh_new_point_list(mesh, Lib3dsDword(faces + 2));
  for (int i = 0; i <= faces; ++i) {
    double angle = 2 * 3.14159265358979 * i / faces;
    Lib3dsPoint& point = mesh->pointL[i + 1];
    point.pos[0] = float(std::cos(angle));
    point.pos[1] = rimHeight;
    point.pos[2] = float(std::sin(angle));
  }
  lib3ds_mesh_new_face_list(mesh, Lib3dsDword(faces));
  for (int f = 0; f < faces; ++f) {
    mesh->faceL[f].points[0] = 0;
    mesh->faceL[f].points[1] = Lib3dsWord(f + 1);
    mesh->faceL[f].points[2] = Lib3dsWord(f + 2);
    mesh->faceL[f].smoothing = smoothing(f);
  }
  lib3ds_file_insert_mesh(lib3dsFile, mesh);
  return mesh;
}

// An empty `positions` leaves the position track without keys. The ids are set before the insert
// because lib3ds looks for the parent by id at that moment.
Lib3dsNode* SceneBuilder::addObjectNode(const std::string& name, std::uint16_t id,
                                        std::vector<std::pair<int, Vec3>> positions,
                                        std::uint16_t parent) {
  Lib3dsNode* node = lib3ds_node_new_object();
  copyName(node->name, sizeof node->name, name);
  node->node_id = id;
  node->parent_id = parent;
  for (const auto& key : positions) addKey(&node->data.object.pos_track, key.first, key.second);
  addKey(&node->data.object.scl_track, 0, {1, 1, 1});
  Lib3dsQuatKey* rotation = lib3ds_quat_key_new();
  rotation->tcb.frame = 0;
  rotation->axis[2] = 1;
  rotation->angle = 0;
  lib3ds_quat_track_insert(&node->data.object.rot_track, rotation);
  lib3ds_file_insert_node(lib3dsFile, node);
  return node;
}

// Uses two ids, `firstId` and the next one, so other nodes must keep clear of both. The two nodes
// share a name and differ by type, which is how lib3ds pairs them.
void SceneBuilder::addCamera(Vec3 position, Vec3 target, std::uint16_t firstId) {
  Lib3dsNode* camera = lib3ds_node_new_camera();
  copyName(camera->name, sizeof camera->name, "Camera01");
  camera->node_id = firstId;
  camera->parent_id = LIB3DS_NO_PARENT;
  addKey(&camera->data.camera.pos_track, 0, position);
  lib3ds_file_insert_node(lib3dsFile, camera);

  Lib3dsNode* aim = lib3ds_node_new_target();
  copyName(aim->name, sizeof aim->name, "Camera01");
  aim->node_id = std::uint16_t(firstId + 1);
  aim->parent_id = LIB3DS_NO_PARENT;
  addKey(&aim->data.target.pos_track, 0, target);
  lib3ds_file_insert_node(lib3dsFile, aim);
}

Lib3dsLight* SceneBuilder::addLight(const std::string& name, Vec3 colour, Vec3 position) {
  Lib3dsLight* light = lib3ds_light_new(name.c_str());
  light->color[0] = colour.x;
  light->color[1] = colour.y;
  light->color[2] = colour.z;
  light->position[0] = position.x;
  light->position[1] = position.y;
  light->position[2] = position.z;
  lib3ds_file_insert_light(lib3dsFile, light);
  return light;
}

// The file keeps the pointer it was given, so the spot fields can still be filled after addLight
// has inserted the light.
Lib3dsLight* SceneBuilder::addSpotLight(const std::string& name, Vec3 colour, Vec3 position,
                                        Vec3 spot) {
  Lib3dsLight* light = addLight(name, colour, position);
  light->spot_light = LIB3DS_TRUE;
  light->spot[0] = spot.x;
  light->spot[1] = spot.y;
  light->spot[2] = spot.z;
  light->hot_spot = 30;
  light->fall_off = 40;
  return light;
}

// lib3ds saves to a path, hence the temporary directory, which stays in scope until the file has
// been read.
std::vector<std::uint8_t> SceneBuilder::bytes() {
  TempDir dir;
  std::string path = dir.file("scene.3ds");
  if (!lib3ds_file_save(lib3dsFile, path.c_str())) return {};
  return readFileBytes(path);
}

std::vector<std::size_t> findChunks(const std::vector<std::uint8_t>& bytes, std::uint16_t id) {
  std::vector<std::size_t> found;
  // Moves one byte at a time rather than by chunk size, so chunks nested in others are found too.
  // Fewer than 6 bytes give no result.
  for (std::size_t at = 0; at + 6 <= bytes.size(); ++at) {
    std::uint16_t here = std::uint16_t(bytes[at] | bytes[at + 1] << 8);
    std::uint32_t size = getDword(bytes, at + 2);
    if (here == id && size >= 6 && size <= bytes.size() - at) found.push_back(at);
  }
  return found;
}

// No bounds check: `at` + 1 must lie inside the vector. 0x1234 is stored as 34 12.
void putWord(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint16_t value) {
  (*bytes)[at] = std::uint8_t(value);
  (*bytes)[at + 1] = std::uint8_t(value >> 8);
}

void putDword(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = std::uint8_t(value >> (8 * i));
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t getDword(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
         std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}
