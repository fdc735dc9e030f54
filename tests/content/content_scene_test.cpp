// The scene in the built archive, read the way the demo reads it (lib3ds from
// memory): what it must hold, an animation loop as long as the music's that
// joins up, cuts that jump cleanly, and hits where the score has them.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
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
#include "cues.h"
#include "jingle.h"
#include "scene/scene_io.h"

namespace {

class ContentScene : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Bytes bytes = archiveEntry(kSceneEntry);
    if (!bytes.empty()) file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
    if (file) loop = file->frames;
  }
  static void TearDownTestSuite() {
    if (file) lib3ds_file_free(file);
    file = nullptr;
  }
  void SetUp() override { ASSERT_NE(file, nullptr) << "tamrik.3ds missing or unreadable"; }

  // Walks siblings in a loop and children by recursion, parents before their children. Roots have
  // the depth passed in, 0 from allNodes(), and their grandchildren 2. The pointers collected
  // still belong to file.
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
  static int loop;
};
Lib3dsFile* ContentScene::file = nullptr;
int ContentScene::loop = 0;

// An empty track gives 0, and a single key is a constant value, so the tests take more than one
// key as animation.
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
  lib3ds_file_eval(file, float(loop / 2));
  float moved = std::fabs(a[0] - camera->data.camera.pos[0]) + std::fabs(a[1] - camera->data.camera.pos[1]);
  EXPECT_GT(moved, 10.0f);
}

TEST_F(ContentScene, HasSpotLightsAndAnOmniThatEachGetAnOpenGlLight) {
  int spots = 0, omnis = 0, openGlLights = 0;
  // Set while an omni light has had no spot light after it. Each spot counts as one OpenGL light,
  // and omnis left over at the end count as one together: spot, spot, spot, omni gives 3 + 1 = 4.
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
    // Lines of 1 or 2 pixels: drivers round 1.5 differently.
    if (m->use_wire) {
      EXPECT_TRUE(m->wire_size == 1.0f || m->wire_size == 2.0f) << m->name << " " << m->wire_size;
    }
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
    // Fatal, because for a name shorter than four characters size() - 4 would wrap round and
    // substr would throw.
    ASSERT_GE(texture.size(), 5u);
    std::string extension = texture.substr(texture.size() - 4);
    EXPECT_TRUE(extension == ".png" || extension == ".jpg");
    EXPECT_FALSE(archiveEntry(texture).empty());
  }
}

// The loop is the song's: the scene's frame count (the clock's wrap) is the
// music's length in 20 ms ticks, so picture and sound come round together.
TEST_F(ContentScene, KeyframerHoldsTheMusicsLength) {
  music::Module song;
  music::CueList cues;
  std::string error;
  ASSERT_TRUE(music::composeJingle(&song, &error)) << error;
  ASSERT_TRUE(music::cuesOf(song, &cues, &error)) << error;
  EXPECT_EQ(file->frames, cues.loopTicks);
  EXPECT_GE(file->frames, 3000);  // a minute of music and picture
}

TEST_F(ContentScene, NodeTreeHasObjectsHierarchyAndDummy) {
  int objects = 0, deepest = 0;
  bool dummyWithChildren = false;
  for (auto [node, depth] : allNodes()) {
    if (node->type != LIB3DS_OBJECT_NODE) continue;
    // Taken before the dummy check, so dummies count towards the depth although they are neither
    // counted as objects nor expected to have a mesh.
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
    // Counts for each point how many face corners use it; mostUses keeps the highest count in the
    // mesh.
    std::vector<int> uses(mesh->points, 0);
    int withoutSmoothing = 0, withoutMaterial = 0, mostUses = 0;
    for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
      const Lib3dsFace& face = mesh->faceL[f];
      if (face.smoothing == 0) ++withoutSmoothing;
      if (!lib3ds_file_material_by_name(file, face.material)) ++withoutMaterial;
      for (int c = 0; c < 3; ++c) {
        // Has to come before the next line, which uses the point number as an index into uses.
        ASSERT_LT(face.points[c], mesh->points);
        mostUses = std::max(mostUses, ++uses[face.points[c]]);
      }
    }
    EXPECT_EQ(withoutSmoothing, 0);
    EXPECT_EQ(withoutMaterial, 0);
    EXPECT_LE(mostUses, 128);
    triangles += mesh->faces;
  }
  // These limits apply to the sum over all meshes, not to each one.
  EXPECT_GE(triangles, 2000u);
  EXPECT_LE(triangles, 12000u);
}

