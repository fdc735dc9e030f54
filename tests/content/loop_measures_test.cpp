// The arithmetic behind the loop's figures (tools/preview/loop_measures.h),
// on made-up pictures and sound whose answers are known.
#include "loop_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

std::vector<std::int16_t> stereo(std::size_t frames, double (*left)(double), double (*right)(double)) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    out.push_back(std::int16_t(std::lround(8000.0 * left(t))));
    out.push_back(std::int16_t(std::lround(8000.0 * right(t))));
  }
  return out;
}

TEST(LoopMeasures, PanelLuminanceChangeAndWhites) {
  // A 4 × 2 picture: the panel is its right half.
  const std::uint8_t rgb[] = {0, 0, 0, 0, 0, 0, 255, 255, 255, 250, 250, 250,
                              0, 0, 0, 0, 0, 0, 255, 0, 0,     0, 255, 0};
  const std::vector<float> y = loopfig::panelLuminance(rgb, 4, {2, 0, 4, 2});
  ASSERT_EQ(y.size(), 4u);
  EXPECT_NEAR(y[0], 255.0f, 0.01f);
  EXPECT_NEAR(y[2], 0.2126f * 255, 0.01f);
  EXPECT_NEAR(y[3], 0.7152f * 255, 0.01f);
  EXPECT_DOUBLE_EQ(loopfig::shareAtLeast(y, 0.97f * 255), 0.5);  // 255 and 250 are at least 97 %
  EXPECT_DOUBLE_EQ(loopfig::meanChange(y, y), 0.0);
  std::vector<float> z = y;
  z[1] -= 40;
  EXPECT_DOUBLE_EQ(loopfig::meanChange(y, z), 10.0);
}

TEST(LoopMeasures, CutsAreChangesAboveAMultipleOfTheMedian) {
  const std::vector<double> change = {1, 1.2, 0.9, 9, 1.1, 4.1, 1, 1};
  EXPECT_DOUBLE_EQ(loopfig::median(change), 1.05);
  EXPECT_EQ(loopfig::framesAbove(change, 4.0), (std::vector<std::size_t>{3}));
  EXPECT_EQ(loopfig::framesAbove(change, 3.0), (std::vector<std::size_t>{3, 5}));
  // Within three frames, read round the loop's end.
  EXPECT_EQ(loopfig::responseWithin({1, 5, 2, 0, 0, 7}, 2), (std::vector<double>{5, 5, 2, 7, 7, 7}));
}

TEST(LoopMeasures, CorrelationAndTheBeatsShare) {
  const std::vector<double> a = {1, 2, 3, 4, 5};
  EXPECT_NEAR(loopfig::correlation(a, {2, 4, 6, 8, 10}), 1.0, 1e-12);
  EXPECT_NEAR(loopfig::correlation(a, {5, 4, 3, 2, 1}), -1.0, 1e-12);
  EXPECT_EQ(loopfig::correlation(a, {3, 3, 3, 3, 3}), 0.0);
  // A spike every 24 frames is all beat; a slow ramp is none of it.
  std::vector<double> beat(480, 0.0), ramp(480);
  for (std::size_t i = 0; i < beat.size(); i += 24) beat[i] = 1.0;
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::sin(2.0 * kPi * double(i) / 480.0);
  EXPECT_GT(loopfig::periodicShare(beat, 24.0), 0.99);
  EXPECT_LT(loopfig::periodicShare(ramp, 24.0), 0.01);
}

// Onsets per picture frame at 60 fps: each frame's share of the samples,
// rounded (735 of them), and a tone starting in frame 3 rises there.
TEST(LoopMeasures, OnsetsRiseWhereTheSoundStarts) {
  std::vector<std::int16_t> sound(2 * 735 * 6, 0);
  for (std::size_t i = 2 * 735 * 3; i < sound.size(); ++i) sound[i] = 4000;
  const std::vector<double> onset = loopfig::onsetStrength(sound, kRate, 60, 6);
  ASSERT_EQ(onset.size(), 6u);
  EXPECT_EQ(onset[2], 0.0);
  EXPECT_NEAR(onset[3], 4000.0, 1e-6);
  EXPECT_EQ(onset[4], 0.0);
}

TEST(LoopMeasures, QuietestWindowIsFoundAcrossTheLoopsEnd) {
  // Ten seconds, loud but for a quiet second at each end: the quietest two
  // seconds straddle the loop's end.
  std::vector<std::int16_t> sound(2 * 10 * kRate, 8000);
  for (std::size_t i = 0; i < 2 * std::size_t(kRate); ++i) {
    sound[i] = 800;
    sound[sound.size() - 1 - i] = 800;
  }
  const loopfig::Dip dip = loopfig::quietestWindow(sound, 2 * kRate, kRate / 20);
  EXPECT_EQ(dip.startFrame, std::size_t(9 * kRate));
  // 1 % of the loud level's power against a loop that is 80 % loud.
  EXPECT_NEAR(dip.relativeDb, 10.0 * std::log10(0.01 / (0.8 + 0.2 * 0.01)), 0.01);
  EXPECT_NEAR(loopfig::rmsDbfs(sound, 5 * kRate, kRate), 20.0 * std::log10(8000.0 / 32768.0), 1e-6);
}

// A bass in the middle with a high tone on each side of its own: the whole
// is wide, what lies below 150 Hz is one.
TEST(LoopMeasures, StereoCorrelationOfTheWholeAndOfTheBass) {
  auto left = [](double t) { return 0.5 * std::sin(2 * kPi * 55 * t) + 0.5 * std::sin(2 * kPi * 1760 * t); };
  auto right = [](double t) { return 0.5 * std::sin(2 * kPi * 55 * t) + 0.5 * std::sin(2 * kPi * 2093 * t); };
  const std::vector<std::int16_t> sound = stereo(kRate, left, right);
  EXPECT_NEAR(loopfig::stereoCorrelation(sound, kRate, 0), 0.5, 0.02);
  EXPECT_GT(loopfig::stereoCorrelation(sound, kRate, 150.0), 0.99);
  auto mono = [](double t) { return std::sin(2 * kPi * 440 * t); };
  EXPECT_NEAR(loopfig::stereoCorrelation(stereo(kRate / 4, mono, mono), kRate, 0), 1.0, 1e-9);
}

TEST(LoopMeasures, SpectralCentroidOfATone) {
  auto tone = [](double t) { return std::sin(2 * kPi * 1000 * t); };
  const std::vector<std::int16_t> sound = stereo(kRate, tone, tone);
  EXPECT_NEAR(loopfig::spectralCentroidHz(sound, kRate, 0, kRate), 1000.0, 15.0);
}

}  // namespace
