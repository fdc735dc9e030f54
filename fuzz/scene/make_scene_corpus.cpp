// Writes the scene fuzzer's seed corpus: small 3DS files from lib3ds's writer
// covering materials, meshes with and without texture coordinates, node
// hierarchies, animation keys, the camera and its target, and lights.
#include <cstdio>
#include <string>
#include <vector>

#include "scene_builder.h"

namespace {

// Returns true only when the whole scene reached the file. A builder that yields no bytes counts
// as a failure, as do a failed open, a short write and a failed close.
bool save(const std::string& dir, const char* name, SceneBuilder& builder) {
  std::vector<std::uint8_t> bytes = builder.bytes();
  std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || bytes.empty()) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close stands first in the condition, so it runs even after a short write. Its result
  // matters because buffered bytes may reach the disk only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scene_corpus DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = true;
  {
    SceneBuilder b;
    // The &= operator does not short-circuit, so one failed file does not keep the later ones from
    // being written; the failure still shows in the exit code.
    ok &= save(dir, "empty.3ds", b);
  }
  {
    SceneBuilder b;
    b.addMaterial("grass", "green.png", {0.2f, 0.8f, 0.2f}, 0.25f);
    b.addSquare("box", {0, 0, 0}, 1, "grass");
    b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
    b.addCamera({0, -10, 0}, {0, 0, 0}, 1);
    b.addLight("sun", {1, 1, 1}, {0, -10, 5});
    ok &= save(dir, "textured-square.3ds", b);
  }
  {
    SceneBuilder b;
    b.addSquare("box", {0, 0, 0}, 1, "", false);
    // Three keys, where the other object nodes get one: the scene fuzzer's addWrapFrames skips
    // tracks with fewer than two. The last key, 20, is also the value given to setFrames.
    b.addObjectNode("box", 0, {{0, {-3, 0, 0}}, {10, {3, 0, 0}}, {20, {0, 0, 3}}});
    b.addCamera({0, -10, 0}, {0, 0, 0}, 1);
    b.setFrames(20);
    ok &= save(dir, "animated.3ds", b);
  }
  {
    SceneBuilder b;
    Lib3dsMaterial* wire = b.addMaterial("wire", "", {1, 1, 1});
    // These fields are set through the returned pointer, so it must happen before save asks the
    // builder for its bytes.
    wire->use_wire = LIB3DS_TRUE;
    wire->two_sided = LIB3DS_TRUE;
    wire->wire_size = 2;
    b.addMaterial("stone", "stone.jpg", {0.5f, 0.5f, 0.5f});
    b.addSquare("$$$DUMMY", {0, 0, 0}, 1, "wire");
    b.addSquare("kid", {3, 0, 0}, 1, "stone");
    b.addObjectNode("$$$DUMMY", 0, {{0, {0, 0, 0}}});
    b.addObjectNode("kid", 1, {{0, {0, 0, 1}}}, 0);
    b.addObjectNode("kid", 2, {{0, {0, 0, -1}}}, 0);
    b.addCamera({0, -10, 0}, {0, 0, 0}, 3);
    ok &= save(dir, "hierarchy.3ds", b);
  }
  {
    SceneBuilder b;
    b.addCamera({0, -10, 0}, {0, 0, 0}, 0);
    b.addLight("L1", {1, 0, 0}, {1, 2, 3});
    b.addSpotLight("L2", {0, 1, 0}, {4, 5, 6}, {4, 9, 6});
    b.addLight("L3", {0, 0, 1}, {7, 8, 9});
    ok &= save(dir, "lights.3ds", b);
  }
  if (!ok) std::fprintf(stderr, "make_scene_corpus: could not write every file\n");
  return ok ? 0 : 1;
}
