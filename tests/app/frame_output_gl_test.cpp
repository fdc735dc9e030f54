// The frame output in a real context: the frame is drawn offscreen at its
// own size (and copied from there), then drawn into the window's back
// buffer between black bars, nearest-neighbour for whole multiples and
// linear otherwise, leaving the frame's GL state as it was.
#include <GL/glew.h>

#include <array>
#include <vector>

#include "app/frame_output.h"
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

class FrameOutputGl : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_TRUE(startFrameOutput(kFrameWidth, kFrameHeight));
    ASSERT_TRUE(frameOutputRunning());
    // The window's back buffer starts out blue, so anything the output does
    // not draw shows.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fill(0, 0, windowWidth(), windowHeight(), kBlue);
  }
  void TearDown() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
};

TEST_F(FrameOutputGl, TheFrameIsDrawnAndCopiedOffscreenAtItsOwnSize) {
  GLint windowDepth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &windowDepth);

  beginFrame();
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

TEST_F(FrameOutputGl, AWholeMultipleIsDrawnNearestBetweenBlackBars) {
  beginFrame();
  drawQuadrants();
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  endFrame(windowWidth(), windowHeight());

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

TEST_F(FrameOutputGl, AnyOtherScaleIsDrawnLinearly) {
  beginFrame();
  drawQuadrants();
  // 64 × 16 into 500 × 256: 500 × 125 (7.8125 times), 65 rows above, 66 below.
  endFrame(500, 256);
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

// What the frame leaves set (its viewport, its matrices, depth test and
// culling, its texture and colour) is as it was after the frame has been
// shown; and the picture shows the texels, not the texels times the
// current colour.
TEST_F(FrameOutputGl, ShowingTheFrameLeavesTheFramesStateAsItWas) {
  beginFrame();
  drawQuadrants();
  glViewport(0, 0, kFrameWidth, kFrameHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.5, 0.5, 0.2, 5000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1.0f, 2.0f, -3.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(0.5f, 0.25f, 0.75f, 1.0f);
  GLfloat projectionBefore[16], modelviewBefore[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore);

  endFrame(512, 128);

  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kFrameWidth);
  EXPECT_EQ(viewport[3], kFrameHeight);
  GLfloat projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(projection[i], projectionBefore[i]) << i;
    EXPECT_FLOAT_EQ(modelview[i], modelviewBefore[i]) << i;
  }
  GLint matrixMode = 0, bound = 0, environment = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
  EXPECT_EQ(matrixMode, GL_MODELVIEW);
  EXPECT_EQ(GLuint(bound), texture);
  EXPECT_EQ(environment, GL_MODULATE);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 0.5f);
  glDeleteTextures(1, &texture);

  // 64 × 16 into 512 × 128: eight times, the whole window.
  const std::vector<std::uint8_t> pixels = readPixels(0, 0, 512, 128);
  EXPECT_EQ(at(pixels, 512, 0, 0), kRed);
  EXPECT_EQ(at(pixels, 512, 511, 0), kGreen);
  EXPECT_EQ(at(pixels, 512, 0, 127), kBlue);
  EXPECT_EQ(at(pixels, 512, 511, 127), kWhite);
}

// readFrame gives the frame as composed offscreen, bottom row first, not
// what the window shows.
TEST_F(FrameOutputGl, ReadFrameReadsTheOffscreenFrame) {
  beginFrame();
  drawQuadrants();
  endFrame(windowWidth(), windowHeight(), 2);
  std::vector<std::uint8_t> rgb(kFrameWidth * kFrameHeight * 3);
  readFrame(kFrameWidth, kFrameHeight, rgb.data());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const auto rgbAt = [&](int x, int y) {
    const std::size_t i = (std::size_t(y) * kFrameWidth + std::size_t(x)) * 3;
    return Colour{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  EXPECT_EQ(rgbAt(0, 0), kRed);
  EXPECT_EQ(rgbAt(kFrameWidth - 1, 0), kGreen);
  EXPECT_EQ(rgbAt(0, kFrameHeight - 1), kBlue);
  EXPECT_EQ(rgbAt(kFrameWidth - 1, kFrameHeight - 1), kWhite);
  GLint read = -1;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  EXPECT_EQ(read, 0) << "the window's framebuffer stays bound";
}

}  // namespace
