// Motions sampled into lib3ds tracks (tools/content/keyframes.h): where the
// keys go, how the keys of a break are bent, and that lib3ds's spline then
// follows each piece of a motion up to its break and jumps across it.
#include "keyframes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <lib3ds/tcb.h>
#include <lib3ds/tracks.h>

namespace {

constexpr int kLoop = 480;

TrackPlan plan(std::vector<Break> breaks, std::vector<int> extras = {}) {
  TrackPlan p;
  p.loopFrames = kLoop;
  p.step = 8;
  p.margin = 32;
  p.breaks = breaks;
  p.extraFrames = extras;
  return p;
}

const PlannedKey* keyAt(const std::vector<PlannedKey>& keys, int frame) {
  for (const PlannedKey& k : keys)
    if (k.frame == frame) return &k;
  return nullptr;
}

TEST(PlanKeys, BreaksGetBentKeysAndNothingElseLiesOneFrameApart) {
  std::vector<PlannedKey> keys;
  std::string error;
  // A cut into frame 100, a two-frame attack into 203, a hit into 0 (its
  // first key lies before the loop, at -1, and a loop later at 479).
  ASSERT_TRUE(planKeys(plan({{99, 100}, {201, 203}, {-1, 0}}), &keys, &error)) << error;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    EXPECT_LT(keys[i].frame, keys[i + 1].frame);
    if (keys[i + 1].frame - keys[i].frame == 1) {
      const int to = keys[i + 1].frame;
      EXPECT_TRUE(to == 100 || to == 0 || to == kLoop) << "keys at " << to - 1 << " and " << to;
    }
  }
  EXPECT_LE(keys.front().frame, -32);
  EXPECT_GE(keys.back().frame, kLoop + 32);
  // The cut: bias toward each side, tension keeping each side's pace.
  const PlannedKey* from = keyAt(keys, 99);
  const PlannedKey* to = keyAt(keys, 100);
  ASSERT_TRUE(from && to);
  EXPECT_TRUE(from->shaped && to->shaped);
  EXPECT_EQ(from->bias, 1.0f);
  EXPECT_EQ(to->bias, -1.0f);
  // The grid keys nearest are 96 (three frames before) and 104 (four after).
  EXPECT_FLOAT_EQ(from->tension, (3.0f - 1.0f) / 6.0f);
  EXPECT_FLOAT_EQ(to->tension, (4.0f - 1.0f) / 8.0f);
  const PlannedKey* attackFrom = keyAt(keys, 201);
  const PlannedKey* attackTo = keyAt(keys, 203);
  ASSERT_TRUE(attackFrom && attackTo);
  EXPECT_EQ(keyAt(keys, 202), nullptr);
  EXPECT_EQ(attackFrom->bias, 1.0f);
  EXPECT_EQ(attackTo->bias, -1.0f);
  EXPECT_TRUE(keyAt(keys, -1) && keyAt(keys, kLoop - 1) && keyAt(keys, kLoop));
  EXPECT_FALSE(keyAt(keys, 96)->shaped);
}

TEST(PlanKeys, ExtraFramesAreKeyedButNeverInsideABreak) {
  std::vector<PlannedKey> keys;
  ASSERT_TRUE(planKeys(plan({{201, 203}}, {101, 102, 202, 203}), &keys, nullptr));
  EXPECT_NE(keyAt(keys, 101), nullptr);
  EXPECT_NE(keyAt(keys, 102), nullptr);
  EXPECT_EQ(keyAt(keys, 202), nullptr);
}

TEST(PlanKeys, OverlappingBreaksAreRefused) {
  std::vector<PlannedKey> keys;
  std::string error;
  EXPECT_FALSE(planKeys(plan({{99, 100}, {100, 101}}), &keys, &error));
  EXPECT_NE(error.find("overlap"), std::string::npos) << error;
  EXPECT_FALSE(planKeys(plan({{10, 12}, {11, 12}}), &keys, &error));
}

// A motion of straight pieces: lib3ds's spline through the planned keys
// must give each piece's values exactly on every frame (and between frames)
// up to the break, and the next piece's from the frame after it on; and
// over the loop's end it must run as over its start. The last piece jumps
// back to the first where the loop begins again: a break into frame 0.
TEST(FillLin3, SplineFollowsEachPieceAndJumpsAtTheBreaks) {
  auto motion = [](float t) {
    if (t >= 300.0f) return Vec3{-2.0f * t, 40.0f, 0.5f * t};  // after the punch
    if (t >= 100.0f) return Vec3{500.0f - 0.25f * t, 3.0f * t, 10.0f};
    return Vec3{1.5f * t, -t, 10.0f};
  };
  // Periodic over the loop: the first piece's values again from the end.
  auto looped = [&](float t) { return motion(loopFrame(t, kLoop)); };
  std::vector<PlannedKey> keys;
  ASSERT_TRUE(planKeys(plan({{-1, 0}, {99, 100}, {298, 300}}), &keys, nullptr));
  Lib3dsLin3Track track{};
  fillLin3(track, keys, kLoop, looped);
  lib3ds_lin3_track_setup(&track);
  auto eval = [&](float t) {
    Lib3dsVector v;
    lib3ds_lin3_track_eval(&track, v, t);
    return Vec3{v[0], v[1], v[2]};
  };
  for (float t = 0.0f; t < float(kLoop); t += 0.25f) {
    if ((t > 99.0f && t < 100.0f) || (t > 298.0f && t < 300.0f) || t > float(kLoop - 1)) continue;  // breaks
    SCOPED_TRACE(t);
    const Vec3 want = looped(t), got = eval(t);
    EXPECT_NEAR(got.x, want.x, 1e-2f * (1.0f + std::fabs(want.x)));
    EXPECT_NEAR(got.y, want.y, 1e-2f * (1.0f + std::fabs(want.y)));
    EXPECT_NEAR(got.z, want.z, 1e-2f * (1.0f + std::fabs(want.z)));
  }
  for (float back : {0.0f, 0.5f, 3.0f}) {
    const Vec3 a = eval(float(kLoop) - back), b = eval(-back);
    EXPECT_NEAR(a.x, b.x, 1e-2f) << back;
    EXPECT_NEAR(a.y, b.y, 1e-2f) << back;
  }
  lib3ds_lin3_track_free_keys(&track);
}

TEST(FillLin3, AMotionThatStandsStillGetsOneKey) {
  std::vector<PlannedKey> keys;
  ASSERT_TRUE(planKeys(plan({}), &keys, nullptr));
  Lib3dsLin3Track track{};
  fillLin3(track, keys, kLoop, [](float) { return Vec3{1, 2, 3}; });
  ASSERT_NE(track.keyL, nullptr);
  EXPECT_EQ(track.keyL->next, nullptr);
  EXPECT_EQ(track.keyL->tcb.frame, 0);
  lib3ds_lin3_track_free_keys(&track);
}

}  // namespace
