// The scene's input side without GL: the byte source, the chunk-tree checks
// and reading a 3DS block through lib3ds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "scene/scene_io.h"
#include "scene_builder.h"

namespace {

// --- MemoryIo ---------------------------------------------------------------

struct SeekCase {
  const char* name;
  std::int32_t start;
  long offset;
  int origin;
  long result;
  std::int32_t position;
  bool failed;
};

class MemoryIoSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(MemoryIoSeek, MovesInsideTheBlockOnly) {
  const SeekCase& c = GetParam();
  std::uint8_t block[20] = {};
  MemoryIo io;
  io.data = block;
  io.size = 20;
  io.position = c.start;
  EXPECT_EQ(memorySeek(&io, c.offset, Lib3dsIoSeek(c.origin)), c.result);
  EXPECT_EQ(memoryTell(&io), c.position);
  EXPECT_EQ(io.failed, c.failed);
  EXPECT_EQ(memoryError(&io) != 0, c.failed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryIoSeek,
    testing::Values(SeekCase{"set", 3, 12, LIB3DS_SEEK_SET, 1, 12, false},
                    SeekCase{"back_six_from_current", 10, -6, LIB3DS_SEEK_CUR, 1, 4, false},
                    SeekCase{"forward_from_current", 10, 5, LIB3DS_SEEK_CUR, 1, 15, false},
                    SeekCase{"from_end", 0, -4, LIB3DS_SEEK_END, 1, 16, false},
                    SeekCase{"to_the_end", 0, 20, LIB3DS_SEEK_SET, 1, 20, false},
                    SeekCase{"past_the_end", 3, 21, LIB3DS_SEEK_SET, 0, 3, true},
                    SeekCase{"before_the_start", 10, -11, LIB3DS_SEEK_CUR, 0, 10, true},
                    SeekCase{"past_the_end_from_end", 10, 1, LIB3DS_SEEK_END, 0, 10, true},
                    SeekCase{"huge_offset", 10, 0x7fffffffL, LIB3DS_SEEK_CUR, 0, 10, true},
                    SeekCase{"unknown_origin", 10, 2, 3, 0, 10, false}),
    [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* name;
  std::int32_t start;
  std::size_t count;
  std::size_t copied;
  std::int32_t position;
  bool failed;
};

class MemoryIoRead : public testing::TestWithParam<ReadCase> {};

TEST_P(MemoryIoRead, CopiesWhatTheBlockHoldsAndZerosTheRest) {
  const ReadCase& c = GetParam();
  std::uint8_t block[20];
  for (int i = 0; i < 20; ++i) block[i] = std::uint8_t(100 + i);
  MemoryIo io;
  io.data = block;
  io.size = 20;
  io.position = c.start;
  std::uint8_t buffer[32];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(memoryRead(&io, buffer, c.count), c.copied);
  EXPECT_EQ(memoryTell(&io), c.position);
  EXPECT_EQ(io.failed, c.failed);
  for (std::size_t i = 0; i < c.copied; ++i) EXPECT_EQ(buffer[i], block[c.start + i]) << i;
  for (std::size_t i = c.copied; i < c.count; ++i) EXPECT_EQ(buffer[i], 0) << i;
  for (std::size_t i = c.count; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAA) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryIoRead,
    testing::Values(ReadCase{"four_bytes", 6, 4, 4, 10, false},
                    ReadCase{"up_to_the_end", 12, 8, 8, 20, false},
                    ReadCase{"across_the_end", 17, 8, 3, 20, true},
                    ReadCase{"at_the_end", 20, 2, 0, 20, true},
                    ReadCase{"nothing", 5, 0, 0, 5, false}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// --- Reading scenes -----------------------------------------------------------

// One textured square node, a camera, two materials and a keyframer header.
std::vector<std::uint8_t> smallScene() {
  SceneBuilder b;
  b.addMaterial("red", "red.png", {1, 0, 0});
  b.addMaterial("blue", "blue.jpg", {0, 0, 1}, 0.5f);
  b.addSquare("box", {0, 0, 0}, 1, "red");
  b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
  b.addCamera({0, -10, 0}, {0, 0, 0}, 1);
  b.setFrames(250);
  return b.bytes();
}

TEST(ReadSceneFromMemory, ReadsWhatTheWriterWrote) {
  std::vector<std::uint8_t> bytes = smallScene();
  ASSERT_FALSE(bytes.empty());
  Lib3dsFile* file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->frames, 250);
  ASSERT_NE(file->materials, nullptr);
  EXPECT_STREQ(file->materials->name, "blue");  // lib3ds keeps materials by name
  EXPECT_STREQ(file->materials->texture1_map.name, "blue.jpg");
  EXPECT_FLOAT_EQ(file->materials->transparency, 0.5f);
  Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, "box");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->points, 4u);
  EXPECT_EQ(mesh->faces, 2u);
  EXPECT_STREQ(mesh->faceL[0].material, "red");
  EXPECT_NE(lib3ds_file_node_by_name(file, "Camera01", LIB3DS_CAMERA_NODE), nullptr);
  EXPECT_NE(lib3ds_file_node_by_name(file, "Camera01", LIB3DS_TARGET_NODE), nullptr);
  lib3ds_file_free(file);
}

TEST(ReadSceneFromMemory, RefusesEveryTruncatedPrefixAndATrailingByte) {
  std::vector<std::uint8_t> bytes = smallScene();
  ASSERT_TRUE(validateSceneBytes(bytes.data(), bytes.size()));
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    // A fresh block of exactly `length` bytes, so an overread is seen.
    std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    EXPECT_EQ(readSceneFromMemory(prefix.data(), std::uint32_t(length)), nullptr) << length;
  }
  // A byte after the root chunk is outside every chunk lib3ds reads: harmless.
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0x4D);
  Lib3dsFile* file = readSceneFromMemory(longer.data(), std::uint32_t(longer.size()));
  EXPECT_NE(file, nullptr);
  if (file) lib3ds_file_free(file);
}

