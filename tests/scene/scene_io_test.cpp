// The scene's input side without GL: the byte source, the chunk-tree checks
// and reading a 3DS block through lib3ds.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include "scene/scene_io.h"
#include "scene_builder.h"
#include "temp_dir.h"

namespace {

// --- MemoryIo ---------------------------------------------------------------

struct SeekCase {
  // Goes to gtest as the test's suffix, so each name is unique in its table and uses letters,
  // digits and underscores.
  const char* name;
  std::int32_t start;
  long offset;
  int origin;
  // What memorySeek returns: 1 when the position moved to the target, 0 when it stayed put.
  long result;
  std::int32_t position;
  // Kept apart from result because the two can differ: an origin that is none of the three returns
  // 0 but leaves the error flag clear.
  bool failed;
};

class MemoryIoSeek : public testing::TestWithParam<SeekCase> {};

// Runs one seek from a known position, then checks four views of the outcome: the return value,
// the position memoryTell reports, the flag in the struct, and memoryError, which must agree with
// that flag.
TEST_P(MemoryIoSeek, MovesInsideTheBlockOnly) {
  const SeekCase& c = GetParam();
  std::uint8_t block[20] = {};
  MemoryIo io;
  // MemoryIo borrows the block through a plain pointer, so the array has to outlive the calls
  // below.
  io.data = block;
  io.size = 20;
  io.position = c.start;
  EXPECT_EQ(memorySeek(&io, c.offset, Lib3dsIoSeek(c.origin)), c.result);
  EXPECT_EQ(memoryTell(&io), c.position);
  EXPECT_EQ(io.failed, c.failed);
  EXPECT_EQ(memoryError(&io) != 0, c.failed);
}

// Targets run from 0 to 20 inclusive: 20 is one past the last byte and still valid, 21 is not.
// From the end, -4 gives 20 - 4 = 16. A refused seek keeps the old position, as 10 - 11 = -1 does
// by staying at 10. In huge_offset, 10 + 0x7fffffff does not fit in 32 signed bits, so the target
// must not be allowed to wrap into an apparently valid one.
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
  // The return value of memoryRead, which drops below count when the request runs past the end of
  // the block.
  std::size_t copied;
  std::int32_t position;
  bool failed;
};

class MemoryIoRead : public testing::TestWithParam<ReadCase> {};

// Splits the buffer into three zones: bytes copied from the block, bytes asked for but not there,
// which must be zero, and bytes beyond the request, which must be untouched.
TEST_P(MemoryIoRead, CopiesWhatTheBlockHoldsAndZerosTheRest) {
  const ReadCase& c = GetParam();
  std::uint8_t block[20];
  // Gives the block the values 100 to 119. All differ from each other, from 0 and from the 0xAA
  // fill, so a wrong offset or a byte left unwritten shows up in the comparisons.
  for (int i = 0; i < 20; ++i) block[i] = std::uint8_t(100 + i);
  MemoryIo io;
  io.data = block;
  io.size = 20;
  io.position = c.start;
  std::uint8_t buffer[32];
  // A non-zero fill is needed to tell a byte that memoryRead zeroed from one it skipped.
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(memoryRead(&io, buffer, c.count), c.copied);
  EXPECT_EQ(memoryTell(&io), c.position);
  EXPECT_EQ(io.failed, c.failed);
  for (std::size_t i = 0; i < c.copied; ++i) EXPECT_EQ(buffer[i], block[c.start + i]) << i;
  for (std::size_t i = c.copied; i < c.count; ++i) EXPECT_EQ(buffer[i], 0) << i;
  // Guards against zeroing too much: the padding stops at count, not at the end of the caller's
  // buffer.
  for (std::size_t i = c.count; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAA) << i;
}

// In across_the_end, 8 bytes are asked for at 17: bytes 17, 18 and 19 are copied, 5 are zeroed,
// the position stops at 20 and the flag is set. Ending exactly on 20 is no failure, and neither is
// asking for 0 bytes.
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
  // Later helpers patch this scene by looking chunks up by id, so it has to keep a material name,
  // a mesh with a material group, and an object node with a position track. Dropping one of these
  // makes patched return an empty block and its cases fail.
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
  // Stops the test here on a refusal, since the checks below dereference the file.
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
  // readSceneFromMemory hands ownership of the file to its caller, so each successful read in
  // these tests ends with this call.
  lib3ds_file_free(file);
}

TEST(ReadSceneFromMemory, RefusesEveryTruncatedPrefixAndATrailingByte) {
  std::vector<std::uint8_t> bytes = smallScene();
  // The whole scene must pass first. Otherwise the refusals in the loop would say nothing about
  // truncation.
  ASSERT_TRUE(validateSceneBytes(bytes.data(), bytes.size()));
  // Starts at length 0, where the vector's data pointer may be null, and stops one byte short of
  // the full scene.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    // A fresh block of exactly `length` bytes, so an overread is seen.
    std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    EXPECT_EQ(readSceneFromMemory(prefix.data(), std::uint32_t(length)), nullptr) << length;
  }
  // A byte after the root chunk is outside every chunk lib3ds reads: harmless.
  std::vector<std::uint8_t> longer = bytes;
  // The root chunk's size field is left alone, so it still ends where it did and the new byte lies
  // after it.
  longer.push_back(0x4D);
  Lib3dsFile* file = readSceneFromMemory(longer.data(), std::uint32_t(longer.size()));
  EXPECT_NE(file, nullptr);
  if (file) lib3ds_file_free(file);
}

// --- Forged scenes ------------------------------------------------------------

const char kDamaged[] = "plik 3DS jest uszkodzony";
// These reasons are looked for with find, so each may be a fragment of a longer message.
const char kOwnAncestor[] = "wezel jest swoim wlasnym przodkiem";
const char kTooDeep[] = "wezly sa zagniezdzone zbyt gleboko";

