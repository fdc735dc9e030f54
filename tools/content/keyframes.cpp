/*
 * Turns motion given as functions of the frame into lib3ds tracks for a looping animation.
 * planKeys first settles which frames get a key and how the curve is shaped at breaks; the linear
 * fills then sample their function at those frames, while rotations lay their own even grid. Keys
 * also cover a margin either side of the loop, where sampling wraps through loopFrame, so the
 * curve meets the seam with the neighbours a repeating motion would give it.
 */
#include "keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <lib3ds/tcb.h>
#include <lib3ds/tracks.h>

namespace {

// The tension that keeps a piece's speed where its key meets a break: lib3ds
// scales a key's tangent by twice its spacing on one side over the sum of
// both, which across a gap of `gap` frames after `spacing` frames on the
// piece's side is (spacing - gap) / (2 spacing) away from a tension of 0.
float tensionFor(int spacing, int gap) {
  if (spacing <= 0) return 0.0f;
  // Spacing 4 and gap 1 give 3/8: the tangent, stretched by 8/5, is cut to 5/8 of that, exactly 1.
  return float(spacing - gap) / float(2 * spacing);
}

void setTcb(Lib3dsTcb& tcb, const PlannedKey& key) {
  std::memset(&tcb, 0, sizeof tcb);
  tcb.frame = key.frame;
  if (key.shaped) {
    tcb.flags = LIB3DS_USE_TENSION | LIB3DS_USE_BIAS;
    tcb.tens = key.tension;
    tcb.bias = key.bias;
  }
}

}  // namespace

float loopFrame(float frame, int loopFrames) {
  // fmod keeps the sign of its first argument: frame -3 of a 100-frame loop gives -3, which
  // becomes 97.
  float f = std::fmod(frame, float(loopFrames));
  return f < 0.0f ? f + float(loopFrames) : f;
}

bool planKeys(const TrackPlan& plan, std::vector<PlannedKey>* keys, std::string* error) {
  const int lo = -plan.margin, hi = plan.loopFrames + plan.margin;
  // Every break and extra frame of the loop and of the loops either side.
  std::vector<Break> breaks;
  std::vector<int> extras;
  for (int shift = -plan.loopFrames; shift <= plan.loopFrames; shift += plan.loopFrames) {
    // Breaks up to two frames outside the margin count too, since they still keep grid keys away.
    for (const Break& b : plan.breaks)
      if (b.to + shift - 2 <= hi && b.from + shift + 2 >= lo) breaks.push_back({b.from + shift, b.to + shift});
    for (int f : plan.extraFrames)
      if (f + shift >= lo && f + shift <= hi) extras.push_back(f + shift);
  }
  // Once sorted, comparing neighbours is enough to find a clash. Breaks that share a frame, such
  // as 9-10 and 10-11, are refused too: one key cannot both end a piece and start the next.
  std::sort(breaks.begin(), breaks.end(), [](const Break& a, const Break& b) { return a.from < b.from; });
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i)
    if (breaks[i].to >= breaks[i + 1].from) {
      if (error)
        *error = "breaks " + std::to_string(breaks[i].from) + "-" + std::to_string(breaks[i].to) + " and " +
                 std::to_string(breaks[i + 1].from) + "-" + std::to_string(breaks[i + 1].to) + " overlap";
      return false;
    }

  // Frame -> which end of a break it is (+1 from, -1 to) and the gap.
  std::map<int, std::pair<int, int>> ends;
  for (const Break& b : breaks) {
    ends[b.from] = {+1, b.to - b.from};
    ends[b.to] = {-1, b.to - b.from};
  }
  // A break 99-100 bars grid frames 98 to 101, so that no grid key crowds its ends.
  auto nearBreak = [&](int f) {
    for (const Break& b : breaks)
      if (f > b.from - 2 && f < b.to + 2) return true;
    return false;
  };
  auto insideBreak = [&](int f) {
    for (const Break& b : breaks)
      if (f > b.from && f < b.to) return true;
    return false;
  };
  std::vector<int> frames;
  for (const Break& b : breaks) {
    if (b.from >= lo && b.from <= hi) frames.push_back(b.from);
    if (b.to >= lo && b.to <= hi) frames.push_back(b.to);
  }
  // Unlike grid frames, extra frames may sit right beside a break; only those in the gap or on an
  // end, already keyed, are dropped.
  for (int f : extras)
    if (!insideBreak(f) && !ends.count(f)) frames.push_back(f);
  // The grid, starting on the margin's first step.
  const int first = -((plan.margin + plan.step - 1) / plan.step) * plan.step;
  // Margin 10 and step 4 start the grid at -12; it also runs past the far margin, as the step need
  // not divide the range.
  for (int f = first; f <= hi + plan.step; f += plan.step)
    if (!nearBreak(f)) frames.push_back(f);
  std::sort(frames.begin(), frames.end());
  // An extra frame can fall on the grid, and a repeat would make a spacing of 0 below.
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());

  keys->clear();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    PlannedKey key{frames[i]};
    auto end = ends.find(frames[i]);
    if (end != ends.end()) {
      const int gap = end->second.second;
      key.shaped = true;
      // The key before a gap takes its slope from the piece behind it, the key after from the
      // piece ahead, so the jump bends neither.
      if (end->second.first > 0) {
        key.bias = 1.0f;
        key.tension = i > 0 ? tensionFor(frames[i] - frames[i - 1], gap) : 0.0f;
      } else {
        key.bias = -1.0f;
        key.tension = i + 1 < frames.size() ? tensionFor(frames[i + 1] - frames[i], gap) : 0.0f;
      }
    }
    keys->push_back(key);
  }
  return true;
}