// --- Forged scenes ------------------------------------------------------------

struct ForgedCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  bool accepted;
};

std::vector<std::uint8_t> patched(std::uint16_t id,
                                  const std::function<void(std::vector<std::uint8_t>*,
                                                           std::size_t)>& patch) {
  std::vector<std::uint8_t> bytes = smallScene();
  std::vector<std::size_t> at = findChunks(bytes, id);
  if (at.empty()) return {};
  patch(&bytes, at.front());
  return bytes;
}

// A mesh whose vertex 0 is a corner of `faces` triangles.
std::vector<std::uint8_t> fan(int faces) {
  SceneBuilder b;
  Lib3dsMesh* mesh = lib3ds_mesh_new("fan");
  lib3ds_mesh_new_point_list(mesh, Lib3dsDword(faces + 2));
  for (int i = 0; i < faces + 2; ++i) {
    mesh->pointL[i].pos[0] = float(i);
    mesh->pointL[i].pos[2] = float(i % 2);
  }
  lib3ds_mesh_new_face_list(mesh, Lib3dsDword(faces));
  for (int f = 0; f < faces; ++f) {
    mesh->faceL[f].points[0] = 0;
    mesh->faceL[f].points[1] = Lib3dsWord(f + 1);
    mesh->faceL[f].points[2] = Lib3dsWord(f + 2);
  }
  lib3ds_file_insert_mesh(b.file(), mesh);
  return b.bytes();
}

std::vector<std::uint8_t> squareWith(const std::function<void(Lib3dsMesh*)>& change) {
  SceneBuilder b;
  change(b.addSquare("box", {0, 0, 0}, 1, ""));
  return b.bytes();
}

std::vector<std::uint8_t> nodesWith(const std::function<void(SceneBuilder*)>& build) {
  SceneBuilder b;
  build(&b);
  return b.bytes();
}

const ForgedCase kForgedCases[] = {
    {"unchanged", smallScene, true},
    {"root_is_not_a_scene",
     [] { return patched(LIB3DS_M3DMAGIC, [](auto* b, std::size_t at) { putWord(b, at, 0x1234); }); },
     false},
    {"root_longer_than_the_block",
     [] {
       return patched(LIB3DS_M3DMAGIC, [](auto* b, std::size_t at) {
         putDword(b, at + 2, getDword(*b, at + 2) + 1);
       });
     },
     false},
    {"chunk_of_size_zero",
     [] { return patched(LIB3DS_MESH_MATRIX, [](auto* b, std::size_t at) { putDword(b, at + 2, 0); }); },
     false},
    {"child_longer_than_its_parent",
     [] {
       return patched(LIB3DS_N_TRI_OBJECT, [](auto* b, std::size_t at) {
         putDword(b, at + 2, getDword(*b, at + 2) + 40);
       });
     },
     false},
    {"point_count_beyond_its_chunk",
     [] { return patched(LIB3DS_POINT_ARRAY, [](auto* b, std::size_t at) { putWord(b, at + 6, 5); }); },
     false},
    {"key_count_beyond_its_track",
     [] { return patched(LIB3DS_POS_TRACK_TAG, [](auto* b, std::size_t at) { putDword(b, at + 16, 1000); }); },
     false},
    {"material_group_index_beyond_the_faces",
     [] {
       return patched(LIB3DS_MSH_MAT_GROUP, [](auto* b, std::size_t at) {
         std::size_t name = at + 6;
         while ((*b)[name] != 0) ++name;
         putWord(b, name + 3, 2);  // first index, after the count
       });
     },
     false},
    {"material_name_without_terminator",
     [] {
       return patched(LIB3DS_MAT_NAME, [](auto* b, std::size_t at) {
         for (std::size_t i = at + 6; i < at + getDword(*b, at + 2); ++i) (*b)[i] = 'x';
       });
     },
     false},
    {"face_index_beyond_the_points", [] { return squareWith([](Lib3dsMesh* m) { m->faceL[1].points[2] = 4; }); },
     false},
    {"fewer_texels_than_points", [] { return squareWith([](Lib3dsMesh* m) { m->texels = 3; }); }, false},
    {"no_texels", [] { return squareWith([](Lib3dsMesh* m) { lib3ds_mesh_free_texel_list(m); }); }, true},
    {"vertex_in_128_faces", [] { return fan(128); }, true},
    {"vertex_in_129_faces", [] { return fan(129); }, false},
    {"node_is_its_own_parent",
     [] {
       return nodesWith([](SceneBuilder* b) {
         Lib3dsNode* node = b->addObjectNode("a", 4, {{0, {0, 0, 0}}});
         node->parent_id = 4;
       });
     },
     false},
    {"parent_after_its_child",
     [] {
       return nodesWith([](SceneBuilder* b) {
         Lib3dsNode* child = b->addObjectNode("a", 1, {{0, {0, 0, 0}}});
         b->addObjectNode("b", 2, {{0, {0, 0, 0}}});
         child->parent_id = 2;
       });
     },
     false},
    {"parent_before_its_child",
     [] {
       return nodesWith([](SceneBuilder* b) {
         b->addObjectNode("b", 2, {{0, {0, 0, 0}}});
         b->addObjectNode("a", 1, {{0, {0, 0, 0}}}, 2);
       });
     },
     true},
    {"parent_that_is_no_node",
     [] { return nodesWith([](SceneBuilder* b) { b->addObjectNode("a", 1, {{0, {0, 0, 0}}}, 9); }); },
     true},
    {"repeating_track_with_all_keys_on_one_frame",
     [] {
       return nodesWith([](SceneBuilder* b) {
         Lib3dsNode* node = b->addObjectNode("a", 1, {{4, {0, 0, 0}}, {4, {1, 0, 0}}});
         node->data.object.pos_track.flags = LIB3DS_REPEAT;
       });
     },
     false},
    {"repeating_track",
     [] {
       return nodesWith([](SceneBuilder* b) {
         Lib3dsNode* node = b->addObjectNode("a", 1, {{4, {0, 0, 0}}, {9, {1, 0, 0}}});
         node->data.object.pos_track.flags = LIB3DS_REPEAT;
       });
     },
     true},
    {"two_nodes_with_one_id",
     [] {
       return nodesWith([](SceneBuilder* b) {
         b->addObjectNode("a", 3, {{0, {0, 0, 0}}});
         b->addObjectNode("b", 3, {{0, {0, 0, 0}}});
       });
     },
     false},
};

