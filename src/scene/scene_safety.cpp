// Checks a scene that lib3ds 1.3 has read before the demo evaluates or draws
// it: the animation tracks the evaluator walks and the meshes that object
// nodes show.
//
// Both checks replay lib3ds's own float arithmetic, so this file is compiled
// without floating-point contraction: a fused multiply-add would round where
// lib3ds does not.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include "scene/scene_io.h"

namespace {

// --- Animation tracks ----------------------------------------------------------
//
// lib3ds evaluates a track with two or more keys (position, rotation, scale,
// colour, field of view, roll, hot spot, fall-off) by finding the key k with
// k.frame <= t < next.frame, comparing in float. Keys are kept sorted, so
// every t in [float(first), float(last)) finds one. For a repeating track, a t
// past the last key is first wrapped:
//
//   nt = float(fmod(t - float(first), last - first)) + float(first)
//
// in single precision, with the span an int subtraction; and the search is
// made again for nt. When nt lands outside [float(first), float(last)), the
// search ends on the last key and lib3ds dereferences its missing successor.
// That happens when the span is 0 (fmod gives NaN) or when rounding carries nt
// up to the last key, which needs frames or spans too large for a float to
// hold exactly. Hide and morph tracks are searched differently and never
// follow a missing key.

template <typename Track>
void addSpan(const Track& track, std::vector<TrackSpan>* spans) {
  TrackSpan span;
  span.repeats = (track.flags & LIB3DS_REPEAT) != 0;
  for (auto* key = track.keyL; key; key = key->next) {
    if (span.keys == 0) span.first = key->tcb.frame;
    span.last = key->tcb.frame;
    ++span.keys;
  }
  spans->push_back(span);
}

// Within one binade, the floats are the multiples of `step` from `low` to
// `high`. Their remainders modulo `period` climb by `step` and fall back each
// time they pass the period; the largest of a climb is its last value. Every
// climb after the first starts below `step`, and the largest value of a climb
// depends only on where it starts, so after a few hundred climbs (step is at
// most 2^8 for time differences below 2^32) no new largest value can appear.
bool someRemainderReaches(double low, double high, double step, double period, double threshold) {
  constexpr int kEnoughClimbs = 2048;
  double value = low;
  for (int climb = 0; climb < kEnoughClimbs && value <= high; ++climb) {
    double remainder = std::fmod(value, period);
    if (remainder >= threshold) return true;
    double top = value + std::floor((period - 1 - remainder) / step) * step;
    if (top >= high) break;
    if (std::fmod(top, period) >= threshold) return true;
    value = top + step;
  }
  return std::fmod(high, period) >= threshold;
}

}  // namespace

bool wrappedTimeMisses(std::int32_t first, std::int32_t last, std::int64_t lastFrame) {
  const float firstAsFloat = float(first);
  const float lastAsFloat = float(last);
  // Earlier frames find their interval, or the first key, without wrapping.
  std::int64_t from = std::max<std::int64_t>(0, std::int64_t(lastAsFloat));
  if (from > lastFrame) return false;

  std::int32_t span = std::int32_t(std::uint32_t(last) - std::uint32_t(first));
  if (span == 0) return true;
  const double period = std::fabs(double(span));

  // Every whole frame gives a whole time difference and remainder, and the
  // wrapped time grows with the remainder: find the smallest remainder that
  // misses, if any does.
  auto misses = [&](double remainder) {
    float wrapped = float(remainder) + firstAsFloat;
    return !(wrapped >= firstAsFloat && wrapped < lastAsFloat);
  };
  if (!misses(period - 1)) return false;
  double hit = 0;  // the largest remainder known not to miss, or -1
  if (misses(0)) {
    hit = -1;
  } else {
    double miss = period - 1;
    while (miss - hit > 1) {
      double middle = std::floor((hit + miss) / 2);
      (misses(middle) ? miss : hit) = middle;
    }
  }
  const double threshold = hit + 1;

  // The time differences t - float(first) for t from `from` to `lastFrame`,
  // rounded to float, are exactly the whole numbers a float holds between the
  // first and the last of them.
  const double low = double(float(float(from) - firstAsFloat));
  const double high = double(float(float(lastFrame) - firstAsFloat));
  constexpr double kExactLimit = 16777216.0;  // 2^24: every whole number below is a float
  for (double value = low; value <= high;) {
    double step = 1;
    double binadeEnd = kExactLimit;
    if (value >= kExactLimit) {
      int exponent = 0;
      std::frexp(value, &exponent);
      binadeEnd = std::ldexp(1.0, exponent);
      step = std::ldexp(1.0, exponent - 24);
    }
    double segmentEnd = std::min(high, binadeEnd - step);
    if (someRemainderReaches(value, segmentEnd, step, period, threshold)) return true;
    value = segmentEnd + step;
  }
  return false;
}

