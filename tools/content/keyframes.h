// Motions sampled into lib3ds keyframe tracks.
//
// A motion is a function of the frame, repeating over the loop, that is
// smooth except at its breaks. A break (from, to) ends one smooth piece at
// frame `from` and begins the next at `to`: one frame apart for a cut or a
// hit that lands at once, two for a hit with a two-frame attack. The keys
// are: one every `step` frames (none within a frame of a break's keys, so
// only a break puts two keys one frame apart), both keys of every break, and
// any extra frames the motion asks for (the decay of a hit). Each key of a
// break gets a TCB bias toward its own piece (+1 on `from`, -1 on `to`) and
// the tension that keeps that piece's speed at its end: the curve follows
// each piece up to the break and jumps across it without overshooting. The
// keys run from `margin` frames before the loop's start to `margin` after its
// end, so the motion runs on when the clock wraps round.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scene_math.h"

struct Lib3dsLin1Track;
struct Lib3dsLin3Track;
struct Lib3dsQuatTrack;

struct Break {
  int from, to;  // to - from is 1 or 2
};

struct TrackPlan {
  int loopFrames = 0;
  int step = 8;
  int margin = 32;
  // Within the loop (the `to` frame in [0, loopFrames)), repeated every loop.
  std::vector<Break> breaks;
  std::vector<int> extraFrames;
};

struct PlannedKey {
  int frame;
  float tension = 0;
  float bias = 0;
  bool shaped = false;  // tension and bias set: the key of a break
};

// The keys of a plan, in frame order. False with a reason when two breaks
// share a key or overlap.
bool planKeys(const TrackPlan& plan, std::vector<PlannedKey>* keys, std::string* error);

// The track filled with one key per planned key, the value at its frame;
// a motion that never moves gets one key at frame 0.
void fillLin3(Lib3dsLin3Track& track, const std::vector<PlannedKey>& keys, int loopFrames,
              const std::function<Vec3(float)>& value);
void fillLin1(Lib3dsLin1Track& track, const std::vector<PlannedKey>& keys, int loopFrames,
              const std::function<float(float)>& value);
// Rotations have no breaks: a key every `step` frames over the loop and the
// margins. Each key holds the turn from the previous one (lib3ds composes
// them into orientations as it reads the track); a turn between keys must
// stay below half a turn.
void fillRotation(Lib3dsQuatTrack& track, int loopFrames, int step, int margin,
                  const std::function<Quat(float)>& rotation);

// The frame within the loop, [0, loopFrames).
float loopFrame(float frame, int loopFrames);
