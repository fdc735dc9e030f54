// Frames that draw only what can reach the screen against frames that draw
// everything: the same picture, bit for bit, on the built content (its
// scene, its glow shader, its strip and overlay) across the loop, in the
// frame-sized view and in views of other shapes; and what the bounds are
// where there is nothing to see.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "console_capture.h"
#include "demo/demo.h"
#include "demo/demo_clock.h"
#include "demo/demo_frame_layout.h"
#include "demo/demo_objects.h"
#include "gl_fixture.h"
#include "platform/music_output.h"
#include "platform/periodic_timer.h"
#include "scene/scene.h"

namespace {

class StillClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned, unsigned, TickFunction, std::uintptr_t) override { return 1; }
};

// The view's viewport and the shell's projection for it, as resizeViewport
// sets them, and the frame told of it.
void useView(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFrameFieldOfView, double(width) / height, kFrameNearPlane, kFrameFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  setFrameView(width, height);
}

// The frame at scene frame `frame`, the pose evaluated there just before
// (so that two frames drawn one after the other show the same pose), with
// the strip scrolled as at that tick; its pixels.
std::vector<std::uint8_t> frameAt(float frame, bool bounded, int width, int height) {
  setFrameBounded(bounded);
  demoClock.currentFrame = frame;
  demoClock.scrollTime = frame * 0.1f;
  scene->evaluate(frame);
  renderFrame();
  return GlTest::readPixels(0, 0, width, height);
}

// The copy texture's texels, RGB, bottom row first.
std::vector<std::uint8_t> copyTexels() {
  std::vector<std::uint8_t> texels(std::size_t(kFrameWidth) * kFrameHeight * 3);
  glBindTexture(GL_TEXTURE_2D, sceneCopyTexture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

bool inside(const PixelBox& box, int x, int y) {
  return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

class FrameBoundsTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(QV_BINARY_DIR), 0);
    static StillClock clock;
    useDemoServices(clock, silentMusicOutput());
    DemoOptions options;
    options.tellUnreadableContent = false;
    bool whole = false;
    consoleOf([&] { whole = setupDemo(options); });
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_TRUE(whole) << "the build's tamrik.qvo is not whole";
    ASSERT_TRUE(scene && scene->file);
  }

  void TearDown() override {
    setFrameBounded(true);
    setFrameView(kFrameWidth, kFrameHeight);
  }
};

struct ViewCase {
  int width;
  int height;
};

class BoundedFrames : public FrameBoundsTest, public testing::WithParamInterface<ViewCase> {};

// Each bounded frame follows a whole frame drawn at another moment, so the
// copy's texels it leaves alone hold another picture: any of them that
// reached the screen would show.
TEST_P(BoundedFrames, ShowWhatWholeFramesShowAcrossTheLoop) {
  const ViewCase& view = GetParam();
  useView(view.width, view.height);
  const std::int32_t loop = demoClock.frameLimit.load();
  ASSERT_GT(loop, 40);
  frameAt(0.0f, false, view.width, view.height);
  for (std::int32_t step = 0; step < 40; ++step) {
    const float frame = float(1 + step * (loop - 1) / 39);
    const std::vector<std::uint8_t> bounded = frameAt(frame, true, view.width, view.height);
    const std::vector<std::uint8_t> whole = frameAt(frame, false, view.width, view.height);
    ASSERT_EQ(bounded, whole) << "frame " << frame << " in a " << view.width << " x "
                              << view.height << " view";
  }
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Views, BoundedFrames,
                         testing::Values(ViewCase{kFrameWidth, kFrameHeight},
                                         ViewCase{440, 256},   // narrower than the frame
                                         ViewCase{512, 200}),  // wider than the frame
                         [](const testing::TestParamInfo<ViewCase>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// A bounded frame copies only what the glow reads: the texels outside that
// keep the previous copy's picture, those inside take the new one.
TEST_F(FrameBoundsTest, ABoundedFrameCopiesOnlyWhatTheGlowReads) {
  useView(kFrameWidth, kFrameHeight);
  frameAt(100.0f, false, kFrameWidth, kFrameHeight);
  const std::vector<std::uint8_t> before = copyTexels();
  frameAt(900.0f, false, kFrameWidth, kFrameHeight);
  const std::vector<std::uint8_t> wholeLater = copyTexels();
  frameAt(100.0f, false, kFrameWidth, kFrameHeight);
  frameAt(900.0f, true, kFrameWidth, kFrameHeight);
  const std::vector<std::uint8_t> boundedLater = copyTexels();

  const PixelBox read = frameBounds(kFrameWidth, kFrameHeight).scene;
  ASSERT_GT(read.width, 0);
  ASSERT_LT(read.width, kFrameWidth);
  int changedOutside = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const std::size_t at = (std::size_t(y) * kFrameWidth + std::size_t(x)) * 3;
      const bool copied = inside(read, x, y);
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t expected = copied ? wholeLater[at + c] : before[at + c];
        ASSERT_EQ(boundedLater[at + c], expected) << "texel " << x << "," << y;
      }
      if (!copied && before[at] != wholeLater[at]) ++changedOutside;
    }
  }
  // The two moments differ outside the band too, so the check above saw
  // texels a whole copy would have changed.
  EXPECT_GT(changedOutside, 0);
}

TEST(FrameBounds, LieWithinTheViewAndTheCopy) {
  for (const ViewCase view : {ViewCase{512, 256}, ViewCase{1024, 512}, ViewCase{440, 256},
                              ViewCase{2560, 256}, ViewCase{256, 1024}, ViewCase{1, 1}}) {
    const FrameBounds bounds = frameBounds(view.width, view.height);
    const PixelBox& glow = bounds.glow;
    const PixelBox& scene = bounds.scene;
    EXPECT_TRUE(glow.x >= 0 && glow.y >= 0 && glow.x + glow.width <= view.width &&
                glow.y + glow.height <= view.height)
        << view.width << " x " << view.height;
    EXPECT_TRUE(scene.x >= 0 && scene.y >= 0 && scene.x + scene.width <= kFrameWidth &&
                scene.y + scene.height <= kFrameHeight)
        << view.width << " x " << view.height;
  }
}

TEST(FrameBounds, AreEmptyForAnEmptyView) {
  for (const ViewCase view : {ViewCase{0, 256}, ViewCase{512, 0}, ViewCase{-4, -4}}) {
    const FrameBounds bounds = frameBounds(view.width, view.height);
    EXPECT_EQ(bounds.glow.width * bounds.glow.height, 0);
    EXPECT_EQ(bounds.scene.width * bounds.scene.height, 0);
  }
}

}  // namespace
