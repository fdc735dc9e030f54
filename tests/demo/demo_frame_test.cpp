// The demo's set-up and frames in a real GL context, on a small archive made
// by the test: its own layer images and shaders, a recording clock and music
// output.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "demo/demo.h"
#include "bytes.h"
#include "encode_image.h"
#include "demo/demo_clock.h"
#include "demo/demo_entries.h"
#include "demo/demo_objects.h"
#include "gl_fixture.h"
#include "platform/music_output.h"
#include "platform/periodic_timer.h"
#include "shader/shader_program.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> events;

class RecordingClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned periodMs, unsigned resolutionMs, TickFunction tick,
                         std::uintptr_t) override {
    events.push_back("clock " + std::to_string(periodMs) + "/" + std::to_string(resolutionMs));
    started = tick;
    return 7;
  }
  TickFunction started = nullptr;
};

class RecordingMusic final : public MusicOutput {
 public:
  bool init(unsigned frequency) override {
    events.push_back("init " + std::to_string(frequency));
    return true;
  }
  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) override {
    events.push_back("load " + std::to_string(size) + (loop ? " loop" : ""));
    loaded.assign(data, data + size);
    return 3;
  }
  bool start() override {
    events.push_back("start");
    return true;
  }
  bool play(std::uint32_t handle, bool restart) override {
    events.push_back("play " + std::to_string(handle) + (restart ? " restart" : ""));
    return true;
  }
  bool cue(std::uint32_t handle, std::uint64_t frames) override {
    events.push_back("cue " + std::to_string(handle) + " at " + std::to_string(frames));
    return true;
  }
  Bytes loaded;
};