class ForgedScene : public testing::TestWithParam<ForgedCase> {};

TEST_P(ForgedScene, IsRefusedBeforeLib3dsReadsIt) {
  const ForgedCase& c = GetParam();
  std::vector<std::uint8_t> bytes = c.make();
  ASSERT_FALSE(bytes.empty()) << "the builder or the patch found nothing";
  EXPECT_EQ(validateSceneBytes(bytes.data(), bytes.size()), c.accepted);
  Lib3dsFile* file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  EXPECT_EQ(file != nullptr, c.accepted);
  if (file) lib3ds_file_free(file);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForgedScene, testing::ValuesIn(kForgedCases),
                         [](const testing::TestParamInfo<ForgedCase>& info) {
                           return std::string(info.param.name);
                         });

// --- meshIsSafe ----------------------------------------------------------------

struct MeshCase {
  const char* name;
  std::function<void(Lib3dsMesh*)> change;
  bool safe;
};

const MeshCase kMeshCases[] = {
    {"square", [](Lib3dsMesh*) {}, true},
    {"face_index_beyond_the_points", [](Lib3dsMesh* m) { m->faceL[0].points[1] = 4; }, false},
    {"texel_count_not_point_count", [](Lib3dsMesh* m) { m->texels = 2; }, false},
    {"no_texels", [](Lib3dsMesh* m) { lib3ds_mesh_free_texel_list(m); }, true},
    {"faces_without_points",
     [](Lib3dsMesh* m) {
       lib3ds_mesh_free_texel_list(m);
       lib3ds_mesh_free_point_list(m);
     },
     false},
};

class MeshSafety : public testing::TestWithParam<MeshCase> {};

TEST_P(MeshSafety, MatchesTheIndexRules) {
  SceneBuilder b;
  Lib3dsMesh* mesh = b.addSquare("box", {0, 0, 0}, 1, "");
  GetParam().change(mesh);
  EXPECT_EQ(meshIsSafe(mesh), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeshSafety, testing::ValuesIn(kMeshCases),
                         [](const testing::TestParamInfo<MeshCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(MeshSafety, CountsFacesAroundAVertex) {
  for (int faces : {128, 129}) {
    SceneBuilder b;
    Lib3dsMesh* mesh = lib3ds_mesh_new("fan");
    lib3ds_mesh_new_point_list(mesh, Lib3dsDword(faces + 2));
    lib3ds_mesh_new_face_list(mesh, Lib3dsDword(faces));
    for (int f = 0; f < faces; ++f) {
      mesh->faceL[f].points[1] = Lib3dsWord(f + 1);
      mesh->faceL[f].points[2] = Lib3dsWord(f + 2);
    }
    lib3ds_file_insert_mesh(b.file(), mesh);
    EXPECT_EQ(meshIsSafe(mesh), faces <= kMaxFacesPerVertex) << faces;
  }
}

}  // namespace