std::vector<TrackSpan> evaluatedTrackSpans(const Lib3dsNode* node) {
  std::vector<TrackSpan> spans;
  const Lib3dsNodeData& d = node->data;
  switch (node->type) {
    case LIB3DS_AMBIENT_NODE:
      addSpan(d.ambient.col_track, &spans);
      break;
    case LIB3DS_OBJECT_NODE:
      addSpan(d.object.pos_track, &spans);
      addSpan(d.object.rot_track, &spans);
      addSpan(d.object.scl_track, &spans);
      break;
    case LIB3DS_CAMERA_NODE:
      addSpan(d.camera.pos_track, &spans);
      addSpan(d.camera.fov_track, &spans);
      addSpan(d.camera.roll_track, &spans);
      break;
    case LIB3DS_TARGET_NODE:
      addSpan(d.target.pos_track, &spans);
      break;
    case LIB3DS_LIGHT_NODE:
      addSpan(d.light.pos_track, &spans);
      addSpan(d.light.col_track, &spans);
      addSpan(d.light.hotspot_track, &spans);
      addSpan(d.light.falloff_track, &spans);
      addSpan(d.light.roll_track, &spans);
      break;
    case LIB3DS_SPOT_NODE:
      addSpan(d.spot.pos_track, &spans);
      break;
    default:
      break;
  }
  return spans;
}

