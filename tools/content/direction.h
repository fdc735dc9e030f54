// The scene's direction: the camera's shots and every moving object's
// motion, taken from the music's cue list (tools/music/cues.h), so that a
// drum moved in the song moves its hit in the picture.
//
// Frames are the poses the clock shows: the picture of tick n shows the pose
// of frame n - 1, drawn while the samples of tick n - 1 play, so a hit or a
// cut that lands on frame T is seen with the cue at tick T.
//
// - Cuts: at every section start (but the intro's: the outro's shot runs on
//   across the loop's seam into the intro's) and at every crash inside a
//   section. Each shot has its own framing and a pace that follows its
//   section.
// - Hits: kicks punch the cage, the inner ring, the knot and the camera
//   (at half strength in the builds); snares and claps the gold spheres,
//   the outer ring and the orb; the bell's notes, where no drum plays, the
//   cage, the spheres and the orb more gently; every crash springs the
//   cage's panels open, the loud ones send a shockwave ring out through the
//   camera, and the climax's first crash opens the orb around the knot.
//   The loop's first frame carries no hit, so that the clock's wrap runs on
//   across the seam like any other step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cues.h"
#include "keyframes.h"
#include "scene_math.h"

// A node's motion: each track's values and the plan of its keys.
struct NodeMotion {
  std::function<Vec3(float)> position;
  TrackPlan positionPlan;
  std::function<Quat(float)> rotation;
  std::function<Vec3(float)> scaling;
  TrackPlan scalingPlan;
};

struct CameraMotion {
  std::function<Vec3(float)> position;
  TrackPlan positionPlan;
  std::function<Vec3(float)> target;
  std::function<float(float)> roll;
  TrackPlan viewPlan;  // the target's and the roll's keys: the cuts alone
};

// A shot: its first frame, and its name for the cue list.
struct Shot {
  int start;
  std::string name;
};

class Direction {
 public:
  // False, with a reason, when the cue list has no sections to direct.
  bool take(const music::CueList& cues, std::string* error);

  int loopFrames() const { return loop; }
  const std::vector<Shot>& shots() const { return shotList; }

  CameraMotion camera() const;
  NodeMotion still(Vec3 position) const;
  NodeMotion rotor() const;
  NodeMotion knot() const;
  NodeMotion orbHalf(bool upper) const;
  NodeMotion innerRing() const;
  NodeMotion outerRing() const;
  NodeMotion sphere(Vec3 position, int turns, bool first) const;
  NodeMotion cage() const;
  NodeMotion cagePanel(Vec3 centre, int index) const;
  NodeMotion shockwave(Vec3 position) const;

  // The shots and the hits, one line each, for the cue list the build
  // leaves beside the scene.
  std::string describe() const;

 private:
  struct Hit {
    int frame;
    float strength;
  };
  struct ShotPose {
    Vec3 position, target;
    float roll;
  };
  ShotPose shotPose(float frame) const;
  int sectionOf(float frame) const;
  // The turn (radians) a spinning part has made by `frame`: its speed follows
  // the sections' `speeds` (relative), eased across each section start, and
  // it makes exactly `turns` whole turns a loop.
  std::function<float(float)> spin(const std::vector<float>& speeds, int turns) const;
  TrackPlan hitPlan(const std::vector<Hit>& hits, int gap) const;
  // The node's scale: 1, and `amount` more at each hit, times its strength,
  // falling back over `decay` frames.
  void pulse(NodeMotion* m, const std::vector<Hit>& hits, float amount, float decay) const;
  // Both lists in one, b's strengths times `weight`; two hits at one frame
  // become the stronger.
  static std::vector<Hit> merged(const std::vector<Hit>& a, const std::vector<Hit>& b, float weight);

  int loop = 0;
  std::vector<int> sectionStarts;
  std::vector<int> cuts;  // the first frame of each shot but the seam's
  std::vector<Shot> shotList;
  std::vector<Hit> kicks, snares, crashes, chimes, punches, shockwaves;
  Hit opening{-1, 0};
};
