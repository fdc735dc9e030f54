// resizeViewport, initRenderState and the size message, checked with glGet in
// a real context.
#include <GL/glew.h>
#include <SDL.h>

#include <cmath>

#include "app/shell.h"
#include "gl_fixture.h"

// The frame's side of resizeViewport: the view it is told to bound its
// drawing by.
int toldViewWidth = -1;
int toldViewHeight = -1;
void setFrameView(int width, int height) {
  toldViewWidth = width;
  toldViewHeight = height;
}

namespace {

// Messes up everything the two functions set, so each check sees their work.
void scrambleState() {
  glViewport(3, 4, 5, 6);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(1.0f, 2.0f, 3.0f);
  glMatrixMode(GL_PROJECTION);
  glScalef(2.0f, 2.0f, 2.0f);
  // Leaves the texture matrix stack current, so the later check of GL_MATRIX_MODE passes after a
  // resize only if the resize itself went back to the modelview stack.
  glMatrixMode(GL_TEXTURE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_DEPTH_TEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glColorMaterial(GL_BACK, GL_EMISSION);
  glMateriali(GL_FRONT, GL_SHININESS, 7);
  glDepthFunc(GL_GREATER);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glClearColor(0.25f, 0.5f, 0.75f, 0.125f);
  glClearDepth(0.25);
  glShadeModel(GL_FLAT);
}

void expectMatrix(GLenum which, const double (&expected)[16]) {
  GLdouble m[16];
  glGetDoublev(which, m);
  for (int i = 0; i < 16; ++i) {
    // The tolerance grows with the expected value: 1e-5 for an element that should be 0, and about
    // 2.7e-5 for 1.732. GL may hold its matrices in single precision, so an exact comparison with
    // doubles would fail.
    EXPECT_NEAR(m[i], expected[i], 1e-5 * (1.0 + std::fabs(expected[i]))) << "element " << i;
  }
}

// gluPerspective(60°, aspect, 0.2, 5000), column-major.
void expectProjection(double aspect) {
  // Half of the 60 degree field of view gives f = 1 / tan(30°), about 1.732. With the aspect 2.0
  // of a 512 x 256 window the first element is then 0.866 and the sixth stays 1.732.
  const double f = 1.0 / std::tan(30.0 * 3.14159265358979323846 / 180.0);
  const double nearPlane = 0.2;
  const double farPlane = 5000.0;
  const double expected[16] = {f / aspect, 0, 0, 0,
                               0, f, 0, 0,
                               0, 0, (farPlane + nearPlane) / (nearPlane - farPlane), -1,
                               0, 0, 2.0 * farPlane * nearPlane / (nearPlane - farPlane), 0};
  expectMatrix(GL_PROJECTION_MATRIX, expected);
}

void expectInteger(GLenum name, GLint expected) {
  // Starts at -1, which none of the expected enum values equals, so a query that GL refuses and
  // leaves unwritten shows as a mismatch.
  GLint value = -1;
  glGetIntegerv(name, &value);
  EXPECT_EQ(value, expected) << "glGet 0x" << std::hex << name;
}

void expectClearColor(float r, float g, float b, float a) {
  GLfloat color[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
  EXPECT_FLOAT_EQ(color[0], r);
  EXPECT_FLOAT_EQ(color[1], g);
  EXPECT_FLOAT_EQ(color[2], b);
  EXPECT_FLOAT_EQ(color[3], a);
}

void expectViewport(int width, int height) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], width);
  EXPECT_EQ(viewport[3], height);
}

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct SizeCase {
  int width;
  int height;
  int viewportHeight;
  double aspect;
};

class ResizeViewport : public GlTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(ResizeViewport, SetsViewportProjectionAndState) {
  const SizeCase& c = GetParam();
  scrambleState();
  // These globals outlive a test. Putting them back to -1 keeps the numbers told in an earlier
  // case from passing for this one's.
  toldViewWidth = toldViewHeight = -1;
  resizeViewport(c.width, c.height);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  expectViewport(c.width, c.viewportHeight);
  EXPECT_EQ(toldViewWidth, c.width);
  EXPECT_EQ(toldViewHeight, c.viewportHeight);
  expectProjection(c.aspect);
  expectInteger(GL_MATRIX_MODE, GL_MODELVIEW);
  expectMatrix(GL_MODELVIEW_MATRIX, kIdentity);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // scrambleState switched the depth test off and a resize has to leave it off; initRenderState is
  // the one expected to turn it on, while the depth function is set by both.
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  expectInteger(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  expectInteger(GL_COLOR_MATERIAL_FACE, GL_FRONT);
  expectInteger(GL_COLOR_MATERIAL_PARAMETER, GL_AMBIENT_AND_DIFFUSE);
  GLint shininess = 0;
  glGetMaterialiv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 128);
  expectInteger(GL_DEPTH_FUNC, GL_LEQUAL);
  // GL_POLYGON_MODE answers with two values, one for front and one for back faces, so the query
  // needs room for both.
  GLint polygonMode[2];
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  EXPECT_EQ(polygonMode[1], GL_FILL);
  expectClearColor(0, 0, 0, 1);
  // 20.0 is asked for; GL keeps clear depths within [0, 1].
  GLdouble clearDepth = 0;
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  EXPECT_DOUBLE_EQ(clearDepth, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Shell, ResizeViewport,
                         testing::Values(SizeCase{512, 256, 256, 2.0},
                                         SizeCase{640, 0, 1, 640.0},  // minimised: height 0 → 1
                                         SizeCase{100, 300, 300, 100.0 / 300.0}));

TEST_F(GlTest, SizeMessageResizesFromItsWords) {
  scrambleState();
  // The low word of the packed parameter is the width and the high word the height: 300 and 200
  // give a 300 x 200 viewport and the aspect 1.5.
  EXPECT_EQ(windowProcedure(nullptr, kWmSize, kSizeRestored, makeLParam(300, 200)), 0);
  expectViewport(300, 200);
  expectProjection(1.5);
}

TEST_F(GlTest, InitRenderStateSetsTheStartingState) {
  scrambleState();
  // Culling is turned on after the scramble switched it off, so the check near the end would
  // notice initRenderState putting it either way but on.
  glEnable(GL_CULL_FACE);
  EXPECT_TRUE(initRenderState());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  expectInteger(GL_SHADE_MODEL, GL_SMOOTH);
  expectClearColor(0, 0, 0, 0.5f);
  GLdouble clearDepth = 0;
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  EXPECT_DOUBLE_EQ(clearDepth, 1.0);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  expectInteger(GL_DEPTH_FUNC, GL_LEQUAL);
  expectInteger(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
  GLint polygonMode[2];
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  EXPECT_EQ(polygonMode[1], GL_FILL);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D));
  // What it does not touch stays as it was.
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // 3 and 6 are the x and the height from scrambleState's glViewport(3, 4, 5, 6).
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[3], 6);
}

TEST_F(GlTest, InitRenderStateNeedsACurrentContext) {
  // Window and context are kept so that the context can be made current again below; the last
  // check, and whatever the fixture does with GL afterwards, need it.
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  ASSERT_NE(context, nullptr);
  // Flat shading is the opposite of what initRenderState sets. Finding it unchanged after the
  // refused call shows that no state reached this context.
  glShadeModel(GL_FLAT);
  ASSERT_EQ(SDL_GL_MakeCurrent(window, nullptr), 0);
  EXPECT_FALSE(initRenderState());
  ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0);
  expectInteger(GL_SHADE_MODEL, GL_FLAT);
}

}  // namespace
