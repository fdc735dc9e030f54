// Checks a 3DS block before lib3ds 1.3 reads it.
//
// A 3DS file is a tree of chunks: a 16-bit id, a 32-bit size that counts the
// 6-byte header, then the payload. Some chunks hold data followed by child
// chunks (a named object holds its name, then the mesh chunk). lib3ds walks
// the children of every chunk it knows by adding each child's size to an
// offset and trusts every count it reads, so this walk mirrors the parts of
// lib3ds that index, allocate or loop by file data and refuses the block when
// any of them is out of range. It is stricter than lib3ds in places (it checks
// a chunk's layout wherever the chunk appears), never looser. lib3ds ends its
// walk over a chunk's children at a child whose id is 0 and reads nothing after
// it, so every walk here ends there too: what lib3ds never reads cannot make a
// scene safe, and the state it is left in (a node without its header, a mesh
// without a later point array) is the state checked. What can only go
// wrong after reading (evaluating the animation, computing normals, drawing)
// is checked on the file lib3ds makes (scene_safety.cpp).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lib3ds/chunk.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "scene/scene_io.h"

namespace {

// Deeper trees than any scene lib3ds writes (at most 7 levels) are refused, so
// the walk's own recursion stays small.
constexpr int kMaxChunkDepth = 16;
// lib3ds links nodes and inserts keys by walking lists from the start, which
// is quadratic; these bounds keep a forged file from stalling the load.
constexpr std::size_t kMaxNodes = 8192;
constexpr std::uint64_t kMaxKeysPerNode = 8192;
// lib3ds's gradient reader keeps at most three colours of each kind.
constexpr int kMaxGradientColours = 3;

constexpr std::uint16_t kNoParent = LIB3DS_NO_PARENT;

// lib3ds's chunk loops stop at a child of this id.
constexpr std::uint16_t kEndOfChildren = 0;

const char kDamaged[] = "plik 3DS jest uszkodzony";

enum class TrackKind { none, boolean, lin1, lin3, quat, morph };

TrackKind trackKind(std::uint16_t id) {
  switch (id) {
    case LIB3DS_POS_TRACK_TAG:
    case LIB3DS_SCL_TRACK_TAG:
    case LIB3DS_COL_TRACK_TAG:
      return TrackKind::lin3;
    case LIB3DS_ROT_TRACK_TAG:
      return TrackKind::quat;
    case LIB3DS_FOV_TRACK_TAG:
    case LIB3DS_ROLL_TRACK_TAG:
    case LIB3DS_HOT_TRACK_TAG:
    case LIB3DS_FALL_TRACK_TAG:
      return TrackKind::lin1;
    case LIB3DS_HIDE_TRACK_TAG:
      return TrackKind::boolean;
    case LIB3DS_MORPH_TRACK_TAG:
      return TrackKind::morph;
    default:
      return TrackKind::none;
  }
}

bool isNodeTag(std::uint16_t id) {
  return id >= LIB3DS_AMBIENT_NODE_TAG && id <= LIB3DS_SPOTLIGHT_NODE_TAG;
}

// Material map chunks: lib3ds reads their children (name, tiling, ...).
bool isMaterialMap(std::uint16_t id) {
  switch (id) {
    case LIB3DS_MAT_TEXMAP:
    case LIB3DS_MAT_TEXMASK:
    case LIB3DS_MAT_TEX2MAP:
    case LIB3DS_MAT_TEX2MASK:
    case LIB3DS_MAT_OPACMAP:
    case LIB3DS_MAT_OPACMASK:
    case LIB3DS_MAT_BUMPMAP:
    case LIB3DS_MAT_BUMPMASK:
    case LIB3DS_MAT_SPECMAP:
    case LIB3DS_MAT_SPECMASK:
    case LIB3DS_MAT_SHINMAP:
    case LIB3DS_MAT_SHINMASK:
    case LIB3DS_MAT_SELFIMAP:
    case LIB3DS_MAT_SELFIMASK:
    case LIB3DS_MAT_REFLMAP:
    case LIB3DS_MAT_REFLMASK:
      return true;
    default:
      return false;
  }
}

// Chunks whose children lib3ds reads, with the bytes of data before the
// first child; -1 for chunks read as plain data.
int childrenOffset(std::uint16_t id) {
  switch (id) {
    case LIB3DS_M3DMAGIC:
    case LIB3DS_MLIBMAGIC:
    case LIB3DS_CMAGIC:
    case LIB3DS_MDATA:
    case LIB3DS_KFDATA:
    case LIB3DS_AMBIENT_LIGHT:
    case LIB3DS_SOLID_BGND:
    case LIB3DS_DEFAULT_VIEW:
    case LIB3DS_MAT_ENTRY:
    case LIB3DS_MAT_AMBIENT:
    case LIB3DS_MAT_DIFFUSE:
    case LIB3DS_MAT_SPECULAR:
    case LIB3DS_MAT_SHININESS:
    case LIB3DS_MAT_SHIN2PCT:
    case LIB3DS_MAT_TRANSPARENCY:
    case LIB3DS_MAT_XPFALL:
    case LIB3DS_MAT_SELF_ILPCT:
    case LIB3DS_MAT_REFBLUR:
      return 0;
    case LIB3DS_V_GRADIENT:
      return 4;  // the mid-point position
    case LIB3DS_N_DIRECT_LIGHT:
      return 12;  // the position
    case LIB3DS_VIEWPORT_LAYOUT:
      return 14;  // style, active view, swap settings
    case LIB3DS_FOG:
    case LIB3DS_LAYER_FOG:
    case LIB3DS_DISTANCE_CUE:
      return 16;  // planes and densities
    case LIB3DS_DL_SPOTLIGHT:
      return 20;  // target, hot spot, fall-off
    case LIB3DS_N_CAMERA:
      return 32;  // position, target, roll, lens
    default:
      if (isMaterialMap(id) || isNodeTag(id)) return 0;
      return -1;
  }
}

struct Chunk {
  std::uint16_t id;
  std::size_t begin;  // first payload byte
  std::size_t end;    // one past the last byte
};

struct NodeRecord {
  std::uint16_t id;
  std::uint16_t parent;
};

class Validator {
 public:
  Validator(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

  bool run() {
    Chunk root;
    if (!chunkAt(0, size, &root)) return false;
    switch (root.id) {
      case LIB3DS_M3DMAGIC:
      case LIB3DS_MLIBMAGIC:
      case LIB3DS_CMAGIC:
      case LIB3DS_MDATA:
        break;
      default:
        return false;  // lib3ds refuses any other root
    }
    return checkChunk(root, 0) && checkNodeLinks();
  }

  const char* refusal = kDamaged;

 private:
  std::uint16_t word(std::size_t at) const {
    return std::uint16_t(data[at] | data[at + 1] << 8);
  }
  std::uint32_t dword(std::size_t at) const {
    return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
           std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
  }

  // The chunk whose header starts at `at`, when header and payload lie inside
  // [at, limit).
  bool chunkAt(std::size_t at, std::size_t limit, Chunk* chunk) const {
    if (limit - at < 6) return false;
    std::uint32_t chunkSize = dword(at + 2);
    if (chunkSize < 6 || chunkSize > limit - at) return false;
    chunk->id = word(at);
    chunk->begin = at + 6;
    chunk->end = at + chunkSize;
    return true;
  }

  // A zero-terminated string that lib3ds reads into a buffer of `capacity`
  // bytes, starting at `at` and ending before `end`; *next is the byte after
  // the terminator.
  bool stringFits(std::size_t at, std::size_t end, std::size_t capacity, std::size_t* next) const {
    for (std::size_t i = 0; i < capacity && at + i < end; ++i) {
      if (data[at + i] == 0) {
        *next = at + i + 1;
        return true;
      }
    }
    return false;
  }

  // Walks the children of [begin, end) as generic chunks.
  bool checkChildren(std::size_t begin, std::size_t end, int depth) {
    for (std::size_t at = begin; at < end;) {
      Chunk child;
      if (!chunkAt(at, end, &child)) return false;
      if (child.id == kEndOfChildren) break;
      if (!checkChunk(child, depth + 1)) return false;
      at = child.end;
    }
    return true;
  }

  bool checkChunk(const Chunk& c, int depth) {
    if (depth > kMaxChunkDepth) return false;
    std::size_t payload = c.end - c.begin;
    std::size_t next = 0;
    switch (c.id) {
      case LIB3DS_MDATA:
        return checkChildren(c.begin, c.end, depth);
      case LIB3DS_KFDATA:
        return checkKeyframer(c, depth);
      case LIB3DS_NAMED_OBJECT:
        if (!stringFits(c.begin, c.end, 64, &next)) return false;
        return checkChildren(next, c.end, depth);
      case LIB3DS_N_TRI_OBJECT:
        return checkMesh(c, depth);
      case LIB3DS_MAT_NAME:
      case LIB3DS_MAT_MAPNAME:
      case LIB3DS_BIT_MAP:
      case LIB3DS_DL_SPOT_PROJECTOR:
      case LIB3DS_INSTANCE_NAME:
        return stringFits(c.begin, c.end, 64, &next);
      case LIB3DS_NODE_HDR:
        return stringFits(c.begin, c.end, 64, &next) && c.end - next >= 6;
      case LIB3DS_KFHDR:
        return payload >= 2 && stringFits(c.begin + 2, c.end, 13, &next) && c.end - next >= 4;
      case LIB3DS_V_GRADIENT:
        return payload >= 4 && checkGradient(c, depth);
      default:
        break;
    }
    if (trackKind(c.id) != TrackKind::none) {
      std::uint64_t keys = 0;
      return checkTrack(c, &keys);
    }
    int offset = childrenOffset(c.id);
    if (offset < 0) return true;
    if (payload < std::size_t(offset)) return false;
    return checkChildren(c.begin + std::size_t(offset), c.end, depth);
  }

  bool checkGradient(const Chunk& c, int depth) {
    int gamma = 0;
    int linear = 0;
    for (std::size_t at = c.begin + 4; at < c.end;) {
      Chunk child;
      if (!chunkAt(at, c.end, &child)) return false;
      if (child.id == kEndOfChildren) break;
      if (!checkChunk(child, depth + 1)) return false;
      if (child.id == LIB3DS_COLOR_F && ++gamma > kMaxGradientColours) return false;
      if (child.id == LIB3DS_LIN_COLOR_F && ++linear > kMaxGradientColours) return false;
      at = child.end;
    }
    return true;
  }

  // Point, texel and face counts are 16-bit; the arrays must fit their chunks.
  // lib3ds keeps the last array of each kind, so the final state is checked:
  // it computes each face's normal from its points as it finishes the mesh.
  bool checkMesh(const Chunk& c, int depth) {
    std::uint32_t points = 0;
    std::size_t faceData = 0;
    std::uint32_t faces = 0;
    for (std::size_t at = c.begin; at < c.end;) {
      Chunk child;
      if (!chunkAt(at, c.end, &child)) return false;
      if (child.id == kEndOfChildren) break;
      std::size_t payload = child.end - child.begin;
      std::uint32_t count = payload >= 2 ? word(child.begin) : 0;
      switch (child.id) {
        case LIB3DS_POINT_ARRAY:
          if (payload < 2 || payload - 2 < std::uint64_t(count) * 12) return false;
          points = count;
          break;
        case LIB3DS_POINT_FLAG_ARRAY:
          if (payload < 2 || payload - 2 < std::uint64_t(count) * 2) return false;
          break;
        case LIB3DS_TEX_VERTS:
          if (payload < 2 || payload - 2 < std::uint64_t(count) * 8) return false;
          break;
        case LIB3DS_MESH_MATRIX:
          if (payload < 48) return false;
          break;
        case LIB3DS_FACE_ARRAY:
          if (!checkFaceArray(child, depth + 1)) return false;
          faces = count;
          faceData = child.begin + 2;
          break;
        default:
          if (!checkChunk(child, depth + 1)) return false;
          break;
      }
      at = child.end;
    }
    for (std::uint32_t f = 0; f < faces; ++f) {
      for (int corner = 0; corner < 3; ++corner) {
        if (word(faceData + 8 * std::size_t(f) + 2 * std::size_t(corner)) >= points) return false;
      }
    }
    return true;
  }

  bool checkFaceArray(const Chunk& c, int depth) {
    if (depth > kMaxChunkDepth) return false;
    std::size_t payload = c.end - c.begin;
    if (payload < 2) return false;
    std::uint32_t faces = word(c.begin);
    if (payload - 2 < std::uint64_t(faces) * 8) return false;
    if (faces == 0) return true;  // lib3ds reads no children then
    for (std::size_t at = c.begin + 2 + std::size_t(faces) * 8; at < c.end;) {
      Chunk child;
      if (!chunkAt(at, c.end, &child)) return false;
      if (child.id == kEndOfChildren) break;
      std::size_t childPayload = child.end - child.begin;
      std::size_t next = 0;
      switch (child.id) {
        case LIB3DS_SMOOTH_GROUP:
          if (childPayload < std::uint64_t(faces) * 4) return false;
          break;
        case LIB3DS_MSH_MAT_GROUP: {
          if (!stringFits(child.begin, child.end, 64, &next)) return false;
          if (child.end - next < 2) return false;
          std::uint32_t count = word(next);
          if (child.end - next - 2 < std::uint64_t(count) * 2) return false;
          for (std::uint32_t i = 0; i < count; ++i) {
            if (word(next + 2 + 2 * std::size_t(i)) >= faces) return false;
          }
          break;
        }
        case LIB3DS_MSH_BOXMAP:
          next = child.begin;
          for (int side = 0; side < 6; ++side) {
            if (!stringFits(next, child.end, 64, &next)) return false;
          }
          break;
        default:
          if (!checkChunk(child, depth + 1)) return false;
          break;
      }
      at = child.end;
    }
    return true;
  }

  // Track header: flags, two unused dwords, a signed key count; each key is a
  // frame, a flag word, one float per flag among the low five, then its value.
  bool checkTrack(const Chunk& c, std::uint64_t* keyTotal) {
    TrackKind kind = trackKind(c.id);
    if (c.end - c.begin < 14) return false;
    std::int32_t count = std::int32_t(dword(c.begin + 10));
    if (count <= 0) return true;
    *keyTotal += std::uint64_t(count);
    if (*keyTotal > kMaxKeysPerNode) return false;
    std::size_t at = c.begin + 14;
    for (std::int32_t k = 0; k < count; ++k) {
      if (c.end - at < 6) return false;
      std::uint16_t flags = word(at + 4);
      at += 6;
      std::size_t extra = 0;
      for (int bit = 0; bit < 5; ++bit) extra += (flags >> bit & 1) * 4;
      switch (kind) {
        case TrackKind::lin1:
          extra += 4;
          break;
        case TrackKind::lin3:
          extra += 12;
          break;
        case TrackKind::quat:
          extra += 16;
          break;
        default:
          break;
      }
      if (c.end - at < extra) return false;
      at += extra;
      if (kind == TrackKind::morph && !stringFits(at, c.end, 11, &at)) return false;
    }
    return true;
  }

  // Nodes are numbered in their KFDATA chunk's order unless a NODE_ID chunk
  // says otherwise; each needs one header, which names the parent. A node
  // whose header lib3ds never reads (none, or one after a chunk of id 0) keeps
  // the parent id 0 of its zeroed start, so node 0 would name itself.
  bool checkKeyframer(const Chunk& c, int depth) {
    std::uint32_t number = 0;
    for (std::size_t at = c.begin; at < c.end;) {
      Chunk child;
      if (!chunkAt(at, c.end, &child)) return false;
      if (child.id == kEndOfChildren) break;
      if (isNodeTag(child.id)) {
        NodeRecord node{std::uint16_t(number++), kNoParent};
        if (!checkNode(child, depth + 1, &node)) return false;
        if (nodes.size() >= kMaxNodes) return false;
        nodes.push_back(node);
      } else if (!checkChunk(child, depth + 1)) {
        return false;
      }
      at = child.end;
    }
    return true;
  }

  bool checkNode(const Chunk& c, int depth, NodeRecord* node) {
    int headers = 0;
    int morphTracks = 0;
    std::uint64_t keys = 0;
    for (std::size_t at = c.begin; at < c.end;) {
      Chunk child;
      if (!chunkAt(at, c.end, &child)) return false;
      if (child.id == kEndOfChildren) break;
      std::size_t next = 0;
      if (child.id == LIB3DS_NODE_ID) {
        if (child.end - child.begin < 2) return false;
        node->id = word(child.begin);
      } else if (child.id == LIB3DS_NODE_HDR) {
        if (!stringFits(child.begin, child.end, 64, &next) || child.end - next < 6) return false;
        node->parent = word(next + 4);
        ++headers;
      } else if (trackKind(child.id) != TrackKind::none) {
        // lib3ds adds a second track of a kind to the first. It inserts the
        // keys of most kinds in frame order, where frames may repeat (the
        // animation check allows for that), but appends morph keys through a
        // pointer that is unset for a second morph track.
        if (child.id == LIB3DS_MORPH_TRACK_TAG && morphTracks++ > 0) return false;
        if (!checkTrack(child, &keys)) return false;
      } else if (!checkChunk(child, depth + 1)) {
        return false;
      }
      at = child.end;
    }
    return headers == 1;
  }

  // lib3ds hangs each node under the first node, in tree order, whose id is
  // the node's parent id, or at the top when there is none yet; whenever a
  // node arrives, it moves the top-level nodes that name its id as parent
  // under it. That ends with every node in place unless some node is its own
  // ancestor through parent ids (a node with id a names b, a node with id b
  // names c, ..., back to a): then lib3ds can move a node to the top and meet
  // it again forever. Ids may repeat. The parent-id chains are followed from
  // their roots down; an id that is never reached lies on a cycle.
  bool checkNodeLinks() {
    constexpr std::size_t kIds = 65536;
    std::vector<std::uint8_t> present(kIds, 0);
    for (const NodeRecord& node : nodes) present[node.id] = 1;
    // For each id, how many of its nodes name a present parent id, and the
    // nodes by parent id.
    std::vector<std::uint32_t> waiting(kIds, 0);
    std::vector<std::uint32_t> firstChild(kIds + 1, 0);
    for (const NodeRecord& node : nodes) {
      if (node.parent == kNoParent || !present[node.parent]) continue;
      ++waiting[node.id];
      ++firstChild[node.parent + 1];
    }
    for (std::size_t id = 0; id < kIds; ++id) firstChild[id + 1] += firstChild[id];
    std::vector<std::uint16_t> children(firstChild[kIds]);
    std::vector<std::uint32_t> fill(firstChild.begin(), firstChild.end() - 1);
    for (const NodeRecord& node : nodes) {
      if (node.parent == kNoParent || !present[node.parent]) continue;
      children[fill[node.parent]++] = node.id;
    }

    std::vector<int> depth(kIds, 0);
    std::vector<std::uint16_t> ready;
    std::size_t idsPresent = 0;
    for (std::size_t id = 0; id < kIds; ++id) {
      if (!present[id]) continue;
      ++idsPresent;
      if (waiting[id] == 0) ready.push_back(std::uint16_t(id));
    }
    std::size_t reached = 0;
    while (!ready.empty()) {
      std::uint16_t id = ready.back();
      ready.pop_back();
      ++reached;
      for (std::uint32_t i = firstChild[id]; i < firstChild[id + 1]; ++i) {
        std::uint16_t child = children[i];
        depth[child] = std::max(depth[child], depth[id] + 1);
        if (depth[child] > kMaxNodeDepth) {
          refusal = "wezly sa zagniezdzone zbyt gleboko";
          return false;
        }
        if (--waiting[child] == 0) ready.push_back(child);
      }
    }
    if (reached != idsPresent) {
      refusal = "wezel jest swoim wlasnym przodkiem";
      return false;
    }
    return true;
  }

  const std::uint8_t* data;
  std::size_t size;
  std::vector<NodeRecord> nodes;
};

}  // namespace

bool validateSceneBytes(const std::uint8_t* bytes, std::size_t size, std::string* why) {
  if (!bytes || size > 0x7fffffffu) {
    if (why) *why = kDamaged;
    return false;
  }
  Validator validator(bytes, size);
  if (validator.run()) return true;
  if (why) *why = validator.refusal;
  return false;
}
