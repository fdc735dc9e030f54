// Scene input: reading a 3DS scene from a block of memory through lib3ds.
//
// Private to the scene module (the scene, its tests and its fuzz target use
// it). lib3ds 1.3 trusts its input, so every block is checked by
// validateSceneBytes before lib3ds sees it, the byte source never reads or
// seeks outside the block, and the file lib3ds makes is checked by
// sceneIsSafeToPlay before anything evaluates or draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <lib3ds/io.h>
#include <lib3ds/types.h>

// The byte source lib3ds reads a scene through.
struct MemoryIo {
  std::int32_t position = 0;  // read position, from 0 to size
  std::int32_t size = 0;      // the block's length in bytes
  const std::uint8_t* data = nullptr;
  bool failed = false;  // set by a read or seek that went outside the block
};

// The lib3ds callbacks, in the order lib3ds_io_new takes them. Seeks to a place
// outside [0, size] and unknown origins return 0 and leave the position alone;
// the three known origins return 1 otherwise. A read copies what the block
// still holds, fills the rest of the buffer with zeros and returns the count it
// copied. Zeros read as chunk id 0, which ends every chunk loop of lib3ds.
// The error callback reports whether any read or seek went outside the block.
Lib3dsBool memoryError(void* self);
long memorySeek(void* self, long offset, Lib3dsIoSeek origin);
long memoryTell(void* self);
std::size_t memoryRead(void* self, void* buffer, std::size_t count);

// A new lib3ds file read from the block, or null when the block fails
// validateSceneBytes, lib3ds cannot read it, or the file fails
// sceneIsSafeToPlay. Nothing in the file points into the block. The caller
// owns the file (lib3ds_file_free). When our checks refuse the scene and `why`
// is given, it receives the reason, a phrase for the console line; a failure
// of lib3ds itself leaves it empty.
Lib3dsFile* readSceneFromMemory(const std::uint8_t* bytes, std::uint32_t size,
                                std::string* why = nullptr);

// True when lib3ds 1.3 can read the block safely: the root chunk is a 3DS
// chunk, every chunk lies inside its parent, every array, string and track key
// fits its chunk, face indices are below their mesh's point count, material
// group indices below their face count, no node is its own ancestor through
// the parent ids lib3ds links nodes by, and parent links nest at most
// kMaxNodeDepth deep. On refusal `why`, when given, says why.
bool validateSceneBytes(const std::uint8_t* bytes, std::size_t size, std::string* why = nullptr);

// True when the file lib3ds read can be played: evaluating its animation at
// every frame the demo shows (see lastFrameShown) never makes lib3ds follow a
// missing key, and every mesh an object node shows passes meshIsSafe. On
// refusal `why`, when given, names the node or mesh.
bool sceneIsSafeToPlay(Lib3dsFile* file, std::string* why = nullptr);

// True when the mesh can have its normals computed by lib3ds and be drawn:
// its arrays are present, face indices lie below the point count and, when it
// has texture coordinates, below their count too, and no vertex collects more
// than kMaxSmoothedNormals distinct smoothed normals.
bool meshIsSafe(const Lib3dsMesh* mesh, std::string* why = nullptr);

// The keys of one animation track: whether it repeats, how many keys, and
// the frames of the first and last (lib3ds keeps keys sorted by frame).
struct TrackSpan {
  bool repeats = false;
  int keys = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// The tracks lib3ds_node_eval interpolates for the node's type (position,
// rotation, scale, colour, field of view, roll, hot spot, fall-off), in its
// order. Hide and morph tracks are left out: they never wrap.
std::vector<TrackSpan> evaluatedTrackSpans(const Lib3dsNode* node);

// True when lib3ds, evaluating a repeating track whose keys run from `first`
// to `last` at some whole frame from 0 to `lastFrame`, would wrap the frame
// to a time that no interval between keys holds, and follow a missing key.
bool wrappedTimeMisses(std::int32_t first, std::int32_t last, std::int64_t lastFrame);

// The frames the demo evaluates a scene at are the whole numbers from 0 to
// this: the animation clock counts up to the scene's frame count, but not
// past 2^24, where a float stops counting by one.
std::int64_t lastFrameShown(std::int32_t frameCount);

// lib3ds's vertex normal calculation keeps the distinct normals around a
// vertex in a fixed array of this many entries.
constexpr int kMaxSmoothedNormals = 128;

// Parent links nest at most this deep: lib3ds and the drawing walk the node
// tree recursively.
constexpr int kMaxNodeDepth = 256;

// Object nodes of this name stand for a group and show no mesh.
constexpr char kDummyNodeName[] = "$$$DUMMY";