// One scene and the stage expected to refuse it. With bytesAccepted false, the chunk checks stop
// it. With bytesAccepted true and a refusal set, it passes them and is refused later in
// readSceneFromMemory. With a null refusal it loads.
struct ForgedCase {
  const char* name;
  // Stored as a function, so a scene is built when its test runs and not while the static table is
  // being initialised.
  std::function<std::vector<std::uint8_t>()> make;
  bool bytesAccepted;   // by the chunk checks, before lib3ds reads
  const char* refusal;  // part of the reason the scene is refused; null when it loads
};

// Overwrites fields of the first chunk with this id, without changing the length of the block. The
// patch gets the offset of the chunk's header: a two-byte id, a four-byte size at offset 2, then
// the contents at offset 6.
std::vector<std::uint8_t> patched(std::uint16_t id,
                                  const std::function<void(std::vector<std::uint8_t>*,
                                                           std::size_t)>& patch) {
  std::vector<std::uint8_t> bytes = smallScene();
  std::vector<std::size_t> at = findChunks(bytes, id);
  // An empty result marks an id that was not found. The test asserts on it, so a patch that hit
  // nothing cannot pass as a refusal.
  if (at.empty()) return {};
  patch(&bytes, at.front());
  return bytes;
}

// A square shown by an object node, changed before it is written.
std::vector<std::uint8_t> squareWith(const std::function<void(Lib3dsMesh*)>& change) {
  SceneBuilder b;
  // The builder still owns the mesh, and the change reaches the scene because it is made before
  // bytes() writes it.
  change(b.addSquare("box", {0, 0, 0}, 1, ""));
  b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
  return b.bytes();
}

// Hands over the builder itself so a case can keep node pointers and alter parent_id after adding
// the nodes. That is how cycles and forward references are made.
std::vector<std::uint8_t> nodesWith(const std::function<void(SceneBuilder*)>& build) {
  SceneBuilder b;
  build(&b);
  return b.bytes();
}

// smallScene with `extra` bytes (whole chunks) added at the end of its object
// node, and the chunks around it grown to match.
std::vector<std::uint8_t> objectNodeWith(const std::function<std::vector<std::uint8_t>(
                                             const std::vector<std::uint8_t>&)>& extra) {
  std::vector<std::uint8_t> bytes = smallScene();
  std::vector<std::uint8_t> added = extra(bytes);
  std::size_t node = findChunks(bytes, LIB3DS_OBJECT_NODE_TAG).at(0);
  // Read before the loop below grows the node's size field. Computed afterwards, the end would
  // already include the added bytes and lie too far on.
  std::size_t end = node + getDword(bytes, node + 2);
  // The three chunks that enclose the insertion point. If one were left at its old size, the added
  // bytes would run past its end and the scene would be refused for that instead.
  for (std::uint16_t id : {std::uint16_t(LIB3DS_M3DMAGIC), std::uint16_t(LIB3DS_KFDATA),
                           std::uint16_t(LIB3DS_OBJECT_NODE_TAG)}) {
    std::size_t at = findChunks(bytes, id).at(0);
    putDword(&bytes, at + 2, getDword(bytes, at + 2) + std::uint32_t(added.size()));
  }
  // Done last, because inserting shifts all bytes after this point and the offsets found above
  // refer to the old layout.
  bytes.insert(bytes.begin() + std::ptrdiff_t(end), added.begin(), added.end());
  return bytes;
}

// A copy of the first chunk with this id.
std::vector<std::uint8_t> copyOfChunk(const std::vector<std::uint8_t>& bytes, std::uint16_t id) {
  std::size_t at = findChunks(bytes, id).at(0);
  // The size field counts the six header bytes as well, so offset plus size is the chunk's end and
  // any children come along in the copy.
  return {bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + getDword(bytes, at + 2))};
}

// A morph track with one key, naming the mesh "box" (lib3ds cannot write one).
std::vector<std::uint8_t> morphTrack(const std::vector<std::uint8_t>&) {
  // Thirty bytes: 6 of chunk header, 14 of track header, 6 of key header and 4 for "box" with its
  // terminator. Zero fill supplies the frame, the flags and the remaining header fields.
  std::vector<std::uint8_t> chunk(6 + 14 + 6 + 4, 0);
  putWord(&chunk, 0, LIB3DS_MORPH_TRACK_TAG);
  putDword(&chunk, 2, std::uint32_t(chunk.size()));
  // The key count takes the last four bytes of the 14-byte track header, hence offset 10 within
  // it.
  putDword(&chunk, 6 + 10, 1);  // one key at frame 0, no tension or bias values
  // An array and not a pointer, so that sizeof below counts the terminator too.
  const char name[] = "box";
  std::memcpy(&chunk[6 + 14 + 6], name, sizeof name);
  return chunk;
}

// lib3ds ends its walk over a chunk's children at a child of id 0.
std::vector<std::uint8_t> endOfChildren() {
  std::vector<std::uint8_t> chunk(6, 0);
  // A size equal to the bare header keeps this a well-formed chunk. Left at 0, it would be refused
  // for its size, as chunk_of_size_zero is.
  putDword(&chunk, 2, 6);
  return chunk;
}

// `added` put before the first chunk with id `before`, and the first chunk of
// each id in `enclosing` grown to match.
std::vector<std::uint8_t> insertedBefore(std::vector<std::uint8_t> bytes, std::uint16_t before,
                                         const std::vector<std::uint8_t>& added,
                                         std::initializer_list<std::uint16_t> enclosing) {
  // The list in enclosing must name each chunk that contains the insertion point, but not the
  // chunk with id before, which moves along whole. As in objectNodeWith, sizes are changed first
  // and bytes inserted last so that the offsets stay valid.
  std::size_t at = findChunks(bytes, before).at(0);
  for (std::uint16_t id : enclosing) {
    std::size_t chunk = findChunks(bytes, id).at(0);
    putDword(&bytes, chunk + 2, getDword(bytes, chunk + 2) + std::uint32_t(added.size()));
  }
  bytes.insert(bytes.begin() + std::ptrdiff_t(at), added.begin(), added.end());
  return bytes;
}

