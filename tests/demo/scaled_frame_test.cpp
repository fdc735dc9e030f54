// What a larger window shows, compared with the frame the 512 × 256 window
// draws at the same clock. frame_at_clock draws the demo as the program does
// with the given options, from the built archive, its clock ticked by hand,
// and keeps the window's picture after frame 50. On the 1280 × 1024 test
// screen full screen must show that frame scaled linearly into the middle
// 1280 × 640 with black bars above and below; --scale 2 must show it doubled,
// nearest-neighbour, and so must --fullscreen --scale 2 in the middle
// 1024 × 512 of the screen, black around it. Every window gets the frame
// from the same offscreen composition, so the doubled pictures are the
// frame's pixels exactly, and so are the pictures of a multisampled window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"
#include "temp_dir.h"

namespace {

constexpr int kFrames = 50;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // top row first

  int at(int x, int y, int channel) const {
    return rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(channel)];
  }
};

Picture readPpm(const std::string& path) {
  Picture picture;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return picture;
  int width = 0, height = 0, maximum = 0;
  if (std::fscanf(file, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
      std::fgetc(file) == '\n' && width > 0 && height > 0) {
    picture.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), file) == picture.rgb.size()) {
      picture.width = width;
      picture.height = height;
    }
  }
  std::fclose(file);
  if (picture.width == 0) picture.rgb.clear();
  return picture;
}

struct Drawn {
  Picture picture;
  std::string log;  // the helper's console lines and error stream
};

// The demo after kFrames frames with these options; `environment` is put
// before the command ("NAME=value ...").
Drawn drawAt(const std::string& options, const std::string& environment = "") {
  static int runs = 0;
  static TempDir folder;
  const std::string picture = folder.file("frame" + std::to_string(++runs) + ".ppm");
  const std::string log = folder.file("frame" + std::to_string(runs) + ".log");
  const std::string status =
      runCommand("cd '" QV_BINARY_DIR "' && SDL_AUDIODRIVER=dummy " + environment + " '" +
                 FRAME_AT_CLOCK_PATH + "' '" + picture + "' " + std::to_string(kFrames) + " " +
                 options + " > '" + log + "' 2>&1; echo $?");
  Drawn drawn;
  drawn.log = runCommand("cat '" + log + "'");
  EXPECT_EQ(status, "0\n") << "frame_at_clock " << options << " failed:\n" << drawn.log;
  drawn.picture = readPpm(picture);
  return drawn;
}

// The frame-sized window's picture, drawn once for all tests.
const Picture& reference() {
  static const Picture frame = drawAt("").picture;
  return frame;
}

bool uniform(const Picture& picture) {
  for (std::size_t i = 3; i < picture.rgb.size(); ++i) {
    if (picture.rgb[i] != picture.rgb[i % 3]) return false;
  }
  return true;
}

// Rows [from, to) of the picture are all black.
bool blackRows(const Picture& picture, int from, int to) {
  for (std::size_t i = std::size_t(from) * std::size_t(picture.width) * 3;
       i < std::size_t(to) * std::size_t(picture.width) * 3; ++i) {
    if (picture.rgb[i] != 0) return false;
  }
  return true;
}

class ScaledFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    const Picture& frame = reference();
    ASSERT_EQ(frame.width, 512);
    ASSERT_EQ(frame.height, 256);
    ASSERT_FALSE(uniform(frame)) << "the reference frame shows nothing";
  }
};