void fillLin3(Lib3dsLin3Track& track, const std::vector<PlannedKey>& keys, int loopFrames,
              const std::function<Vec3(float)>& value) {
  const Vec3 first = value(0.0f);
  bool moves = false;
  // A value within 1e-6 of frame 0's at every planned frame gets a single key.
  for (const PlannedKey& k : keys) moves = moves || length(value(loopFrame(float(k.frame), loopFrames)) - first) > 1e-6f;
  if (!moves) {
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    setTcb(key->tcb, PlannedKey{0});
    key->value[0] = first.x;
    key->value[1] = first.y;
    key->value[2] = first.z;
    lib3ds_lin3_track_insert(&track, key);
    return;
  }
  for (const PlannedKey& k : keys) {
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    setTcb(key->tcb, k);
    const Vec3 v = value(loopFrame(float(k.frame), loopFrames));
    key->value[0] = v.x;
    key->value[1] = v.y;
    key->value[2] = v.z;
    lib3ds_lin3_track_insert(&track, key);
  }
}

void fillLin1(Lib3dsLin1Track& track, const std::vector<PlannedKey>& keys, int loopFrames,
              const std::function<float(float)>& value) {
  const float first = value(0.0f);
  bool moves = false;
  for (const PlannedKey& k : keys) moves = moves || std::fabs(value(loopFrame(float(k.frame), loopFrames)) - first) > 1e-6f;
  if (!moves) {
    Lib3dsLin1Key* key = lib3ds_lin1_key_new();
    setTcb(key->tcb, PlannedKey{0});
    key->value = first;
    lib3ds_lin1_track_insert(&track, key);
    return;
  }
  for (const PlannedKey& k : keys) {
    Lib3dsLin1Key* key = lib3ds_lin1_key_new();
    setTcb(key->tcb, k);
    key->value = value(loopFrame(float(k.frame), loopFrames));
    lib3ds_lin1_track_insert(&track, key);
  }
}

void fillRotation(Lib3dsQuatTrack& track, int loopFrames, int step, int margin,
                  const std::function<Quat(float)>& rotation) {
  const Quat first = rotation(0.0f);
  bool moves = false;
  for (int f = 0; f < loopFrames && !moves; f += step) {
    const Quat q = rotation(float(f));
    // q and -q are the same rotation, so the dot product is compared by size, not sign.
    moves = std::fabs(std::fabs(q.x * first.x + q.y * first.y + q.z * first.z + q.w * first.w) - 1.0f) > 1e-6f;
  }
  std::vector<int> frames;
  if (!moves) {
    frames.push_back(0);
  } else {
    for (int f = -((margin + step - 1) / step) * step; f <= loopFrames + margin + step; f += step) frames.push_back(f);
  }
  // Each key holds the turn since the one before, so frames must ascend; starting from identity
  // gives the first key the full rotation.
  Quat previous{0, 0, 0, 1};
  for (int f : frames) {
    const Quat q = rotation(loopFrame(float(f), loopFrames));
    Vec3 axis;
    float angle;
    toAxisAngle(conjugate(previous) * q, &axis, &angle);
    Lib3dsQuatKey* key = lib3ds_quat_key_new();
    setTcb(key->tcb, PlannedKey{f});
    key->axis[0] = axis.x;
    key->axis[1] = axis.y;
    key->axis[2] = axis.z;
    key->angle = angle;
    lib3ds_quat_track_insert(&track, key);
    previous = q;
  }
}