// smallScene's mesh with its faces moved before its points and a chunk of id
// 0 between them: lib3ds reads the faces and never the points.
std::vector<std::uint8_t> facesThenEndThenPoints() {
  std::vector<std::uint8_t> bytes = smallScene();
  // Taken before the erase below destroys the original. The copy brings the face array's own
  // children, such as its material group.
  std::vector<std::uint8_t> moved = copyOfChunk(bytes, LIB3DS_FACE_ARRAY);
  std::size_t at = findChunks(bytes, LIB3DS_FACE_ARRAY).at(0);
  bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + moved.size()));
  std::vector<std::uint8_t> end = endOfChildren();
  moved.insert(moved.end(), end.begin(), end.end());
  // Looked up again because the erase may have changed offsets. The faces and the end marker then
  // go in ahead of the points.
  at = findChunks(bytes, LIB3DS_POINT_ARRAY).at(0);
  bytes.insert(bytes.begin() + std::ptrdiff_t(at), moved.begin(), moved.end());
  for (std::uint16_t id : {std::uint16_t(LIB3DS_M3DMAGIC), std::uint16_t(LIB3DS_MDATA),
                           std::uint16_t(LIB3DS_NAMED_OBJECT), std::uint16_t(LIB3DS_N_TRI_OBJECT)}) {
    std::size_t chunk = findChunks(bytes, id).at(0);
    // Grows the enclosing chunks by the 6 bytes of the end marker only. The faces moved within the
    // same parent, so they add nothing to its length.
    putDword(&bytes, chunk + 2, getDword(bytes, chunk + 2) + std::uint32_t(end.size()));
  }
  return bytes;
}

// Nodes 1..length, each the parent of the next.
std::vector<std::uint8_t> chainOf(int length) {
  return nodesWith([length](SceneBuilder* b) {
    // A chain of n nodes has n - 1 parent links. That is why kMaxNodeDepth + 1 nodes still load
    // and kMaxNodeDepth + 2 do not.
    for (int i = 1; i <= length; ++i) {
      b->addObjectNode("n" + std::to_string(i), std::uint16_t(i), {{0, {0, 0, 0}}},
                       i == 1 ? LIB3DS_NO_PARENT : std::uint16_t(i - 1));
    }
  });
}

