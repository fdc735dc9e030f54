// The scene in the built archive, read the way the demo reads it (lib3ds from
// memory): what it must hold, and an animation loop that joins up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "content_entries.h"
#include "demo/demo_entries.h"
#include "scene/scene_io.h"

namespace {

constexpr int kLoopFrames = 1536;

class ContentScene : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Bytes bytes = archiveEntry("tamrik.3ds");
    if (!bytes.empty()) file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  }
  static void TearDownTestSuite() {
    if (file) lib3ds_file_free(file);
    file = nullptr;
  }
  void SetUp() override { ASSERT_NE(file, nullptr) << "tamrik.3ds missing or unreadable"; }

  static void collect(Lib3dsNode* first, int depth, std::vector<std::pair<Lib3dsNode*, int>>* out) {
    for (Lib3dsNode* n = first; n; n = n->next) {
      out->push_back({n, depth});
      collect(n->childs, depth + 1, out);
    }
  }
  static std::vector<std::pair<Lib3dsNode*, int>> allNodes() {
    std::vector<std::pair<Lib3dsNode*, int>> nodes;
    collect(file->nodes, 0, &nodes);
    return nodes;
  }

  static Lib3dsFile* file;
};
Lib3dsFile* ContentScene::file = nullptr;

int keyCount(const Lib3dsLin3Track& track) {
  int n = 0;
  for (Lib3dsLin3Key* k = track.keyL; k; k = k->next) ++n;
  return n;
}

TEST_F(ContentScene, HasAnimatedCameraAndTargetBothNamedCamera01) {
  Lib3dsNode* camera = lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE);
  Lib3dsNode* target = lib3ds_file_node_by_name(file, "Camera01", LIB3DS_TARGET_NODE);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_GT(keyCount(camera->data.camera.pos_track), 1);
  EXPECT_GT(keyCount(target->data.target.pos_track), 1);
  // The camera really moves: two poses half a loop apart differ.
  lib3ds_file_eval(file, 0);
  float a[3];
  std::memcpy(a, camera->data.camera.pos, sizeof a);
  lib3ds_file_eval(file, kLoopFrames / 2);
  float moved = std::fabs(a[0] - camera->data.camera.pos[0]) + std::fabs(a[1] - camera->data.camera.pos[1]);
  EXPECT_GT(moved, 10.0f);
}

TEST_F(ContentScene, HasSpotLightsAndAnOmniThatEachGetAnOpenGlLight) {
  int spots = 0, omnis = 0, openGlLights = 0;
  bool omniPending = false;
  for (Lib3dsLight* l = file->lights; l; l = l->next) {
    if (l->spot_light) {
      ++spots;
      // The demo sets a spot light on the OpenGL light that a preceding omni
      // light used, which would hide that omni light.
      EXPECT_FALSE(omniPending) << l->name << " overrides the omni light before it";
      ++openGlLights;
      omniPending = false;
    } else {
      ++omnis;
      omniPending = true;
    }
  }
  if (omniPending) ++openGlLights;
  EXPECT_GE(spots, 3);
  EXPECT_GE(omnis, 1);
  EXPECT_LE(openGlLights, 8);  // GL_MAX_LIGHTS is at least 8
}

TEST_F(ContentScene, MaterialsFitTheSlotTableAndIncludeGlassAndWire) {
  int count = 0;
  bool transparent = false, twoSidedWire = false;
  for (Lib3dsMaterial* m = file->materials; m; m = m->next) {
    ++count;
    if (m->transparency > 0.05f && m->transparency < 0.95f) transparent = true;
    if (m->use_wire && m->two_sided) twoSidedWire = true;
    std::string texture = m->texture1_map.name;
    EXPECT_GE(texture.size(), 5u) << m->name << " has no texture";
  }
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 127);
  EXPECT_TRUE(transparent);
  EXPECT_TRUE(twoSidedWire);
}

TEST(ContentArchive, HoldsEveryEntryTheDemoReads) {
  for (const char* name : kDemoEntries) EXPECT_FALSE(archiveEntry(name).empty()) << name;
}

TEST_F(ContentScene, EveryTextureTheSceneNamesIsInTheArchive) {
  for (Lib3dsMaterial* m = file->materials; m; m = m->next) {
    std::string texture = m->texture1_map.name;
    SCOPED_TRACE(std::string(m->name) + " names " + texture);
    ASSERT_GE(texture.size(), 5u);
    std::string extension = texture.substr(texture.size() - 4);
    EXPECT_TRUE(extension == ".png" || extension == ".jpg");
    EXPECT_FALSE(archiveEntry(texture).empty());
  }
}

TEST_F(ContentScene, KeyframerHoldsTheLoopLength) { EXPECT_EQ(file->frames, kLoopFrames); }