TEST_F(ContentScene, ObjectsArePositionedTurnedAndScaledOverTime) {
  // Each flag may be set by a different node; no single object has to move, turn and scale.
  bool moves = false, turns = false, scales = false;
  for (auto [node, depth] : allNodes()) {
    if (node->type != LIB3DS_OBJECT_NODE) continue;
    const Lib3dsObjectData& o = node->data.object;
    moves = moves || keyCount(o.pos_track) > 1;
    scales = scales || keyCount(o.scl_track) > 1;
    int rotations = 0;
    // Rotation keys have their own type, so keyCount() can't count them.
    for (Lib3dsQuatKey* k = o.rot_track.keyL; k; k = k->next) ++rotations;
    turns = turns || rotations > 1;
  }
  EXPECT_TRUE(moves);
  EXPECT_TRUE(turns);
  EXPECT_TRUE(scales);
}

// Every node's pose (camera and target positions, object matrices) at a
// frame.
std::map<std::string, std::vector<float>> posesAt(Lib3dsFile* file, float frame,
                                                   const std::vector<std::pair<Lib3dsNode*, int>>& nodes) {
  lib3ds_file_eval(file, frame);
  std::map<std::string, std::vector<float>> out;
  int index = 0;
  for (auto [node, depth] : nodes) {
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
}

// The cuts of a track: pairs of keys one frame apart.
std::vector<const Lib3dsLin3Key*> cutKeys(const Lib3dsLin3Track& track) {
  std::vector<const Lib3dsLin3Key*> out;
  for (const Lib3dsLin3Key* k = track.keyL; k && k->next; k = k->next)
    if (k->next->tcb.frame == k->tcb.frame + 1) out.push_back(k);
  return out;
}

// The clock shows frames 1 … loop and then 1 again. The content chooses how
// that seam looks: either it is seamless, every node's motion over the
// frames before the seam being its motion over the frames before 0, so the
// loop runs on as if it had no end; or it is a designed cut, the camera and
// its target jumping from their pose at the loop's end to their pose at 0
// with the cut's bias on both sides (the keys at the loop's end and at 0).
TEST_F(ContentScene, LoopSeamIsSeamlessOrADesignedCut) {
  const auto nodes = allNodes();
  Lib3dsNode* camera = lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE);
  ASSERT_NE(camera, nullptr);
  lib3ds_file_eval(file, float(loop));
  const std::vector<float> cameraEnd(camera->data.camera.pos, camera->data.camera.pos + 3);
  lib3ds_file_eval(file, 0.0f);
  const std::vector<float> cameraStart(camera->data.camera.pos, camera->data.camera.pos + 3);
  const bool seamless = std::fabs(cameraEnd[0] - cameraStart[0]) + std::fabs(cameraEnd[1] - cameraStart[1]) +
                            std::fabs(cameraEnd[2] - cameraStart[2]) < 1e-2f;
  if (!seamless) {
    // A designed cut: keys at the loop's end and at 0 bent toward their own
    // sides.
    bool endKey = false, startKey = false;
    for (const Lib3dsLin3Key* k = camera->data.camera.pos_track.keyL; k; k = k->next) {
      if (k->tcb.frame == loop) endKey = (k->tcb.flags & LIB3DS_USE_BIAS) && k->tcb.bias == 1.0f;
      if (k->tcb.frame == 0) startKey = (k->tcb.flags & LIB3DS_USE_BIAS) && k->tcb.bias == -1.0f;
    }
    EXPECT_TRUE(endKey && startKey) << "the camera jumps at the loop's seam without a cut's keys";
    return;
  }
  for (float back : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f}) {
    SCOPED_TRACE(back);
    const auto before = posesAt(file, float(loop) - back, nodes);
    const auto around = posesAt(file, -back, nodes);
    for (const auto& [name, p] : before) {
      const std::vector<float>& q = around.at(name);
      for (std::size_t i = 0; i < p.size(); ++i)
        EXPECT_NEAR(p[i], q[i], 2e-3f * (1.0f + std::fabs(q[i]))) << name << " component " << i;
    }
  }
}