// Most rows make a single change to a scene that would otherwise load, so a refusal can be put
// down to that change. Rows that load mark the near side of a rule, such as a repeated node id
// without a cycle.
const ForgedCase kForgedCases[] = {
    {"unchanged", smallScene, true, nullptr},
    {"root_is_not_a_scene",
     [] { return patched(LIB3DS_M3DMAGIC, [](auto* b, std::size_t at) { putWord(b, at, 0x1234); }); },
     false, kDamaged},
    {"root_longer_than_the_block",
     [] {
       return patched(LIB3DS_M3DMAGIC, [](auto* b, std::size_t at) {
         // One byte more puts the root's end just past the block, the smallest overrun there can
         // be.
         putDword(b, at + 2, getDword(*b, at + 2) + 1);
       });
     },
     false, kDamaged},
    {"chunk_of_size_zero",
     [] { return patched(LIB3DS_MESH_MATRIX, [](auto* b, std::size_t at) { putDword(b, at + 2, 0); }); },
     false, kDamaged},
    {"child_longer_than_its_parent",
     [] {
       return patched(LIB3DS_N_TRI_OBJECT, [](auto* b, std::size_t at) {
         // The named object around it keeps its size, so the mesh chunk now ends beyond its
         // parent.
         putDword(b, at + 2, getDword(*b, at + 2) + 40);
       });
     },
     false, kDamaged},
    {"point_count_beyond_its_chunk",
     [] { return patched(LIB3DS_POINT_ARRAY, [](auto* b, std::size_t at) { putWord(b, at + 6, 5); }); },
     false, kDamaged},
    {"key_count_beyond_its_track",
     [] { return patched(LIB3DS_POS_TRACK_TAG, [](auto* b, std::size_t at) { putDword(b, at + 16, 1000); }); },
     false, kDamaged},
    {"material_group_index_beyond_the_faces",
     [] {
       return patched(LIB3DS_MSH_MAT_GROUP, [](auto* b, std::size_t at) {
         // The group's contents start with a zero-terminated name of variable length, so the index
         // has to be found by walking over it. For "red" at offset 6, the terminator is at 9, the
         // two-byte count at 10 and the first index at 12.
         std::size_t name = at + 6;
         while ((*b)[name] != 0) ++name;
         // The square has two faces, numbered 0 and 1, so 2 is the first index out of range.
         putWord(b, name + 3, 2);  // first index, after the count
       });
     },
     false, kDamaged},
    {"material_name_without_terminator",
     [] {
       return patched(LIB3DS_MAT_NAME, [](auto* b, std::size_t at) {
         // Fills the contents to the chunk's last byte, terminator included, while the size stays
         // the same. A reader looking for the zero would leave the chunk.
         for (std::size_t i = at + 6; i < at + getDword(*b, at + 2); ++i) (*b)[i] = 'x';
       });
     },
     false, kDamaged},
    // lib3ds computes face normals from the points while it reads.
    {"face_index_beyond_the_points", [] { return squareWith([](Lib3dsMesh* m) { m->faceL[1].points[2] = 4; }); },
     false, kDamaged},
    // Drawing takes a texture coordinate for every point a face uses.
    {"fewer_texels_than_points", [] { return squareWith([](Lib3dsMesh* m) { m->texels = 3; }); }, true,
     "siatka box ma mniej wspolrzednych tekstury niz punktow"},
    {"more_texels_than_points",
     [] {
       return squareWith([](Lib3dsMesh* m) {
         // Six coordinates for four points: the surplus is harmless, since a face's point index
         // still finds its coordinate.
         lib3ds_mesh_new_texel_list(m, 6);
         for (int i = 0; i < 6; ++i) m->texelL[i][0] = m->texelL[i][1] = 0.5f;
       });
     },
     true, nullptr},
    {"no_texels", [] { return squareWith([](Lib3dsMesh* m) { lib3ds_mesh_free_texel_list(m); }); }, true,
     nullptr},
    {"node_is_its_own_parent",
     [] {
       return nodesWith([](SceneBuilder* b) {
         Lib3dsNode* node = b->addObjectNode("a", 4, {{0, {0, 0, 0}}});
         // Set after the node was added, so the builder places an ordinary top-level node and just
         // the written id is forged.
         node->parent_id = 4;
       });
     },
     false, kOwnAncestor},
    {"two_nodes_are_each_others_parent",
     [] {
       return nodesWith([](SceneBuilder* b) {
         Lib3dsNode* a = b->addObjectNode("a", 1, {{0, {0, 0, 0}}});
         b->addObjectNode("b", 2, {{0, {0, 0, 0}}}, 1);
         // Closes the loop a, b, a once both nodes are in place. When b was added, its parent id 1
         // still named a node without a parent.
         a->parent_id = 2;
       });
     },
     false, kOwnAncestor},
    {"a_cycle_through_a_repeated_id",
     [] {
       // b's parent id 3 fits both a and c. Followed to a, the walk ends; followed to c, it goes
       // c, b and back to c. A check that tried just the first node with id 3 would miss the
       // cycle.
       return nodesWith([](SceneBuilder* b) {
         b->addObjectNode("a", 3, {{0, {0, 0, 0}}});
         Lib3dsNode* c = b->addObjectNode("c", 3, {{0, {0, 0, 0}}});
         b->addObjectNode("b", 5, {{0, {0, 0, 0}}}, 3);
         c->parent_id = 5;
       });
     },
     false, kOwnAncestor},
    {"parent_after_its_child",
     [] {
       return nodesWith([](SceneBuilder* b) {
         Lib3dsNode* child = b->addObjectNode("a", 1, {{0, {0, 0, 0}}});
         b->addObjectNode("b", 2, {{0, {0, 0, 0}}});
         // The child comes first in the scene and names a node that is read later, which is
         // allowed as long as the links form no cycle.
         child->parent_id = 2;
       });
     },
     true, nullptr},
    {"parent_before_its_child",
     [] {
       return nodesWith([](SceneBuilder* b) {
         b->addObjectNode("b", 2, {{0, {0, 0, 0}}});
         b->addObjectNode("a", 1, {{0, {0, 0, 0}}}, 2);
       });
     },
     true, nullptr},
    {"parent_that_is_no_node",
     [] { return nodesWith([](SceneBuilder* b) { b->addObjectNode("a", 1, {{0, {0, 0, 0}}}, 9); }); },
     true, nullptr},
    {"two_nodes_with_one_id",
     [] {
       // Both nodes share id 3 and neither names a node as its parent. A repeated id alone is
       // accepted; it matters once it closes a cycle.
       return nodesWith([](SceneBuilder* b) {
         b->addObjectNode("a", 3, {{0, {0, 0, 0}}});
         b->addObjectNode("b", 3, {{0, {0, 0, 0}}});
       });
     },
     true, nullptr},
    // lib3ds merges a second track of a kind into the first; frames may repeat.
    {"second_position_track",
     [] { return objectNodeWith([](const auto& b) { return copyOfChunk(b, LIB3DS_POS_TRACK_TAG); }); },
     true, nullptr},
    {"morph_track", [] { return objectNodeWith(morphTrack); }, true, nullptr},
    // It appends morph keys through a pointer that a second morph track finds unset.
    {"second_morph_track",
     [] {
       return objectNodeWith([](const auto& b) {
         std::vector<std::uint8_t> one = morphTrack(b);
         // Places two whole tracks back to back and returns them as one insertion, so the
         // enclosing chunks grow once, by 60 bytes.
         std::vector<std::uint8_t> two = one;
         two.insert(two.end(), one.begin(), one.end());
         return two;
       });
     },
     false, kDamaged},
    // Without its header, lib3ds leaves node 0's parent id 0 and inserts the
    // node under itself for ever.
    {"node_header_after_a_chunk_of_id_0",
     [] {
       std::vector<std::uint8_t> bytes =
           nodesWith([](SceneBuilder* b) { b->addObjectNode("a", 0, {{0, {0, 0, 0}}}); });
       // The header's three enclosing chunks each grow by the 6 bytes of the marker that now
       // stands in front of it.
       return insertedBefore(bytes, LIB3DS_NODE_HDR, endOfChildren(),
                             {LIB3DS_M3DMAGIC, LIB3DS_KFDATA, LIB3DS_OBJECT_NODE_TAG});
     },
     false, kDamaged},
    {"bytes_that_are_no_chunk_after_a_chunk_of_id_0",
     [] {
       return objectNodeWith([](const auto&) {
         std::vector<std::uint8_t> bytes = endOfChildren();
         // Three bytes are too few for a chunk header. They are accepted because the walk over the
         // children has already ended at the marker before them.
         bytes.insert(bytes.end(), {0xff, 0xff, 0xff});
         return bytes;
       });
     },
     true, nullptr},
    // lib3ds computes face normals from points it never read.
    {"point_array_after_a_chunk_of_id_0", facesThenEndThenPoints, false, kDamaged},
    {"nodes_nested_as_deep_as_allowed", [] { return chainOf(kMaxNodeDepth + 1); }, true, nullptr},
    {"nodes_nested_one_level_deeper", [] { return chainOf(kMaxNodeDepth + 2); }, false, kTooDeep},
    {"repeating_track_with_all_keys_on_one_frame",
     [] {
       return nodesWith([](SceneBuilder* b) {
         // Both keys are on frame 4, so the repeated span is 4 - 4 = 0 and a time cannot be
         // wrapped into it. The chunks are well formed, which leaves the refusal to the checks
         // after lib3ds has read them.
         Lib3dsNode* node = b->addObjectNode("a", 1, {{4, {0, 0, 0}}, {4, {1, 0, 0}}});
         node->data.object.pos_track.flags = LIB3DS_REPEAT;
       });
     },
     true, "animacja wezla a przeskakuje poza swoje klucze"},
    {"repeating_track",
     [] {
       return nodesWith([](SceneBuilder* b) {
         // With keys on 4 and 9 the span is 5, so frame 11 wraps to (11 - 4) mod 5 + 4 = 6, which
         // lies between the two keys.
         Lib3dsNode* node = b->addObjectNode("a", 1, {{4, {0, 0, 0}}, {9, {1, 0, 0}}});
         node->data.object.pos_track.flags = LIB3DS_REPEAT;
       });
     },
     true, nullptr},
};

