// The scaled output in a real context: the frame is drawn offscreen at its
// own size (and copied from there), then blitted into the window's back
// buffer between black bars, nearest-neighbour for whole multiples and
// linear otherwise.
#include <GL/glew.h>

#include <array>
#include <vector>

#include "app/scaled_output.h"
#include "gl_fixture.h"

namespace {

using Colour = std::array<int, 3>;

const Colour kBlack = {0, 0, 0};
const Colour kRed = {255, 0, 0};
const Colour kGreen = {0, 255, 0};
const Colour kBlue = {0, 0, 255};
const Colour kWhite = {255, 255, 255};

constexpr int kFrameWidth = 64;
constexpr int kFrameHeight = 16;

void fill(int x, int y, int w, int h, const Colour& colour) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// Quadrants of the frame: red lower left, green lower right, blue upper left,
// white upper right.
void drawQuadrants() {
  fill(0, 0, kFrameWidth / 2, kFrameHeight / 2, kRed);
  fill(kFrameWidth / 2, 0, kFrameWidth / 2, kFrameHeight / 2, kGreen);
  fill(0, kFrameHeight / 2, kFrameWidth / 2, kFrameHeight / 2, kBlue);
  fill(kFrameWidth / 2, kFrameHeight / 2, kFrameWidth / 2, kFrameHeight / 2, kWhite);
}

Colour at(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

class ScaledOutputGl : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_TRUE(startScaledOutput(kFrameWidth, kFrameHeight));
    ASSERT_TRUE(scaledOutputRunning());
    // The window's back buffer starts out blue, so anything the output does
    // not draw shows.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fill(0, 0, windowWidth(), windowHeight(), kBlue);
  }
  void TearDown() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
};

TEST_F(ScaledOutputGl, TheFrameIsDrawnAndCopiedOffscreenAtItsOwnSize) {
  GLint windowDepth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &windowDepth);

  beginScaledFrame();
  GLint drawn = 0, read = 0, depth = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_NE(drawn, 0);
  EXPECT_EQ(read, drawn);
  EXPECT_GE(depth, windowDepth) << "the offscreen depth buffer is shallower than the window's";
  drawQuadrants();

  // A copy of the lower-left pixels, as the frame makes, reads the frame.
  GLuint copy = 0;
  glGenTextures(1, &copy);
  glBindTexture(GL_TEXTURE_2D, copy);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, kFrameWidth, kFrameHeight, 0);
  std::vector<std::uint8_t> texels(kFrameWidth * kFrameHeight * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glDeleteTextures(1, &copy);
  EXPECT_EQ(at(texels, kFrameWidth, 0, 0), kRed);
  EXPECT_EQ(at(texels, kFrameWidth, kFrameWidth - 1, 0), kGreen);
  EXPECT_EQ(at(texels, kFrameWidth, 0, kFrameHeight - 1), kBlue);
  EXPECT_EQ(at(texels, kFrameWidth, kFrameWidth - 1, kFrameHeight - 1), kWhite);

  // The window has not been touched yet.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(at(readPixels(0, 0, 1, 1), 1, 0, 0), kBlue);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ScaledOutputGl, AWholeMultipleIsBlittedNearestBetweenBlackBars) {
  beginScaledFrame();
  drawQuadrants();
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  endScaledFrame(windowWidth(), windowHeight());

  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0) << "the window's framebuffer stays bound for the swap";
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[0], 0.25f);
  EXPECT_FLOAT_EQ(clear[2], 0.75f);

  // 64 × 16 into 512 × 256: eight times, 512 × 128, bars of 64 rows.
  const std::vector<std::uint8_t> pixels = readPixels(0, 0, windowWidth(), windowHeight());
  int wrong = 0;
  for (int y = 0; y < windowHeight(); ++y) {
    for (int x = 0; x < windowWidth(); ++x) {
      Colour expected = kBlack;
      if (y >= 64 && y < 192) {
        const bool right = x >= 256;
        const bool upper = y >= 128;
        expected = upper ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
      }
      if (at(pixels, windowWidth(), x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ScaledOutputGl, AnyOtherScaleIsBlittedLinearly) {
  beginScaledFrame();
  drawQuadrants();
  // 64 × 16 into 500 × 256: 500 × 125 (7.8125 times), 65 rows above, 66 below.
  endScaledFrame(500, 256);
  const std::vector<std::uint8_t> pixels = readPixels(0, 0, windowWidth(), windowHeight());
  for (int x : {0, 100, 499, 511}) {
    EXPECT_EQ(at(pixels, windowWidth(), x, 65), kBlack) << x;
    EXPECT_EQ(at(pixels, windowWidth(), x, 191), kBlack) << x;
  }
  EXPECT_EQ(at(pixels, windowWidth(), 0, 66), kRed);
  EXPECT_EQ(at(pixels, windowWidth(), 499, 66), kGreen);
  EXPECT_EQ(at(pixels, windowWidth(), 0, 190), kBlue);
  EXPECT_EQ(at(pixels, windowWidth(), 499, 190), kWhite);
  // Right of the picture the bar is black too.
  EXPECT_EQ(at(pixels, windowWidth(), 505, 100), kBlack);
  // Across the boundary between red and green the colours blend.
  int blended = 0;
  for (int x = 240; x < 260; ++x) {
    const Colour c = at(pixels, windowWidth(), x, 80);
    if (c[0] > 10 && c[0] < 245 && c[1] > 10 && c[1] < 245) ++blended;
  }
  EXPECT_GE(blended, 2) << "no blended pixels: not a linear scale";
}

}  // namespace