namespace {

bool nodeTracksAreSafe(const Lib3dsNode* node, std::int64_t lastFrame) {
  for (const TrackSpan& span : evaluatedTrackSpans(node)) {
    if (span.repeats && span.keys >= 2 && wrappedTimeMisses(span.first, span.last, lastFrame)) {
      return false;
    }
  }
  return true;
}

const Lib3dsNode* firstUnsafeNode(const Lib3dsNode* node, std::int64_t lastFrame) {
  for (; node; node = node->next) {
    if (!nodeTracksAreSafe(node, lastFrame)) return node;
    if (const Lib3dsNode* inner = firstUnsafeNode(node->childs, lastFrame)) return inner;
  }
  return nullptr;
}

// --- Smoothed vertex normals ---------------------------------------------------
//
// lib3ds_mesh_calculate_normals gives each corner of a face with a smoothing
// group the sum of the normals of the faces around that vertex that share a
// smoothing bit with it, counting each direction once: it walks the vertex's
// faces (last listed first) and keeps the normals it has taken in an array of
// kMaxSmoothedNormals, where a normal whose dot product with a kept one is
// within 1e-5 of 1 counts as kept. The 129th normal it takes is written past
// the array. A corner's walk depends only on its face's smoothing bits, so
// each vertex is walked once per distinct set of bits.

float dot(const Lib3dsVector a, const Lib3dsVector b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool takesTooManyNormals(const Lib3dsMesh* mesh, const std::vector<std::uint32_t>& facesAtVertex,
                         Lib3dsDword smoothing) {
  const float* kept[kMaxSmoothedNormals];
  int count = 0;
  for (std::uint32_t f : facesAtVertex) {
    const Lib3dsFace& face = mesh->faceL[f];
    bool found = false;
    for (int l = 0; l < count && !found; ++l) {
      found = std::fabs(double(dot(kept[l], face.normal)) - 1.0) < 1e-5;
    }
    if (found || !(smoothing & face.smoothing)) continue;
    if (count == kMaxSmoothedNormals) return true;
    kept[count++] = face.normal;
  }
  return false;
}

bool smoothedNormalsFit(const Lib3dsMesh* mesh) {
  // The faces around each vertex in lib3ds's order: it prepends face by face,
  // corner by corner, so the walk sees the last corner first.
  std::vector<std::uint32_t> start(std::size_t(mesh->points) + 1, 0);
  for (std::uint32_t f = 0; f < mesh->faces; ++f) {
    for (int c = 0; c < 3; ++c) ++start[mesh->faceL[f].points[c] + 1];
  }
  for (std::uint32_t v = 0; v < mesh->points; ++v) start[v + 1] += start[v];
  std::vector<std::uint32_t> faces(start.back());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t f = mesh->faces; f-- > 0;) {
    for (int c = 3; c-- > 0;) faces[fill[mesh->faceL[f].points[c]]++] = f;
  }

  std::vector<std::uint32_t> around;
  std::vector<Lib3dsDword> groups;
  for (std::uint32_t v = 0; v < mesh->points; ++v) {
    // Fewer faces than the array holds cannot overflow it.
    if (start[v + 1] - start[v] <= std::uint32_t(kMaxSmoothedNormals)) continue;
    around.assign(faces.begin() + start[v], faces.begin() + start[v + 1]);
    groups.clear();
    for (std::uint32_t f : around) {
      if (mesh->faceL[f].smoothing) groups.push_back(mesh->faceL[f].smoothing);
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (Lib3dsDword group : groups) {
      if (takesTooManyNormals(mesh, around, group)) return false;
    }
  }
  return true;
}

void setReason(std::string* why, const char* format, const char* name) {
  if (!why) return;
  char line[160];
  std::snprintf(line, sizeof line, format, name);
  *why = line;
}

}  // namespace

std::int64_t lastFrameShown(std::int32_t frameCount) {
  // The clock counts 1, 2, ... while the count stays at or below
  // float(frameCount), and stops counting at 2^24, where adding 1 to a float
  // no longer changes it.
  float limit = float(frameCount);
  if (!(limit >= 1.0f)) return 1;
  return std::min<std::int64_t>(std::int64_t(limit), std::int64_t(1) << 24);
}

bool meshIsSafe(const Lib3dsMesh* mesh, std::string* why) {
  // Face indices are 16-bit, so no mesh lib3ds reads has more points.
  if (mesh->points > 65535 || (mesh->points && !mesh->pointL) || (mesh->faces && !mesh->faceL) ||
      (mesh->texels && !mesh->texelL)) {
    setReason(why, "siatka %s jest niekompletna", mesh->name);
    return false;
  }
  for (std::uint32_t f = 0; f < mesh->faces; ++f) {
    for (int corner = 0; corner < 3; ++corner) {
      std::uint32_t index = mesh->faceL[f].points[corner];
      if (index >= mesh->points) {
        setReason(why, "siatka %s wskazuje punkt, ktorego nie ma", mesh->name);
        return false;
      }
      // Drawing takes one texture coordinate per point a face uses.
      if (mesh->texels && index >= mesh->texels) {
        setReason(why, "siatka %s ma mniej wspolrzednych tekstury niz punktow", mesh->name);
        return false;
      }
    }
  }
  if (!smoothedNormalsFit(mesh)) {
    setReason(why, "siatka %s ma wierzcholek z ponad 128 roznymi wygladzanymi normalnymi",
              mesh->name);
    return false;
  }
  return true;
}

bool sceneIsSafeToPlay(Lib3dsFile* file, std::string* why) {
  const Lib3dsNode* node = firstUnsafeNode(file->nodes, lastFrameShown(file->frames));
  if (node) {
    setReason(why, "animacja wezla %s przeskakuje poza swoje klucze", node->name);
    return false;
  }
  // Every mesh an object node shows gets its normals computed and is drawn.
  std::vector<const Lib3dsMesh*> checked;
  std::vector<const Lib3dsNode*> pending;
  for (const Lib3dsNode* n = file->nodes; n; n = n->next) pending.push_back(n);
  while (!pending.empty()) {
    const Lib3dsNode* n = pending.back();
    pending.pop_back();
    for (const Lib3dsNode* child = n->childs; child; child = child->next) pending.push_back(child);
    if (n->type != LIB3DS_OBJECT_NODE || std::strcmp(n->name, kDummyNodeName) == 0) continue;
    const Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, n->name);
    if (!mesh || std::find(checked.begin(), checked.end(), mesh) != checked.end()) continue;
    if (!meshIsSafe(mesh, why)) return false;
    checked.push_back(mesh);
  }
  return true;
}