class ForgedScene : public testing::TestWithParam<ForgedCase> {};

// Checks the two stages separately: first validateSceneBytes alone, then the full read with its
// reason. A case refused at the wrong stage fails even if the scene is refused.
TEST_P(ForgedScene, IsReadOnlyWhenLib3dsCanReadAndPlayItSafely) {
  const ForgedCase& c = GetParam();
  std::vector<std::uint8_t> bytes = c.make();
  ASSERT_FALSE(bytes.empty()) << "the builder or the patch found nothing";
  EXPECT_EQ(validateSceneBytes(bytes.data(), bytes.size()), c.bytesAccepted);
  // Starts with text in it so that the success branch proves the reader clears the reason, and
  // does not merely leave it alone.
  std::string why = "stale";
  Lib3dsFile* file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()), &why);
  if (c.refusal) {
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
  } else {
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(why, "");
  }
  // Outside the branches, so a scene that loaded against expectation is freed too.
  if (file) lib3ds_file_free(file);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForgedScene, testing::ValuesIn(kForgedCases),
                         [](const testing::TestParamInfo<ForgedCase>& info) {
                           return std::string(info.param.name);
                         });

// The forged rows show that a forward parent id is accepted. This one also shows that the link is
// made and the node not left at the top level.
TEST(ReadSceneFromMemory, HangsANodeUnderAParentListedAfterIt) {
  std::vector<std::uint8_t> bytes = nodesWith([](SceneBuilder* b) {
    Lib3dsNode* child = b->addObjectNode("kid", 1, {{0, {0, 0, 0}}});
    b->addObjectNode("mum", 2, {{0, {0, 0, 0}}});
    child->parent_id = 2;
  });
  Lib3dsFile* file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  ASSERT_NE(file, nullptr);
  Lib3dsNode* kid = lib3ds_file_node_by_name(file, "kid", LIB3DS_OBJECT_NODE);
  ASSERT_NE(kid, nullptr);
  ASSERT_NE(kid->parent, nullptr);
  EXPECT_STREQ(kid->parent->name, "mum");
  lib3ds_file_free(file);
}

// --- Smoothed normals ----------------------------------------------------------

Lib3dsDword noGroup(int) { return 0; }
// A face's smoothing value is a set of bits, and faces sharing a bit are smoothed together. Here
// all of them do.
Lib3dsDword oneGroup(int) { return 1; }
// Bits 2 and 1 do not overlap, so even and odd faces are smoothed apart. Of 129 faces, 65 are even
// and 64 odd, and each group stays within 128 normals at the apex.
Lib3dsDword alternatingGroups(int face) { return face % 2 ? 1 : 2; }

struct FanCase {
  const char* name;
  int faces;
  // At 0 the fan is flat and all its faces have the same normal, so 129 faces add one distinct
  // normal at the apex. At 1 they slope different ways and their normals differ.
  float rimHeight;
  Lib3dsDword (*smoothing)(int);
  bool loads;
};

// The apex of each fan is a corner of every face.
const FanCase kFanCases[] = {
    {"cone_of_129_faces_without_smoothing", 129, 1.0f, noGroup, true},
    {"flat_fan_of_129_smoothed_faces", 129, 0.0f, oneGroup, true},
    {"cone_of_128_smoothed_faces", 128, 1.0f, oneGroup, true},
    {"cone_of_129_faces_in_two_groups", 129, 1.0f, alternatingGroups, true},
    {"cone_of_129_smoothed_faces", 129, 1.0f, oneGroup, false},
};

class SmoothedNormals : public testing::TestWithParam<FanCase> {};

TEST_P(SmoothedNormals, RefuseOnlyAVertexWithMoreThan128Distinct) {
  const FanCase& c = GetParam();
  SceneBuilder b;
  b.addFan("fan", c.faces, c.rimHeight, c.smoothing);
  // The node matters: a mesh that no node shows is not held to this limit.
  b.addObjectNode("fan", 0, {{0, {0, 0, 0}}});
  std::vector<std::uint8_t> bytes = b.bytes();
  std::string why;
  Lib3dsFile* file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()), &why);
  EXPECT_EQ(file != nullptr, c.loads) << why;
  if (!c.loads) {
    EXPECT_EQ(why, "siatka fan ma wierzcholek z ponad 128 roznymi wygladzanymi normalnymi");
  }
  if (!file) return;
  // What the checks let through, lib3ds computes without writing past its array.
  Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, "fan");
  ASSERT_NE(mesh, nullptr);
  // One normal for each corner of each face, so the 129-face fans need 387.
  std::vector<Lib3dsVector> normals(3 * mesh->faces);
  lib3ds_mesh_calculate_normals(mesh, normals.data());
  lib3ds_file_free(file);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothedNormals, testing::ValuesIn(kFanCases),
                         [](const testing::TestParamInfo<FanCase>& info) {
                           return std::string(info.param.name);
                         });

