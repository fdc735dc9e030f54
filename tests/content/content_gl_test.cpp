// The content in a real OpenGL context (Mesa under Xvfb): both shader
// programs compile and link without a word in their logs and use the
// uniforms the frame sets, and the scene drawn through the lighting program
// under the demo's projection gives a lit, textured, moving picture.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>
#include <set>
#include <string>

#include "archive/archive.h"
#include "content_entries.h"
#include "gl_fixture.h"
#include "scene/scene.h"
#include "shader/shader_program.h"

namespace {

// A missing entry gives an empty string, which compile() reports by name.
std::string sourceOf(const char* entry) {
  Bytes bytes = archiveEntry(entry);
  return std::string(bytes.begin(), bytes.end());
}

// GL counts the terminating NUL in the log length, so returning through c_str() cuts the text
// there and an empty log compares equal to "".
std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(std::size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, &log[0]);
  return log.c_str();
}

std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(std::size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, &log[0]);
  return log.c_str();
}

// The checks are EXPECTs, so a shader that fails still yields its handle and link() goes on to
// report its own log. A log with any text fails the test even when compilation succeeded, so
// warnings count too.
GLuint compile(GLenum type, const char* entry) {
  std::string source = sourceOf(entry);
  EXPECT_FALSE(source.empty()) << entry << " is not in the archive";
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok) << entry << ":\n" << shaderLog(shader);
  EXPECT_EQ(shaderLog(shader), "") << entry;
  return shader;
}

GLuint link(const char* vertexEntry, const char* fragmentEntry) {
  GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, vertexEntry));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentEntry));
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  EXPECT_TRUE(ok) << programLog(program);
  EXPECT_EQ(programLog(program), "");
  return program;
}


class ContentGl : public GlTest {
 protected:
  // The scene pass of the demo's frame, read back.
  static std::vector<std::uint8_t> drawScene(Scene& scene, ShaderProgram& lighting, float frame) {
    // gluPerspective multiplies the current matrix, hence the identity first. The aspect of 2.0
    // matches the 512 x 256 pixels read back.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 2.0, 0.2, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    // Stored as bytes this is 255, 230, 178, the value the picture test counts as uncovered
    // background; change the two together.
    glClearColor(1.0f, 0.9f, 0.7f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    for (int pass = 0; pass < 2; ++pass) {  // a draw shows the pose the previous one evaluated
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // Starting each pass from identity keeps whatever the first draw left in the modelview
      // matrix out of the second.
      glLoadIdentity();
      lighting.bind();
      lighting.setUniform("LightPosition", 3, 0.0, 0.0, 0.0);
      lighting.setUniform("DiffuseWarm", 1, 0.45);
      lighting.setUniform("DiffuseCool", 1, 1.45);
      lighting.setUniform("CoolColor", 3, 0.5, 0.5, 0.5);
      lighting.setUniform("WarmColor", 3, 0.0, 0.0, 0.0);
      lighting.setUniform("SurfaceColor", 3, 0.0, 0.0, 0.0);
      scene.draw(frame);
      lighting.unbind();
    }
    return readPixels(0, 0, 512, 256);
  }
};

TEST_F(ContentGl, LightingProgramBuildsCleanAndUsesTheFrameUniforms) {
  GLuint program = link(kLightingVertexEntry, kLightingFragmentEntry);
  // A location is -1 for a uniform that is declared but has no effect on the output, so this
  // checks use and not just declaration.
  for (const char* name : {"LightPosition", "DiffuseWarm", "DiffuseCool", "CoolColor", "WarmColor",
                           "SurfaceColor"})
    EXPECT_GE(glGetUniformLocation(program, name), 0) << name << " is not used";
  // The texture comes from unit 0: the program's one sampler keeps its default.
  GLint sampler = glGetUniformLocation(program, "surfaceTexture");
  ASSERT_GE(sampler, 0);
  // Starts at -1 so that a query which writes nothing cannot pass for unit 0.
  GLint unit = -1;
  glGetUniformiv(program, sampler, &unit);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ContentGl, GlowProgramBuildsCleanAndUsesIle) {
  GLuint program = link(kGlowVertexEntry, kGlowFragmentEntry);
  EXPECT_GE(glGetUniformLocation(program, "ile"), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ContentGl, SceneGivesALitTexturedMovingPicture) {
  static Archive archive;
  // The archive must be open before the program and the scene are built, as both read their
  // entries from it.
  ASSERT_TRUE(archive.open(builtArchivePath().c_str()));
  static ShaderProgram lighting;
  ASSERT_TRUE(lighting.buildFromArchive(kLightingVertexEntry, kLightingFragmentEntry, &archive));
  static Scene scene;
  scene.load(kSceneEntry, &archive);
  ASSERT_NE(scene.file, nullptr);

  std::vector<std::uint8_t> first = drawScene(scene, lighting, 1.0f);
  std::vector<std::uint8_t> later = drawScene(scene, lighting, 400.0f);
  // Only the middle of the picture reaches the screen (the glow quad shows
  // about x 160 … 380 of it): look there.
  std::set<std::uint32_t> colours;
  int clear = 0, blownOut = 0, changed = 0, total = 0;
  // The window is 220 x 236, or 51920 pixels, so the limits below come to 2596 white pixels at
  // most and more than 5192 changed ones.
  for (int y = 10; y < 246; ++y)
    for (int x = 160; x < 380; ++x) {
      // Four bytes a pixel in rows of 512: x 160, y 10 starts at byte 21120.
      const std::uint8_t* p = &first[(std::size_t(y) * 512 + std::size_t(x)) * 4];
      const std::uint8_t* q = &later[(std::size_t(y) * 512 + std::size_t(x)) * 4];
      colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
      if (p[0] == 255 && p[1] == 230 && p[2] == 178) ++clear;
      if (p[0] > 250 && p[1] > 250 && p[2] > 250) ++blownOut;
      // Only red and green are compared, and their differences are summed: 12 and 12 make 24 and
      // do not count, 12 and 13 do.
      if (std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[1]) - int(q[1])) > 24) ++changed;
      ++total;
    }
  EXPECT_EQ(clear, 0) << "the sky dome should cover the whole view";
  EXPECT_GT(colours.size(), 3000u) << "a lit, textured picture has many colours";
  EXPECT_LT(blownOut, total / 20) << "too much of the picture is white";
  EXPECT_GT(changed, total / 10) << "the picture should move between frames 1 and 400";
}

}  // namespace