TEST_F(ScaledFrameTest, FullScreenShowsTheFrameScaledLinearlyBetweenBlackBars) {
  const std::string root = runCommand("xwininfo -root");
  ASSERT_EQ(xwininfoValue(root, "Width"), 1280) << "needs the 1280 x 1024 test screen";
  ASSERT_EQ(xwininfoValue(root, "Height"), 1024) << "needs the 1280 x 1024 test screen";
  const Drawn drawn = drawAt("--fullscreen");
  const Picture& screen = drawn.picture;
  ASSERT_EQ(screen.width, 1280) << drawn.log;
  ASSERT_EQ(screen.height, 1024) << drawn.log;
  EXPECT_TRUE(blackRows(screen, 0, 192)) << "the bar above is not black";
  EXPECT_TRUE(blackRows(screen, 832, 1024)) << "the bar below is not black";

  // The middle against the frame scaled 2.5 times by bilinear filtering,
  // sampled at the pixels' centres as GL does, edges clamped.
  const Picture& frame = reference();
  double total = 0;
  int worst = 0;
  long far = 0;
  for (int y = 0; y < 640; ++y) {
    const double v = (y + 0.5) * 256.0 / 640.0 - 0.5;
    const int y0 = int(std::floor(v));
    const double fy = v - y0;
    const int rows[2] = {y0 < 0 ? 0 : y0, y0 + 1 > 255 ? 255 : y0 + 1};
    for (int x = 0; x < 1280; ++x) {
      const double u = (x + 0.5) * 512.0 / 1280.0 - 0.5;
      const int x0 = int(std::floor(u));
      const double fx = u - x0;
      const int columns[2] = {x0 < 0 ? 0 : x0, x0 + 1 > 511 ? 511 : x0 + 1};
      for (int c = 0; c < 3; ++c) {
        const double top = frame.at(columns[0], rows[0], c) * (1 - fx) + frame.at(columns[1], rows[0], c) * fx;
        const double bottom = frame.at(columns[0], rows[1], c) * (1 - fx) + frame.at(columns[1], rows[1], c) * fx;
        const double expected = top * (1 - fy) + bottom * fy;
        const double difference = std::fabs(screen.at(x, 192 + y, c) - expected);
        total += difference;
        if (difference > worst) worst = int(std::ceil(difference));
        if (difference > 2.5) ++far;
      }
    }
  }
  const double mean = total / (1280.0 * 640.0 * 3.0);
  EXPECT_LT(mean, 0.75) << "mean difference from the scaled frame";
  EXPECT_LE(worst, 4) << "largest difference from the scaled frame";
  EXPECT_LT(far, 1280 * 640 * 3 / 1000) << "samples more than 2.5 levels off";
}

TEST_F(ScaledFrameTest, ScaleTwoShowsTheFrameDoubledNearestNeighbour) {
  const Drawn drawn = drawAt("--scale 2");
  const Picture& window = drawn.picture;
  ASSERT_EQ(window.width, 1024) << drawn.log;
  ASSERT_EQ(window.height, 512) << drawn.log;
  const Picture& frame = reference();
  long unequalBlocks = 0;
  int worst = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 512; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Each frame pixel becomes a 2 × 2 block of one colour...
        const int value = window.at(2 * x, 2 * y, c);
        if (window.at(2 * x + 1, 2 * y, c) != value || window.at(2 * x, 2 * y + 1, c) != value ||
            window.at(2 * x + 1, 2 * y + 1, c) != value) {
          ++unequalBlocks;
        }
        // ...the frame's colour.
        const int difference = std::abs(value - frame.at(x, y, c));
        if (difference > worst) worst = difference;
      }
    }
  }
  EXPECT_EQ(unequalBlocks, 0) << "not nearest-neighbour";
  EXPECT_EQ(worst, 0);
}

TEST_F(ScaledFrameTest, AScaleTooLargeForTheScreenFallsBackToTheLargestThatFits) {
  const Drawn drawn = drawAt("--scale 5");
  EXPECT_EQ(drawn.picture.width, 1024);
  EXPECT_EQ(drawn.picture.height, 512);
  EXPECT_NE(drawn.log.find("quorvindalex: --scale 5 needs a 2560 x 1280 window, larger than the "
                           "1280 x 1024 screen; using --scale 2 (1024 x 512)\n"),
            std::string::npos)
      << drawn.log;
}

// Each frame pixel a 2 × 2 block of its colour, at left, top of `picture`:
// the number of blocks that are not, and the largest difference from the
// frame.
struct Doubling {
  long unequalBlocks = 0;
  int worst = 0;
};
Doubling compareDoubled(const Picture& picture, int left, int top, const Picture& frame) {
  Doubling found;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 512; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int px = left + 2 * x, py = top + 2 * y;
        const int value = picture.at(px, py, c);
        if (picture.at(px + 1, py, c) != value || picture.at(px, py + 1, c) != value ||
            picture.at(px + 1, py + 1, c) != value) {
          ++found.unequalBlocks;
        }
        found.worst = std::max(found.worst, std::abs(value - frame.at(x, y, c)));
      }
    }
  }
  return found;
}

// Outside the rectangle at left, top, width × height, the picture is black.
bool blackAround(const Picture& picture, int left, int top, int width, int height) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (x >= left && x < left + width && y >= top && y < top + height) continue;
      for (int c = 0; c < 3; ++c) {
        if (picture.at(x, y, c) != 0) return false;
      }
    }
  }
  return true;
}