// This is the same fan that is refused above, minus its node, so it shows that the limit depends
// on the mesh being used.
TEST(SmoothedNormals, AMeshNoNodeShowsIsNotChecked) {
  SceneBuilder b;
  b.addFan("fan", 129, 1.0f, oneGroup);
  std::vector<std::uint8_t> bytes = b.bytes();
  Lib3dsFile* file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()));
  EXPECT_NE(file, nullptr);
  if (file) lib3ds_file_free(file);
}

// --- meshIsSafe ----------------------------------------------------------------

struct MeshCase {
  const char* name;
  // Applied to a mesh in memory that is never written, so broken values reach meshIsSafe directly
  // and no chunk check can stop them first.
  std::function<void(Lib3dsMesh*)> change;
  bool safe;
};

const MeshCase kMeshCases[] = {
    {"square", [](Lib3dsMesh*) {}, true},
    {"face_index_beyond_the_points", [](Lib3dsMesh* m) { m->faceL[0].points[1] = 4; }, false},
    {"texel_count_below_the_points_used", [](Lib3dsMesh* m) { m->texels = 2; }, false},
    {"no_texels", [](Lib3dsMesh* m) { lib3ds_mesh_free_texel_list(m); }, true},
    {"faces_without_points",
     [](Lib3dsMesh* m) {
       // The coordinates go too, so that their count cannot be the reason for refusal. What
       // remains is two faces indexing a mesh with no points.
       lib3ds_mesh_free_texel_list(m);
       lib3ds_mesh_free_point_list(m);
     },
     false},
};

class MeshSafety : public testing::TestWithParam<MeshCase> {};

