// Scene input: reading a 3DS scene from a block of memory through lib3ds.
//
// Private to the scene module (the scene, its tests and its fuzz target use
// it). lib3ds 1.3 trusts its input, so every block is checked by
// validateSceneBytes before lib3ds sees it, and the byte source never reads or
// seeks outside the block.
#pragma once

#include <cstddef>
#include <cstdint>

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
// validateSceneBytes or lib3ds cannot read it. Nothing in the file points into
// the block. The caller owns the file (lib3ds_file_free).
Lib3dsFile* readSceneFromMemory(const std::uint8_t* bytes, std::uint32_t size);

// True when lib3ds 1.3 can read the block safely: the root chunk is a 3DS
// chunk, every chunk lies inside its parent, every array, string and track key
// fits its chunk, face indices are below their mesh's point count, material
// group indices below their face count, texel counts are 0 or the point count,
// no vertex is used by more than kMaxFacesPerVertex face corners, and the
// keyframer's node ids and parent links cannot form a cycle.
bool validateSceneBytes(const std::uint8_t* bytes, std::size_t size);

// The same mesh checks, on a mesh already in memory (before its normals are
// computed and its display list is compiled).
bool meshIsSafe(const Lib3dsMesh* mesh);

// lib3ds's vertex normal calculation keeps the faces around a vertex in a
// fixed array of this many entries.
constexpr int kMaxFacesPerVertex = 128;