// --fullscreen --scale K: the frame at exactly K times, centred, black around
// it; a K too large for the screen falls back to the largest that fits, and
// says so. The middle is the --scale 2 window's picture, pixel for pixel.
TEST_F(ScaledFrameTest, FullScreenWithAScaleShowsTheFrameAtExactlyThatScale) {
  const Picture window = drawAt("--scale 2").picture;
  ASSERT_EQ(window.width, 1024);
  ASSERT_EQ(window.height, 512);
  struct Case {
    const char* options;
    const char* said;  // on the error stream, empty for nothing
  };
  for (const Case& c : {Case{"--fullscreen --scale 2", ""},
                        Case{"--scale 8 --fullscreen",
                             "quorvindalex: --scale 8 makes a 4096 x 2048 picture, larger than the "
                             "1280 x 1024 screen; full screen at --scale 2 (1024 x 512)\n"}}) {
    SCOPED_TRACE(c.options);
    const Drawn drawn = drawAt(c.options);
    const Picture& screen = drawn.picture;
    ASSERT_EQ(screen.width, 1280) << drawn.log;
    ASSERT_EQ(screen.height, 1024) << drawn.log;
    EXPECT_TRUE(blackAround(screen, 128, 256, 1024, 512)) << "not black around the picture";
    const Doubling doubled = compareDoubled(screen, 128, 256, reference());
    EXPECT_EQ(doubled.unequalBlocks, 0) << "not nearest-neighbour";
    EXPECT_EQ(doubled.worst, 0);
    long differentFromTheWindow = 0;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 1024; ++x) {
        for (int k = 0; k < 3; ++k) differentFromTheWindow += screen.at(128 + x, 256 + y, k) != window.at(x, y, k);
      }
    }
    EXPECT_EQ(differentFromTheWindow, 0) << "not the --scale 2 window's picture";
    const std::size_t said = drawn.log.find("quorvindalex: --scale");
    EXPECT_EQ(said == std::string::npos ? std::string() : drawn.log.substr(said, drawn.log.find('\n', said) + 1 - said),
              c.said)
        << drawn.log;
  }
}

TEST_F(ScaledFrameTest, WithoutFramebufferObjectsTheFrameWindowDrawsTheFrameItself) {
  // Mesa offers OpenGL 2.1 without GL_ARB_framebuffer_object.
  const Drawn drawn = drawAt("--fullscreen", "MESA_GL_VERSION_OVERRIDE=2.1 "
                                             "MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object");
  EXPECT_NE(drawn.log.find("quorvindalex: this OpenGL driver has no framebuffer objects"),
            std::string::npos)
      << drawn.log;
  ASSERT_EQ(drawn.picture.width, 512) << drawn.log;
  ASSERT_EQ(drawn.picture.height, 256);
  // The same frame, composed in the window's own buffer: llvmpipe rounds a
  // few of its values (about 150 of the 393216) one or two levels apart
  // from the offscreen texture's.
  const Picture& frame = reference();
  long different = 0;
  int worst = 0;
  for (std::size_t i = 0; i < frame.rgb.size(); ++i) {
    const int difference = std::abs(int(drawn.picture.rgb[i]) - int(frame.rgb[i]));
    different += difference != 0;
    worst = std::max(worst, difference);
  }
  EXPECT_LE(worst, 2) << "not the frame-sized window's picture";
  EXPECT_LT(different, long(frame.rgb.size() / 1000)) << "not the frame-sized window's picture";
}

// A window whose default framebuffer has several samples per pixel (a
// driver's control panel can force one on the program): every size shows
// exactly the single-sampled pictures, where a scaling blit into it would
// fail and leave the window black.
TEST_F(ScaledFrameTest, AMultisampledWindowShowsTheSamePictures) {
  for (const char* options : {"", "--scale 2", "--fullscreen", "--fullscreen --scale 2"}) {
    SCOPED_TRACE(options);
    const Drawn single = drawAt(options);
    const Drawn multisampled = drawAt(options, "LD_PRELOAD='" MULTISAMPLE_SHIM_PATH "'");
    EXPECT_NE(single.log.find("the window has 0 samples per pixel"), std::string::npos) << single.log;
    ASSERT_NE(multisampled.log.find("the window has 4 samples per pixel"), std::string::npos)
        << "the shim did not make the window multisampled:\n"
        << multisampled.log;
    ASSERT_EQ(multisampled.picture.width, single.picture.width) << multisampled.log;
    ASSERT_EQ(multisampled.picture.height, single.picture.height);
    EXPECT_FALSE(uniform(multisampled.picture)) << "the multisampled window shows nothing";
    EXPECT_TRUE(multisampled.picture.rgb == single.picture.rgb) << "not the single-sampled picture";
  }
}

}  // namespace