TEST_P(MeshSafety, MatchesTheIndexRules) {
  SceneBuilder b;
  // The mesh belongs to the builder, which therefore has to live until the check is done.
  Lib3dsMesh* mesh = b.addSquare("box", {0, 0, 0}, 1, "");
  GetParam().change(mesh);
  EXPECT_EQ(meshIsSafe(mesh), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeshSafety, testing::ValuesIn(kMeshCases),
                         [](const testing::TestParamInfo<MeshCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Repeating tracks ------------------------------------------------------------

// lib3ds's evaluation of a repeating track at whole frame t, replayed step by
// step in the same float arithmetic: true when it would follow a missing key.
bool lib3dsWouldMiss(std::int32_t first, std::int32_t last, std::int64_t t) {
  // The conversion to float is part of what is being modelled. Above 2^24 a float no longer holds
  // each whole number, so the boundaries below can shift.
  float time = float(t);
  if (time < float(first)) return false;  // the first key's value
  if (time < float(last)) return false;   // a key interval holds it
  // Subtracting as unsigned makes a wide span wrap instead of overflowing. From -2147483648 to 1
  // it becomes -2147483647, and fmod takes its sign from the dividend, so the result is still not
  // negative.
  std::int32_t span = std::int32_t(std::uint32_t(last) - std::uint32_t(first));
  // With first -50331885 and last 0, float(first) rounds to -50331884. At frame 0 the difference
  // is 50331884, below the span of 50331885, so fmod returns it unchanged. Adding float(first)
  // gives 0, which is not below the last key.
  float wrapped = float(std::fmod(double(time - float(first)), double(span))) + float(first);
  // Written as a negated range test so that NaN counts as a miss. Keys on one frame give a span of
  // 0, and fmod by 0 returns NaN.
  return !(wrapped >= float(first) && wrapped < float(last));
}

bool someFrameMisses(std::int32_t first, std::int32_t last, std::int64_t lastFrame) {
  // Includes lastFrame itself, because the clock can show it. This is the slow but direct answer
  // that wrappedTimeMisses is measured against.
  for (std::int64_t t = 0; t <= lastFrame; ++t) {
    if (lib3dsWouldMiss(first, last, t)) return true;
  }
  return false;
}

struct WrapCase {
  const char* name;
  std::int32_t first;
  std::int32_t last;
  std::int64_t lastFrame;
  bool misses;
};

// A miss needs a frame that reaches the last key: keys at 700 do no harm when the clock stops at
// 100. In the final row 16777217 rounds to 16777216 as a float, so frame 16777216 counts as past
// the last key, wraps to 1 + 16777215 = 16777216 and misses.
const WrapCase kWrapCases[] = {
    {"ordinary_loop", 0, 100, 250, false},
    {"loop_starting_late", 40, 41, 1000, false},
    {"keys_before_zero", -30, -10, 100, false},
    {"all_keys_on_one_frame", 7, 7, 100, true},
    {"all_keys_on_one_frame_after_the_last_frame", 700, 700, 100, false},
    // The file fuzzing found: a float cannot hold the first frame exactly.
    {"first_key_far_below_zero", -50331885, 0, 100, true},
    {"first_key_below_zero_a_float_holds", -16777216, 0, 100, false},
    {"span_that_wraps_the_int", -2147483647 - 1, 1, 100, false},
    {"last_key_past_every_frame", -50331885, 200, 100, false},
    {"spans_beyond_two_to_the_24", -20000000, 50, 5000, false},
    {"frames_as_far_as_the_clock_counts", 0, 3, std::int64_t(1) << 24, false},
    {"last_key_a_float_rounds_down", 16777215, 16777217, std::int64_t(1) << 24, true},
};

class WrappedTime : public testing::TestWithParam<WrapCase> {};

TEST_P(WrappedTime, MissesExactlyWhenLib3dsWould) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(wrappedTimeMisses(c.first, c.last, c.lastFrame), c.misses);
  // Rows with up to 100000 frames are also replayed frame by frame, which checks the table itself.
  // Those running to 2^24 rely on the expected value, to keep the test quick.
  if (c.lastFrame <= 100000) {
    EXPECT_EQ(someFrameMisses(c.first, c.last, c.lastFrame), c.misses);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WrappedTime, testing::ValuesIn(kWrapCases),
                         [](const testing::TestParamInfo<WrapCase>& info) {
                           return std::string(info.param.name);
                         });

// Spans and first keys around the powers of two where floats start to skip
// whole numbers, against every frame lib3ds would evaluate.
TEST(WrappedTime, AgreesWithEveryFrameNearTheLimitsOfFloat) {
  // A fixed seed gives the same 3000 cases in each run, so a failure can be repeated.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, and the remainders taken below
    // would expose them, so eight are dropped.
    return state >> 8;
  };
  int misses = 0;
  for (int i = 0; i < 3000; ++i) {
    int power = 22 + int(next() % 9);  // 2^22 .. 2^30
    // Lands from 2048 below to 2047 above the power of two in magnitude, then turns negative. Even
    // at 2^30 this fits in 32 signed bits.
    std::int32_t first = -std::int32_t((1u << power) + next() % 4096 - 2048);
    // From -64 to 447, while the last frame is 1 to 600, so some tracks begin repeating within the
    // frames shown and others do not.
    std::int32_t last = std::int32_t(next() % 512) - 64;
    std::int64_t lastFrame = 1 + next() % 600;
    bool expected = someFrameMisses(first, last, lastFrame);
    misses += expected;
    ASSERT_EQ(wrappedTimeMisses(first, last, lastFrame), expected)
        << "first " << first << " last " << last << " frames to " << lastFrame;
  }
  // Both answers must have come up for the comparison to mean anything.
  EXPECT_GT(misses, 0);
  EXPECT_LT(misses, 3000);
}

TEST(LastFrameShown, FollowsTheClock) {
  EXPECT_EQ(lastFrameShown(0), 1);  // the first tick shows frame 1 whatever the count
  EXPECT_EQ(lastFrameShown(-5), 1);
  EXPECT_EQ(lastFrameShown(250), 250);
  // 16777216 is 2^24, up to which a float holds each whole number. Counts above it are held to
  // that value, and counts below 1 are raised to 1.
  EXPECT_EQ(lastFrameShown(16777217), 16777216);
  EXPECT_EQ(lastFrameShown(2147483647), 16777216);
}

// lib3ds has separate but parallel functions for each track type, so they are passed in and the
// compiler checks that key and track belong together.
template <typename Track, typename Key>
void addKeysOnFrame(Track* track, Key* (*newKey)(), void (*insert)(Track*, Key*)) {
  for (int i = 0; i < 2; ++i) {
    Key* key = newKey();
    // Both keys get frame 5, which makes the span 0. A scene using this must run past frame 5, or
    // the repeat is never reached.
    key->tcb.frame = 5;
    insert(track, key);
  }
  track->flags = LIB3DS_REPEAT;
}

// Each track lib3ds evaluates, on the node type that has it, made to repeat
// with both of its keys on one frame.
void twoKeysOnFrame(Lib3dsLin1Track* t) { addKeysOnFrame(t, lib3ds_lin1_key_new, lib3ds_lin1_track_insert); }
// Overloads on the track type, so a table row names just the track and the matching key functions
// are chosen for it.
void twoKeysOnFrame(Lib3dsLin3Track* t) { addKeysOnFrame(t, lib3ds_lin3_key_new, lib3ds_lin3_track_insert); }
void twoKeysOnFrame(Lib3dsQuatTrack* t) { addKeysOnFrame(t, lib3ds_quat_key_new, lib3ds_quat_track_insert); }
void twoKeysOnFrame(Lib3dsBoolTrack* t) { addKeysOnFrame(t, lib3ds_bool_key_new, lib3ds_bool_track_insert); }

Lib3dsNode* namedNode(Lib3dsNode* node, const char* name, std::uint16_t id) {
  // Leaves the field's last byte alone. The names used here are shorter than that, so strncpy pads
  // them with zeros and they end properly.
  std::strncpy(node->name, name, sizeof node->name - 1);
  node->node_id = id;
  node->parent_id = LIB3DS_NO_PARENT;
  return node;
}

// The nodes that carry the tracks: each adds its node (and what the writer
// needs beside it) to the builder's file and returns it.
Lib3dsNode* objectNode(SceneBuilder*) { return namedNode(lib3ds_node_new_object(), "box", 1); }
// The unused parameter gives these functions the one signature TrackCase stores. The node comes
// back outside any file, and the test inserts it after forging its track.
Lib3dsNode* cameraNode(SceneBuilder*) { return namedNode(lib3ds_node_new_camera(), "Camera01", 1); }
Lib3dsNode* targetNode(SceneBuilder*) { return namedNode(lib3ds_node_new_target(), "Camera01", 2); }
Lib3dsNode* ambientNode(SceneBuilder*) { return namedNode(lib3ds_node_new_ambient(), "$AMBIENT$", 3); }
// A light node is written with its spot tracks when a spot node of its name exists.
Lib3dsNode* spotLightNode(SceneBuilder* b) {
  b->addSpotLight("lamp", {1, 1, 1}, {0, 0, 5}, {0, 0, 0});
  // The spot node goes into the file here, while the light node is returned for the test to forge
  // and insert.
  lib3ds_file_insert_node(b->file(), namedNode(lib3ds_node_new_spot(), "lamp", 11));
  return namedNode(lib3ds_node_new_light(), "lamp", 10);
}
Lib3dsNode* spotTargetNode(SceneBuilder* b) {
  lib3ds_file_insert_node(b->file(), spotLightNode(b));
  Lib3dsNode* spot = lib3ds_file_node_by_name(b->file(), "lamp", LIB3DS_SPOT_NODE);
  // Unlinks the spot node without freeing it. The test inserts whatever it is given, and a node
  // still in the file would be linked twice.
  lib3ds_file_remove_node(b->file(), spot);
  return spot;
}

struct TrackCase {
  const char* name;
  Lib3dsNode* (*node)(SceneBuilder*);
  // A plain function pointer, so the lambdas in the table cannot capture anything. It receives the
  // node's data union and must use the member that fits the node's type.
  void (*forge)(Lib3dsNodeData*);
  bool loads;
};

// The hide track is the one row that loads: its keys also share a frame, yet it is accepted and
// then evaluated. The other rows show that the check looks at each of these tracks and not just at
// positions.
const TrackCase kTrackCases[] = {
    {"object_position", objectNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->object.pos_track); }, false},
    {"object_rotation", objectNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->object.rot_track); }, false},
    {"object_scale", objectNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->object.scl_track); }, false},
    {"object_hide", objectNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->object.hide_track); }, true},
    {"camera_position", cameraNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->camera.pos_track); }, false},
    {"camera_field_of_view", cameraNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->camera.fov_track); }, false},
    {"camera_roll", cameraNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->camera.roll_track); }, false},
    {"target_position", targetNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->target.pos_track); }, false},
    {"ambient_colour", ambientNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->ambient.col_track); }, false},
    {"light_colour", spotLightNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->light.col_track); }, false},
    {"light_hot_spot", spotLightNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->light.hotspot_track); }, false},
    {"light_fall_off", spotLightNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->light.falloff_track); }, false},
    {"light_roll", spotLightNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->light.roll_track); }, false},
    {"spot_target_position", spotTargetNode, [](Lib3dsNodeData* d) { twoKeysOnFrame(&d->spot.pos_track); }, false},
};

