// Where the frame lands in a window larger (or smaller) than it.
#include <gtest/gtest.h>

#include <string>

#include "app/frame_output.h"

namespace {

struct FitCase {
  const char* name;
  int windowWidth;
  int windowHeight;
  FrameArea expected;
};

class FitFrame : public testing::TestWithParam<FitCase> {};

TEST_P(FitFrame, KeepsTheAspectRatioAndCentres) {
  const FitCase& c = GetParam();
  const FrameArea area = fitFrame(512, 256, c.windowWidth, c.windowHeight);
  EXPECT_EQ(area.x, c.expected.x);
  EXPECT_EQ(area.y, c.expected.y);
  EXPECT_EQ(area.width, c.expected.width);
  EXPECT_EQ(area.height, c.expected.height);
  EXPECT_EQ(area.wholeMultiple, c.expected.wholeMultiple);
}

INSTANTIATE_TEST_SUITE_P(
    FrameOutput, FitFrame,
    testing::Values(
        FitCase{"TheFrameItself", 512, 256, {0, 0, 512, 256, true}},
        FitCase{"ScaleTwo", 1024, 512, {0, 0, 1024, 512, true}},
        // Bars above and below.
        FitCase{"Screen1280x1024", 1280, 1024, {0, 192, 1280, 640, false}},
        FitCase{"Screen1024x768", 1024, 768, {0, 128, 1024, 512, true}},
        FitCase{"Screen1920x1080", 1920, 1080, {0, 60, 1920, 960, false}},
        FitCase{"Screen2048x1536", 2048, 1536, {0, 256, 2048, 1024, true}},
        FitCase{"Screen3840x2160", 3840, 2160, {0, 120, 3840, 1920, false}},
        // Bars left and right.
        FitCase{"Wide", 2000, 300, {700, 0, 600, 300, false}},
        FitCase{"WideWhole", 3000, 768, {732, 0, 1536, 768, true}},
        // The odd pixel left over goes to the right bar.
        FitCase{"OddColumnLeft", 1025, 512, {0, 0, 1024, 512, true}},
        FitCase{"OddRowLeft", 512, 257, {0, 0, 512, 256, true}},
        // Smaller than the frame: shrunk, linear.
        FitCase{"Smaller", 511, 255, {0, 0, 510, 255, false}},
        FitCase{"NoWidth", 0, 100, {0, 0, 0, 0, false}},
        FitCase{"NoHeight", 100, 0, {0, 0, 0, 0, false}},
        FitCase{"NegativeSize", -512, -256, {0, 0, 0, 0, false}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(FitFrameOfOtherFrames, UsesTheFramesOwnShape) {
  const FrameArea square = fitFrame(100, 100, 300, 200);
  EXPECT_EQ(square.x, 50);
  EXPECT_EQ(square.y, 0);
  EXPECT_EQ(square.width, 200);
  EXPECT_EQ(square.height, 200);
  EXPECT_TRUE(square.wholeMultiple);
  // Whole in one direction only is not a whole multiple.
  const FrameArea rounded = fitFrame(3, 2, 7, 4);
  EXPECT_EQ(rounded.width, 6);
  EXPECT_EQ(rounded.height, 4);
  EXPECT_TRUE(rounded.wholeMultiple);
  const FrameArea uneven = fitFrame(3, 2, 5, 100);
  EXPECT_EQ(uneven.width, 5);
  EXPECT_EQ(uneven.height, 3);
  EXPECT_FALSE(uneven.wholeMultiple);
}

struct WholeScaleCase {
  int windowWidth, windowHeight;
  int scale;
};

class LargestWholeScale : public testing::TestWithParam<WholeScaleCase> {};

// The frame at a whole scale in a video or on a screen: the side that runs
// out first decides, and a window smaller than the frame still gets 1.
TEST_P(LargestWholeScale, IsLimitedByTheTighterSide) {
  const WholeScaleCase& c = GetParam();
  EXPECT_EQ(largestWholeScale(512, 256, c.windowWidth, c.windowHeight), c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    FrameOutput, LargestWholeScale,
    testing::Values(WholeScaleCase{512, 256, 1}, WholeScaleCase{1920, 1080, 3},
                    WholeScaleCase{3840, 2160, 7}, WholeScaleCase{2048, 1024, 4},
                    WholeScaleCase{2047, 1024, 3}, WholeScaleCase{4096, 767, 2},
                    WholeScaleCase{511, 256, 1}, WholeScaleCase{0, 0, 1}));

}  // namespace