// w × h RGB picture, top row first, every pixel from colourAt(x, y).
template <typename ColourAt>
Bytes png(int w, int h, ColourAt colourAt) {
  Bytes rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::array<std::uint8_t, 3> c = colourAt(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  return encodePngRgb(w, h, rgb);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const char* kPassVertex =
    "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_FrontColor = gl_Color;"
    " gl_Position = ftransform(); }";
const char* kLightingFragment =
    "uniform vec3 LightPosition; uniform float DiffuseWarm; uniform float DiffuseCool;"
    "uniform vec3 CoolColor; uniform vec3 WarmColor; uniform vec3 SurfaceColor;"
    "void main() { gl_FragColor = gl_Color; }";
// The glow program shows its texture unchanged, so tests see the copy.
const char* kGlowFragment =
    "uniform sampler2D picture; uniform float ile;"
    "void main() { gl_FragColor = texture2D(picture, gl_TexCoord[0].st) + vec4(ile * 0.0); }";

struct Layers {
  Bytes greetings;
  Bytes overlay;
};

// The sources of the two programs, by archive entry.
struct Shaders {
  std::string lightingVertex, lightingFragment, glowVertex, glowFragment;
};

Shaders testShaders() { return {kPassVertex, kLightingFragment, kPassVertex, kGlowFragment}; }

// The content's own shaders, as the build packed them into its archive.
Shaders builtShaders() {
  Archive built;
  if (!built.open(QV_BINARY_DIR "/tamrik.qvo")) return {};
  auto entry = [&built](const char* name) {
    std::uint8_t* bytes = built.extract(name);
    if (!bytes) return std::string();
    std::string source(bytes, bytes + built.entrySize(name));
    std::free(bytes);
    return source;
  };
  return {entry(kLightingVertexEntry), entry(kLightingFragmentEntry), entry(kGlowVertexEntry),
          entry(kGlowFragmentEntry)};
}

class DemoFrameTest : public GlTest {
 protected:
  // Writes the archive into a fresh working folder, runs the set-up there.
  void setUpDemo(const Layers& layers, const Shaders& shaders = testShaders(),
                 DemoOptions options = DemoOptions()) {
    ArchiveWriter writer;
    std::string error;
    writer.add(kLightingVertexEntry, text(shaders.lightingVertex), &error);
    writer.add(kLightingFragmentEntry, text(shaders.lightingFragment), &error);
    writer.add(kGlowVertexEntry, text(shaders.glowVertex), &error);
    writer.add(kGlowFragmentEntry, text(shaders.glowFragment), &error);
    writer.add(kSceneCopyEntry, png(4, 4, [](int, int) { return std::array<std::uint8_t, 3>{0, 0, 0}; }),
               &error);
    writer.add(kGreetingsEntry, layers.greetings, &error);
    writer.add(kFrameOverlayEntry, layers.overlay, &error);
    writer.add(kMusicEntry, text("not really music"), &error);
    ASSERT_TRUE(writer.write(dir.file("tamrik.qvo"), &error)) << error;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    events.clear();
    useDemoServices(clock, music);
    testing::internal::CaptureStdout();
    // The archive holds only what the frame draws from: no scene, no music.
    options.tellUnreadableContent = false;
    setupDemo(options);
    console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(previous), 0);
    demoClock.currentFrame = 0;
    demoClock.scrollTime = 0;
  }

  // The greetings strip: its top ten of 64 rows red, the rest green. The
  // overlay: white.
  static Layers plainLayers() {
    return {png(8, 64, [](int, int y) {
              return y < 10 ? std::array<std::uint8_t, 3>{255, 0, 0} : std::array<std::uint8_t, 3>{0, 255, 0};
            }),
            png(16, 16, [](int, int) { return std::array<std::uint8_t, 3>{255, 255, 255}; })};
  }

  TempDir dir;
  RecordingClock clock;
  RecordingMusic music;
  std::string console;
};

TEST_F(DemoFrameTest, SetUpStartsTheClockJustBeforePlayback) {
  setUpDemo(plainLayers());
  std::vector<std::string> expected = {"init 44100", "load 16 loop", "start", "clock 20/10",
                                       "play 3 restart"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(music.loaded, text("not really music"));
  EXPECT_EQ(clock.started, &onClockTick);
  EXPECT_EQ(clockTimer, 7u);
  // Without a scene the wrap limit is the scene's own default.
  EXPECT_NE(console.find("Plik tamrik.3ds nie zostal odnaleziony w archiwum."), std::string::npos);
  EXPECT_NE(sceneCopyTexture, 0u);
  EXPECT_NE(greetingsTexture, 0u);
  EXPECT_NE(frameOverlayTexture, 0u);
  GLint wrap = 0;
  glBindTexture(GL_TEXTURE_2D, sceneCopyTexture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, greetingsTexture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
  EXPECT_EQ(wrap, GL_REPEAT);
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  // The console shows the set-up in its order: programs, scene, layers, music.
  std::size_t lighting = console.find("Ladowanie pliku lightingII.frag");
  std::size_t glow = console.find("Ladowanie pliku glow.frag");
  std::size_t black = console.find("Ladowanie pliku black.png");
  std::size_t ramka = console.find("Ladowanie pliku ramka.png");
  std::size_t jingle = console.find("Ladowanie pliku jingle.mo3");
  EXPECT_LT(lighting, glow);
  EXPECT_LT(glow, black);
  EXPECT_LT(black, ramka);
  EXPECT_LT(ramka, jingle);
  EXPECT_NE(jingle, std::string::npos);
}

// A start into the demo: the music is cued there before its device starts,
// the clock moved there through its tick function before it starts, and
// the music then plays from where it was cued, not from its beginning.
TEST_F(DemoFrameTest, SetUpWithAStartCuesTheMusicAndMovesTheClockThere) {
  const std::uint64_t before = clockTicks();
  DemoOptions options;
  options.startTicks = 1000;  // 20 s
  setUpDemo(plainLayers(), testShaders(), options);
  std::vector<std::string> expected = {"init 44100", "load 16 loop", "cue 3 at 882000", "start",
                                       "clock 20/10", "play 3"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(clockTicks(), before + 1000);
}

TEST_F(DemoFrameTest, DrawQuadGivesFourCornersCounterClockwiseWithTheirTexels) {
  std::vector<GLfloat> feedback(256);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, -1, 1);  // window coordinates are then (x + 4) * 64, (y + 4) * 32
  glMatrixMode(GL_MODELVIEW);
  glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
  glRenderMode(GL_FEEDBACK);
  drawQuad(2.0f, 6.0f, 0);  // height 2, width 6
  GLint values = glRenderMode(GL_RENDER);
  // Quads come back as a polygon token, its vertex count and the vertices:
  // x, y, z, then colour (4), then texture coordinate (4).
  ASSERT_GT(values, 0);
  // Polygons come back as a token, a vertex count and the vertices (x, y, z,
  // colour, texture coordinate: 11 values); the quad may come back split into
  // triangles. Every polygon must turn counter-clockwise, and the corners must
  // be the four expected ones, each with its own texture coordinate.
  struct Corner {
    float x, y, s, t;
    bool operator<(const Corner& o) const {
      return std::tie(x, y, s, t) < std::tie(o.x, o.y, o.s, o.t);
    }
    bool operator==(const Corner& o) const { return x == o.x && y == o.y && s == o.s && t == o.t; }
  };
  std::vector<Corner> corners;
  for (GLint i = 0; i < values;) {
    ASSERT_EQ(feedback[std::size_t(i)], GLfloat(GL_POLYGON_TOKEN));
    int count = int(feedback[std::size_t(i + 1)]);
    double twiceArea = 0;
    for (int k = 0; k < count; ++k) {
      const GLfloat* v = &feedback[std::size_t(i + 2 + 11 * k)];
      const GLfloat* next = &feedback[std::size_t(i + 2 + 11 * ((k + 1) % count))];
      twiceArea += double(v[0]) * next[1] - double(next[0]) * v[1];
      Corner c{v[0] / 64 - 4, v[1] / 32 - 4, v[7], v[8]};
      if (std::find(corners.begin(), corners.end(), c) == corners.end()) corners.push_back(c);
    }
    EXPECT_GT(twiceArea, 0) << "polygon at " << i << " turns clockwise";
    i += 2 + 11 * count;
  }
  std::sort(corners.begin(), corners.end());
  std::vector<Corner> expected = {{-3, -1, 0, 0}, {-3, 1, 0, 1}, {3, -1, 1, 0}, {3, 1, 1, 1}};
  EXPECT_TRUE(corners == expected);
}

// With the shell's projection: 60 degrees, aspect 2, near 0.2, far 5000.
void shellProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, 2.0, 0.2, 5000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

std::array<int, 3> pixelAt(int x, int y) {
  std::vector<std::uint8_t> p = GlTest::readPixels(x, y, 1, 1);
  return {p[0], p[1], p[2]};
}

TEST_F(DemoFrameTest, TheOverlayMultipliesWhiteKeepsBlackBlacksOut) {
  // The overlay's left half white, its right half black.
  Layers layers = plainLayers();
  layers.overlay = png(16, 16, [](int x, int) {
    return x < 8 ? std::array<std::uint8_t, 3>{255, 255, 255} : std::array<std::uint8_t, 3>{0, 0, 0};
  });
  setUpDemo(layers);
  shellProjection();
  renderFrame();
  // Right of the middle: black whatever lay beneath.
  for (int x : {300, 400, 480})
    for (int y : {10, 128, 245}) EXPECT_EQ(pixelAt(x, y), (std::array<int, 3>{0, 0, 0})) << x << "," << y;
  // Left: the glow quad shows the copied picture (the warm clear colour,
  // since there is no scene), unchanged by the white overlay.
  std::array<int, 3> left = pixelAt(100, 128);
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[1], 230);
  EXPECT_NEAR(left[2], 179, 1);
}

TEST_F(DemoFrameTest, TheStripScrollsWithTheClock) {
  setUpDemo(plainLayers());
  shellProjection();
  // The strip is 60 high, centred 23 below the view's centre at distance 10,
  // so the view shows its texture from t = 0.79 to 0.98: at scroll time 0 the
  // boundary at t = 0.84 (below the red rows) lies in the lower third.
  renderFrame();
  std::array<int, 3> red{255, 0, 0}, green{0, 255, 0};
  EXPECT_EQ(pixelAt(400, 200), red);
  EXPECT_EQ(pixelAt(400, 60), green);
  // The texture moves up by 1/280 of its height per unit of scroll time:
  // after 35 units (t shifted by 0.125) green reaches past the upper probe.
  demoClock.scrollTime = 35.0f;
  renderFrame();
  EXPECT_EQ(pixelAt(400, 200), green);
  // One whole texture height (280 units) later it repeats.
  demoClock.scrollTime = 280.0f;
  renderFrame();
  EXPECT_EQ(pixelAt(400, 200), red);
  EXPECT_EQ(pixelAt(400, 60), green);
}

// The values a frame gives the content's programs, read back from them. Each
// uniform first gets a value the frame never uses, so a zero read back is one
// the frame set; setting it with the wrong number of components would leave
// the stand-in value (and raise a GL error).
TEST_F(DemoFrameTest, TheFrameGivesTheContentProgramsTheirUniforms) {
  Shaders built = builtShaders();
  ASSERT_FALSE(built.lightingVertex.empty()) << "no lightingII.vert in the build's tamrik.qvo";
  ASSERT_FALSE(built.glowFragment.empty()) << "no glow.frag in the build's tamrik.qvo";
  setUpDemo(plainLayers(), built);
  ASSERT_TRUE(lightingProgram && lightingProgram->handle() != 0);
  ASSERT_TRUE(glowProgram && glowProgram->handle() != 0);
  struct Uniform {
    ShaderProgram* program;
    const char* name;
    std::vector<GLfloat> value;
  };
  const std::vector<Uniform> uniforms = {
      {lightingProgram, "LightPosition", {0.0f, 0.0f, 0.0f}},
      {lightingProgram, "DiffuseWarm", {0.45f}},
      {lightingProgram, "DiffuseCool", {1.45f}},
      {lightingProgram, "CoolColor", {0.5f, 0.5f, 0.5f}},
      {lightingProgram, "WarmColor", {0.0f, 0.0f, 0.0f}},
      {lightingProgram, "SurfaceColor", {0.0f, 0.0f, 0.0f}},
      {glowProgram, "ile", {0.002f}},
  };
  for (const Uniform& u : uniforms) {
    GLint location = glGetUniformLocation(u.program->handle(), u.name);
    ASSERT_GE(location, 0) << u.name << " is not used by the content's program";
    glUseProgram(u.program->handle());
    if (u.value.size() == 3)
      glUniform3f(location, 7.0f, 7.0f, 7.0f);
    else
      glUniform1f(location, 7.0f);
  }
  glUseProgram(0);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "a uniform's type is not the one the frame sets";

  shellProjection();
  renderFrame();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (const Uniform& u : uniforms) {
    GLint location = glGetUniformLocation(u.program->handle(), u.name);
    GLfloat read[4] = {-1, -1, -1, -1};
    glGetUniformfv(u.program->handle(), location, read);
    EXPECT_EQ(std::vector<GLfloat>(read, read + u.value.size()), u.value) << u.name;
  }
}

TEST_F(DemoFrameTest, EachFrameCopiesTheLowerLeft512By256AndLeavesItsState) {
  setUpDemo(plainLayers());
  shellProjection();
  renderFrame();
  GLint w = 0, h = 0, format = 0;
  glBindTexture(GL_TEXTURE_2D, sceneCopyTexture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  EXPECT_TRUE(format == GL_RGB || format == GL_RGB8) << format;
  std::vector<std::uint8_t> copy(512 * 256 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copy.data());
  EXPECT_EQ(copy[0], 255);
  EXPECT_EQ(copy[1], 230);
  EXPECT_NEAR(copy[2], 179, 1);

  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint program = -1, matrixMode = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(matrixMode, GL_MODELVIEW);
  GLfloat textureMatrix[16];
  glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(textureMatrix[i], (i % 5 == 0) ? 1.0f : 0.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