class RepeatingTrack : public testing::TestWithParam<TrackCase> {};

TEST_P(RepeatingTrack, OnOneFrameIsRefusedWhereLib3dsWouldFollowAMissingKey) {
  const TrackCase& c = GetParam();
  SceneBuilder b;
  Lib3dsNode* node = c.node(&b);
  c.forge(&node->data);
  lib3ds_file_insert_node(b.file(), node);
  // The keys are on frame 5, so 20 frames take the clock past them. With a last frame below 5 the
  // tracks would never repeat and would be accepted.
  b.setFrames(20);
  std::vector<std::uint8_t> bytes = b.bytes();
  ASSERT_FALSE(bytes.empty());
  // The chunks themselves are in order, so a refusal below has to come from the track check and
  // not from the byte checks.
  ASSERT_TRUE(validateSceneBytes(bytes.data(), bytes.size()));
  std::string why;
  Lib3dsFile* file = readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()), &why);
  EXPECT_EQ(file != nullptr, c.loads) << why;
  if (!c.loads) {
    EXPECT_NE(why.find("przeskakuje poza swoje klucze"), std::string::npos) << why;
  }
  if (!file) return;
  // Plays an accepted scene over its whole range, to show that lib3ds can really evaluate what was
  // let through.
  for (int frame = 0; frame <= 20; ++frame) lib3ds_file_eval(file, float(frame));
  lib3ds_file_free(file);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatingTrack, testing::ValuesIn(kTrackCases),
                         [](const testing::TestParamInfo<TrackCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Crashers ---------------------------------------------------------------------

struct CrasherCase {
  const char* file;
  const char* refusal;
};

// Every file in fuzz/crashers/scene, with the reason it must be refused for.
const CrasherCase kCrashers[] = {
    {"repeating-track-on-one-frame.3ds", "animacja wezla"},
    {"repeat-track-float-rounding.3ds", "animacja wezla"},
    // A node of id 0 whose header follows a chunk of id 0, found by fuzzing and
    // in its smallest form; and a mesh whose points follow one.
    {"node-insert-recursion.3ds", kDamaged},
    {"node-insert-recursion-2.3ds", kDamaged},
    {"node-header-after-end-of-children.3ds", kDamaged},
    {"mesh-points-after-end-of-children.3ds", kDamaged},
};

class SceneCrasher : public testing::TestWithParam<CrasherCase> {};

TEST_P(SceneCrasher, IsRefusedForTheReasonItWouldCrash) {
  std::vector<std::uint8_t> bytes =
      readFileBytes(std::string(QV_SOURCE_DIR) + "/fuzz/crashers/scene/" + GetParam().file);
  // An empty block is refused as well, so without this an unread file could look like a refused
  // crasher.
  ASSERT_FALSE(bytes.empty());
  std::string why;
  EXPECT_EQ(readSceneFromMemory(bytes.data(), std::uint32_t(bytes.size()), &why), nullptr);
  // The reason is checked as well as the refusal. Otherwise an unrelated rule could turn the file
  // away and hide that the intended one had stopped working.
  EXPECT_NE(why.find(GetParam().refusal), std::string::npos) << "refused for: " << why;
}

INSTANTIATE_TEST_SUITE_P(Files, SceneCrasher, testing::ValuesIn(kCrashers),
                         [](const testing::TestParamInfo<CrasherCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             // File names contain hyphens and dots, which gtest does not take in
                             // test names. The cast is needed because isalnum is undefined for
                             // negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Keeps the folder and kCrashers in step: a crasher added without a table row would otherwise sit
// there untested.
TEST(SceneCrasher, EveryFileInTheFolderIsListed) {
  std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "fuzz" / "crashers" / "scene";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // Skips dot files, which are not scenes.
    if (name[0] == '.') continue;
    bool listed = false;
    for (const CrasherCase& c : kCrashers) listed |= name == c.file;
    // An EXPECT, so one run reports all the files that are not listed and not just the first.
    EXPECT_TRUE(listed) << name << " has no expected refusal in kCrashers";
  }
}

}  // namespace
