// The GL fixture itself: a context that draws and reads back what it drew.
#include <GL/glew.h>

#include "gl_fixture.h"

TEST_F(GlTest, ClearsAndReadsBackTheBackBuffer) {
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<std::uint8_t> pixel = readPixels(511, 255, 1, 1);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_TRUE(GLEW_ARB_shader_objects);
}