TEST_F(ContentScene, NodeTreeHasObjectsHierarchyAndDummy) {
  int objects = 0, deepest = 0;
  bool dummyWithChildren = false;
  for (auto [node, depth] : allNodes()) {
    if (node->type != LIB3DS_OBJECT_NODE) continue;
    deepest = std::max(deepest, depth);
    if (std::strcmp(node->name, "$$$DUMMY") == 0) {
      dummyWithChildren = dummyWithChildren || node->childs != nullptr;
      continue;
    }
    ++objects;
    EXPECT_NE(lib3ds_file_mesh_by_name(file, node->name), nullptr)
        << "object node " << node->name << " shows no mesh";
  }
  EXPECT_GE(objects, 6);
  EXPECT_GE(deepest, 2);
  EXPECT_TRUE(dummyWithChildren);
}

TEST_F(ContentScene, MeshesAreMappedSmoothedAndWithinTheNormalLimit) {
  std::size_t triangles = 0;
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    SCOPED_TRACE(mesh->name);
    ASSERT_GT(mesh->points, 0u);
    EXPECT_EQ(mesh->texels, mesh->points);  // a texture coordinate for every point
    std::vector<int> uses(mesh->points, 0);
    int withoutSmoothing = 0, withoutMaterial = 0, mostUses = 0;
    for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
      const Lib3dsFace& face = mesh->faceL[f];
      if (face.smoothing == 0) ++withoutSmoothing;
      if (!lib3ds_file_material_by_name(file, face.material)) ++withoutMaterial;
      for (int c = 0; c < 3; ++c) {
        ASSERT_LT(face.points[c], mesh->points);
        mostUses = std::max(mostUses, ++uses[face.points[c]]);
      }
    }
    EXPECT_EQ(withoutSmoothing, 0);
    EXPECT_EQ(withoutMaterial, 0);
    EXPECT_LE(mostUses, 128);
    triangles += mesh->faces;
  }
  EXPECT_GE(triangles, 2000u);
  EXPECT_LE(triangles, 12000u);
}

TEST_F(ContentScene, ObjectsArePositionedTurnedAndScaledOverTime) {
  bool moves = false, turns = false, scales = false;
  for (auto [node, depth] : allNodes()) {
    if (node->type != LIB3DS_OBJECT_NODE) continue;
    const Lib3dsObjectData& o = node->data.object;
    moves = moves || keyCount(o.pos_track) > 1;
    scales = scales || keyCount(o.scl_track) > 1;
    int rotations = 0;
    for (Lib3dsQuatKey* k = o.rot_track.keyL; k; k = k->next) ++rotations;
    turns = turns || rotations > 1;
  }
  EXPECT_TRUE(moves);
  EXPECT_TRUE(turns);
  EXPECT_TRUE(scales);
}

// The clock shows frames 1 … 1536 and then 1 again. Every node's pose at 1536
// must equal its pose at 0, and the motion must run on across the wrap as it
// does around it: the second difference of each pose component over
// 1535, 1536, 1 (frame 1537 of an endless loop) must match the one over
// 1534, 1535, 1536. A velocity jump at the wrap shows up there.
TEST_F(ContentScene, LoopJoinsWithoutAJump) {
  auto poses = [&](float frame) {
    lib3ds_file_eval(file, frame);
    std::map<std::string, std::vector<float>> out;
    int index = 0;
    for (auto [node, depth] : allNodes()) {
      std::vector<float> v;
      if (node->type == LIB3DS_CAMERA_NODE)
        v.assign(node->data.camera.pos, node->data.camera.pos + 3);
      else if (node->type == LIB3DS_TARGET_NODE)
        v.assign(node->data.target.pos, node->data.target.pos + 3);
      else
        for (int c = 0; c < 4; ++c)
          for (int r = 0; r < 4; ++r) v.push_back(node->matrix[c][r]);
      out[std::string(node->name) + "#" + std::to_string(index++)] = v;
    }
    return out;
  };
  auto earlier = poses(kLoopFrames - 2);
  auto before = poses(kLoopFrames - 1);
  auto last = poses(kLoopFrames);
  auto zero = poses(0);
  auto wrapped = poses(1);
  for (const auto& [name, p] : last) {
    SCOPED_TRACE(name);
    const std::vector<float>& e = earlier.at(name);
    const std::vector<float>& b = before.at(name);
    const std::vector<float>& z = zero.at(name);
    const std::vector<float>& w = wrapped.at(name);
    for (std::size_t i = 0; i < p.size(); ++i) {
      float scale = 1.0f + std::fabs(p[i]);
      EXPECT_NEAR(p[i], z[i], 1e-3f * scale) << "component " << i;
      float step = p[i] - b[i];
      float curveIn = p[i] - 2.0f * b[i] + e[i];
      float curveAcross = w[i] - 2.0f * p[i] + b[i];
      EXPECT_NEAR(curveAcross, curveIn,
                  0.1f * std::fabs(step) + 0.1f * std::fabs(curveIn) + 1e-4f * scale)
          << "component " << i << ", step " << step;
    }
  }
}

}  // namespace