// A cut is two camera keys one frame apart (and the target's), the first
// bent toward the shot before it (bias +1), the second toward the shot
// after (-1), with the bias flag set so the file keeps it. Each falls on a
// section start or a crash of the music, the shot lasts a while, and on
// both sides the camera moves at the pace it had, no overshoot: the step
// into the last frame before the cut is like the step before it, and so is
// the step out of the first frame after it.
TEST_F(ContentScene, CutsJumpCleanlyOnTheMusicsSectionsAndCrashes) {
  music::Module song;
  music::CueList cues;
  std::string error;
  ASSERT_TRUE(music::composeJingle(&song, &error)) << error;
  ASSERT_TRUE(music::cuesOf(song, &cues, &error)) << error;
  std::set<int> marks;
  for (const music::Cue& c : cues.cues)
    if (c.kind == music::CueKind::SectionStart || c.kind == music::CueKind::Crash) marks.insert(c.tick);

  Lib3dsNode* camera = lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE);
  Lib3dsNode* target = lib3ds_file_node_by_name(file, "Camera01", LIB3DS_TARGET_NODE);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(target, nullptr);
  std::set<int> cuts;
  for (const Lib3dsLin3Track* track : {&camera->data.camera.pos_track, &target->data.target.pos_track}) {
    for (const Lib3dsLin3Key* k : cutKeys(*track)) {
      const int to = k->next->tcb.frame;
      if (to < 0 || to >= loop) continue;  // the repeats past the loop's ends
      SCOPED_TRACE("cut into frame " + std::to_string(to));
      EXPECT_TRUE(marks.count(to)) << "not on a section start or a crash";
      EXPECT_TRUE(k->tcb.flags & LIB3DS_USE_BIAS);
      EXPECT_EQ(k->tcb.bias, 1.0f);
      EXPECT_TRUE(k->next->tcb.flags & LIB3DS_USE_BIAS);
      EXPECT_EQ(k->next->tcb.bias, -1.0f);
      cuts.insert(to);
    }
  }
  EXPECT_GE(cuts.size(), 6u);
  int previous = *cuts.rbegin() - loop;
  for (int c : cuts) {
    EXPECT_GE(c - previous, 96) << "a shot of less than two seconds before " << c;
    previous = c;
  }
  auto at = [&](float frame) {
    lib3ds_file_eval(file, frame);
    return std::vector<float>(camera->data.camera.pos, camera->data.camera.pos + 3);
  };
  auto step = [](const std::vector<float>& a, const std::vector<float>& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  };
  for (int c : cuts) {
    SCOPED_TRACE("cut into frame " + std::to_string(c));
    const float f = float(c);
    const float intoLast = step(at(f - 1), at(f - 2)), beforeThat = step(at(f - 2), at(f - 3));
    const float outOfFirst = step(at(f + 1), at(f)), afterThat = step(at(f + 2), at(f + 1));
    EXPECT_NEAR(intoLast, beforeThat, 0.1f * beforeThat + 0.02f);
    EXPECT_NEAR(outOfFirst, afterThat, 0.1f * afterThat + 0.02f);
    EXPECT_GT(step(at(f), at(f - 1)), 4.0f * (beforeThat + afterThat)) << "a cut that does not jump";
  }
}

// Hits come from the score: on every kick the cage grows at once (within the
// frame the kick is heard in) and settles again; on every snare or clap the
// gold spheres do. Moving a drum in the song moves its hit.
TEST_F(ContentScene, DrumsOfTheScoreHitTheCageAndTheSpheres) {
  music::Module song;
  music::CueList cues;
  std::string error;
  ASSERT_TRUE(music::composeJingle(&song, &error)) << error;
  ASSERT_TRUE(music::cuesOf(song, &cues, &error)) << error;
  // The cage is the helper whose children are the panels "Klatka01" ...
  Lib3dsNode* panel = lib3ds_file_node_by_name(file, "Klatka01", LIB3DS_OBJECT_NODE);
  Lib3dsNode* sphere = lib3ds_file_node_by_name(file, "Kula1", LIB3DS_OBJECT_NODE);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(sphere, nullptr);
  ASSERT_NE(panel->parent, nullptr);
  Lib3dsNode* cage = panel->parent;
  auto scaleOf = [&](Lib3dsNode* node, float frame) {
    lib3ds_file_eval(file, frame);
    return node->data.object.scl[0];
  };
  int kicks = 0, snares = 0;
  for (const music::Cue& c : cues.cues) {
    const float f = float(c.tick);
    if (c.kind == music::CueKind::Kick) {
      SCOPED_TRACE("kick at " + std::to_string(c.tick));
      EXPECT_GT(scaleOf(cage, f), scaleOf(cage, f - 1) + 0.04f);
      EXPECT_LT(scaleOf(cage, f + 12), scaleOf(cage, f) - 0.03f);
      ++kicks;
    }
    if (c.kind == music::CueKind::Snare && c.strength > 0.5f) {
      SCOPED_TRACE("snare at " + std::to_string(c.tick));
      EXPECT_GT(scaleOf(sphere, f), scaleOf(sphere, f - 1) + 0.15f);
      ++snares;
    }
  }
  EXPECT_GT(kicks, 32);
  EXPECT_GT(snares, 16);
}

}  // namespace
