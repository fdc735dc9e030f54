// Scene loading and drawing in a real GL context, on small scenes written by
// lib3ds's writer and packed into a real archive with real PNG textures.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/node.h>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "gl_fixture.h"
#include "scene/scene.h"
#include "scene_builder.h"
#include "temp_dir.h"

namespace {

// A 2 × 2 PNG of one colour.
std::vector<std::uint8_t> solidPng(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Twelve bytes: four RGB pixels in rows of 6 bytes with no padding. The stride argument of 0
  // below tells libpng to work that row length out itself.
  std::uint8_t pixels[2 * 2 * 3];
  for (int i = 0; i < 4; ++i) {
    pixels[3 * i] = r;
    pixels[3 * i + 1] = g;
    pixels[3 * i + 2] = b;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing but the needed byte count into size. The second call
  // fills the buffer and sets size to what it really wrote, and the final resize trims to that.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr);
  bytes.resize(size);
  return bytes;
}

// An archive holding "tamrik.3ds" (unless `scene` is null) and the textures,
// opened, and a Scene to load from it.
struct LoadedScene {
  // Members are destroyed in reverse order, so the scene and the archive are gone before the
  // folder that holds the archive file. The destructor's body runs before all of that, while
  // scene.file can still be read.
  TempDir dir;
  Archive archive;
  Scene scene;

  ~LoadedScene() {
    // The program keeps its scene for the whole run; tests release it.
    if (scene.file) lib3ds_file_free(scene.file);
  }
};

// Writes the entries to a temporary archive and opens it, but loads nothing, so a caller can set
// up GL state or a capture before calling load. The checks are EXPECT rather than ASSERT because a
// fatal gtest assertion can only be used in a function returning void. The result is held by
// pointer, as a copy would free scene.file twice.
std::unique_ptr<LoadedScene> archiveWith(const std::vector<std::uint8_t>* scene,
                                         const std::map<std::string, std::vector<std::uint8_t>>& files) {
  auto loaded = std::make_unique<LoadedScene>();
  ArchiveWriter writer;
  std::string error;
  if (scene) {
    EXPECT_TRUE(writer.add("tamrik.3ds", *scene, &error)) << error;
  }
  for (const auto& f : files) EXPECT_TRUE(writer.add(f.first, f.second, &error)) << error;
  std::string path = loaded->dir.file("tamrik.qvo");
  EXPECT_TRUE(writer.write(path, &error)) << error;
  // Whatever open prints is dropped here, so a console text captured around load starts with
  // load's own lines. Googletest allows one stdout capture at a time, so this one has to end
  // before the caller begins the next.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(loaded->archive.open(path.c_str()));
  testing::internal::GetCapturedStdout();
  return loaded;
}

// Builds the archive and loads the scene from it, which also runs the scene's first draw. load
// returns true even when the scene is refused, so a test that needs the scene has to check
// scene.file as well. Pass console to get the lines printed during load; otherwise they are
// swallowed.
std::unique_ptr<LoadedScene> loadScene(const std::vector<std::uint8_t>& scene,
                                       const std::map<std::string, std::vector<std::uint8_t>>& files = {},
                                       std::string* console = nullptr) {
  auto loaded = archiveWith(&scene, files);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(loaded->scene.load("tamrik.3ds", &loaded->archive));
  std::string lines = testing::internal::GetCapturedStdout();
  if (console) *console = lines;
  return loaded;
}

// The camera stands 10 units from the origin on the negative Y axis and looks along +Y, so X runs
// across the window and the file's Z runs up it.
const Vec3 kCameraAt{0, -10, 0};
const Vec3 kLookAt{0, 0, 0};

// Window pixels where a unit square at x = -3, 0, +3 (y = 0) shows up.
const int kLeftX = 189;
// With a field of view of 60 degrees, half the height at distance 10 is 10 * tan(30) = 5.77 units,
// spread over 128 pixels: about 22.2 pixels a unit. Three units are then 66.5 pixels, which puts
// the squares near 256 - 66.5 = 189.5 and 256 + 66.5 = 322.5. Changing the projection in SetUp or
// the camera distance moves all these points.
const int kCentreX = 256;
const int kRightX = 323;
const int kMiddleY = 128;

// Fixture for the scene tests: a GL context with a known projection and its lights off, plus
// helpers that classify single pixels. The tests load a scene, draw it with drawFresh and look at
// a few fixed points.
class SceneTest : public GlTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, as every GL call below needs its context. The aspect ratio of 2
    // matches a window whose centre is at (256, 128).
    GlTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 2, 0.2, 5000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Lights start disabled so that a later glIsEnabled tells what loading the scene did. Eight is
    // the number of lights every fixed-function OpenGL offers at least.
    for (int i = 0; i < 8; ++i) glDisable(GLenum(GL_LIGHT0 + i));
    glDisable(GL_COLOR_MATERIAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Clears, then draws. The frame given here is evaluated for the next draw, while this one shows
  // the pose left by the draw before it, or by load. To see a moving object at a given frame, call
  // it twice.
  static void drawFresh(Scene* scene, float frame) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->draw(frame);
  }

  static std::vector<std::uint8_t> pixel(int x, int y) { return readPixels(x, y, 1, 1); }
  static bool lit(int x, int y) {
    std::vector<std::uint8_t> p = pixel(x, y);
    // Asks for near white in all three channels. A pure green pixel is neither lit nor dark, so a
    // failed lit() does not mean that nothing was drawn there, and coloured squares are checked
    // channel by channel.
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  }
  static bool dark(int x, int y) {
    std::vector<std::uint8_t> p = pixel(x, y);
    return p[0] < 20 && p[1] < 20 && p[2] < 20;
  }
};

// --- Loading -------------------------------------------------------------------

TEST_F(SceneTest, FillsSlotsInMaterialNameOrderWithTheirConsoleLines) {
  // The materials go in as b, a, c, but the slots are expected in the order of the material names,
  // so slot 0 is mat_a. The texture name B.PNG has to find the entry b.png, which makes the lookup
  // blind to case, while the slot keeps the spelling from the scene.
  SceneBuilder b;
  b.addMaterial("mat_b", "B.PNG", {1, 1, 1}, 0.5f);
  b.addMaterial("mat_a", "a.png");
  b.addMaterial("mat_c", "missing.jpg", {1, 1, 1}, 0.25f);
  std::string console;
  auto loaded = loadScene(b.bytes(), {{"a.png", solidPng(0, 255, 0)}, {"b.png", solidPng(255, 0, 0)}},
                          &console);

  Scene& s = loaded->scene;
  const char* names[3] = {"a.png", "B.PNG", "missing.jpg"};
  const bool loadedFromTheArchive[3] = {true, true, false};
  for (int i = 0; i < 3; ++i) {
    // A texture that is missing from the archive still gets a GL texture of its own. Only
    // textureLoaded tells it from a real image, so a nonzero texture is no proof that the file was
    // found.
    EXPECT_NE(s.materialSlots[i].texture, 0u) << i;
    EXPECT_STREQ(s.materialSlots[i].textureName, names[i]) << i;
    EXPECT_EQ(s.materialSlots[i].textureLoaded, loadedFromTheArchive[i]) << i;
  }
  EXPECT_NE(s.materialSlots[0].texture, s.materialSlots[1].texture);
  for (int i = 3; i < kMaterialSlotCount; ++i) {
    EXPECT_EQ(s.materialSlots[i].texture, 0u) << i;
    EXPECT_STREQ(s.materialSlots[i].textureName, "") << i;
  }

  std::size_t a = console.find("Laduje teksture : a.png\nTransparency: 0.000000\n");
  std::size_t bLines = console.find("Laduje teksture : B.PNG\nTransparency: 0.500000\n");
  std::size_t c = console.find("Laduje teksture : missing.jpg\nTransparency: 0.250000\n");
  ASSERT_NE(a, std::string::npos) << console;
  ASSERT_NE(bLines, std::string::npos) << console;
  ASSERT_NE(c, std::string::npos) << console;
  EXPECT_LT(a, bLines);
  EXPECT_LT(bLines, c);
  // If the scene's line were absent, find would return npos, the largest value there is, and this
  // comparison would fail too.
  EXPECT_LT(console.find("tamrik.3ds"), a) << "the scene entry is extracted first";

  // The decoded image is in the first slot; the missing one got one white texel.
  GLint width = 0;
  glBindTexture(GL_TEXTURE_2D, s.materialSlots[0].texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 2);
  glBindTexture(GL_TEXTURE_2D, s.materialSlots[2].texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 1);
  // The raw bytes of the scene entry are not held on to once load has returned.
  EXPECT_EQ(s.entryBytes, nullptr);
}

TEST_F(SceneTest, MaterialsAfterThe127thGetNoSlot) {
  SceneBuilder b;
  for (int i = 0; i < 130; ++i) {
    char name[16];
    // The zero padding makes name order equal to number order: m000 to m126 take the slots, and
    // m127, m128 and m129 are left over. Without it, m10 would sort before m2.
    std::snprintf(name, sizeof name, "m%03d", i);
    b.addMaterial(name, std::string(name) + ".png");
  }
  std::string console;
  auto loaded = loadScene(b.bytes(), {}, &console);
  Scene& s = loaded->scene;
  for (int i = 0; i < kMaterialSlotCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%03d.png", i);
    EXPECT_STREQ(s.materialSlots[i].textureName, name);
    EXPECT_NE(s.materialSlots[i].texture, 0u);
  }
  // None of the textures is in the archive, yet each slot still announces its own. The count and
  // the search for m127.png together show that a material without a slot is passed over silently.
  std::size_t announced = 0;
  for (std::size_t at = console.find("Laduje teksture"); at != std::string::npos;
       at = console.find("Laduje teksture", at + 1)) {
    ++announced;
  }
  EXPECT_EQ(announced, std::size_t(kMaterialSlotCount));
  EXPECT_EQ(console.find("m127.png"), std::string::npos);
}

TEST_F(SceneTest, TextureNamesOfThe63CharactersLib3dsKeepsAreCopiedWhole) {
  // 59 letters and the 4 of ".png" give 63 characters, so the slot's name field needs 64 bytes
  // with the terminator. A shorter field would cut the name and break its comparison with the
  // material's texture name.
  const std::string longest = std::string(59, 'n') + ".png";
  ASSERT_EQ(longest.size(), 63u);
  SceneBuilder b;
  b.addMaterial("long", longest);
  auto loaded = loadScene(b.bytes());
  EXPECT_EQ(std::string(loaded->scene.materialSlots[0].textureName), longest);
}

TEST_F(SceneTest, NoMaterialsStillDrawsOnceAndEvaluatesFrameZero) {
  // load has to make its first draw even with no slot to fill, since that draw compiles the
  // display lists and evaluates frame 0. No draw is called in this test, so the list number and
  // the camera position below can only come from load.
  SceneBuilder b;
  b.addSquare("box", {0, 0, 0}, 1, "");
  b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 1);
  auto loaded = loadScene(b.bytes());
  Scene& s = loaded->scene;
  ASSERT_NE(s.file, nullptr);
  for (const MaterialTextureSlot& slot : s.materialSlots) EXPECT_EQ(slot.texture, 0u);
  Lib3dsNode* box = lib3ds_file_node_by_name(s.file, "box", LIB3DS_OBJECT_NODE);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->user.d, 0u) << "the first draw compiles the node's list";
  Lib3dsNode* camera = lib3ds_file_node_by_name(s.file, "Camera01", LIB3DS_CAMERA_NODE);
  EXPECT_FLOAT_EQ(camera->data.camera.pos[1], -10.0f) << "the first draw evaluates frame 0";
  EXPECT_STREQ(s.cameraName, "Camera01");
}

// One row of the frame count test: how the scene entry is spoiled, and what load should make of
// it. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct FrameCountCase {
  const char* name;
  int kind;  // 0 keyframer header, 1 no keyframer, 2 missing entry, 3 damaged entry
  std::int32_t frameCount;
  bool hasFile;
};

class SceneFrameCount : public SceneTest, public testing::WithParamInterface<FrameCountCase> {};

TEST_P(SceneFrameCount, ComesFromTheKeyframerHeaderOrDefaultsTo100) {
  const FrameCountCase& c = GetParam();
  SceneBuilder b;
  b.addSquare("box", {0, 0, 0}, 1, "");
  // Kind 1 writes a mesh but no node and no frame range, so the file loads without keyframer data
  // and the count falls back to 100.
  if (c.kind != 1) {
    b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
    b.setFrames(250);
  }
  std::vector<std::uint8_t> bytes = b.bytes();
  // Half of the bytes are cut off, so the entry is found and extracted but cannot be read as a
  // scene.
  if (c.kind == 3) bytes.resize(bytes.size() / 2);
  auto loaded = archiveWith(c.kind == 2 ? nullptr : &bytes, {});
  // The state is set to the opposite of what is expected, so the values read back at the end must
  // have been set by the scene and cannot be left over from the fixture.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_ALWAYS);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(loaded->scene.load("tamrik.3ds", &loaded->archive));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(loaded->scene.frameCount, c.frameCount);
  EXPECT_EQ(loaded->scene.file != nullptr, c.hasFile);
  // None of the four cases adds a camera, so this name is there without one in the file, and even
  // without a file.
  EXPECT_STREQ(loaded->scene.cameraName, "Camera01");

  // Even without a file, draw sets its depth and culling state.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  loaded->scene.draw(3.0f);
  GLint func = 0, face = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  glGetIntegerv(GL_CULL_FACE_MODE, &face);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(func, GL_LEQUAL);
  EXPECT_EQ(face, GL_BACK);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneFrameCount,
                         testing::Values(FrameCountCase{"keyframer_header", 0, 250, true},
                                         FrameCountCase{"no_keyframer", 1, 100, true},
                                         FrameCountCase{"missing_entry", 2, 100, false},
                                         FrameCountCase{"damaged_entry", 3, 100, false}),
                         [](const testing::TestParamInfo<FrameCountCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Refused scenes ------------------------------------------------------------

TEST_F(SceneTest, ASceneThatWouldCrashIsRefusedWithAConsoleLine) {
  SceneBuilder b;
  b.addSquare("box", {0, 0, 0}, 1, "");
  // Both keys stand at frame 3. No frame t satisfies 3 <= t < 3, so a repeating track has no pair
  // of keys to interpolate between. load must notice this before its first draw evaluates the
  // animation.
  Lib3dsNode* box = b.addObjectNode("box", 0, {{3, {0, 0, 0}}, {3, {1, 0, 0}}});
  box->data.object.pos_track.flags = LIB3DS_REPEAT;
  b.addCamera(kCameraAt, kLookAt, 1);
  std::string console;
  auto loaded = loadScene(b.bytes(), {}, &console);
  EXPECT_EQ(loaded->scene.file, nullptr);
  EXPECT_EQ(loaded->scene.frameCount, 100);
  // The text is compared whole: the entry is extracted first, then refused, and nothing else is
  // printed. The refusal names both the scene and the node at fault.
  EXPECT_EQ(console,
            "Ladowanie pliku tamrik.3ds do pamieci zakonczone sukcesem.\n"
            "Scena tamrik.3ds odrzucona: animacja wezla box przeskakuje poza swoje klucze.\n");
  drawFresh(&loaded->scene, 5);  // draws nothing, evaluates nothing
  EXPECT_TRUE(dark(kCentreX, kMiddleY));
}

// Smoothing masks for the faces of a fan, given the face's index. Faces that share a set bit are
// smoothed together; a mask of 0 leaves a face with its own flat normal.
Lib3dsDword allInOneGroup(int) { return 1; }
Lib3dsDword withoutGroup(int) { return 0; }

// A vertex shared by more than 128 faces loads and draws as long as lib3ds
// keeps no more than 128 distinct smoothed normals there.
TEST_F(SceneTest, FansOfMoreThan128FacesLoadAndDraw) {
  struct Fan {
    float rimHeight;
    Lib3dsDword (*smoothing)(int);
  };
  // 129 faces is one more than the limit of 128. The first fan is flat, so its faces share one
  // normal and only one distinct value is kept. The second has a raised rim and thus many
  // different normals, but no smoothing group, so none of them is collected. Neither may be
  // refused for its face count alone.
  for (Fan fan : {Fan{0.0f, allInOneGroup}, Fan{1.0f, withoutGroup}}) {
    SceneBuilder b;
    b.addFan("fan", 129, fan.rimHeight, fan.smoothing);
    b.addObjectNode("fan", 0, {{0, {0, 0, 0}}});
    b.addCamera(kCameraAt, kLookAt, 1);
    std::string console;
    auto loaded = loadScene(b.bytes(), {}, &console);
    ASSERT_NE(loaded->scene.file, nullptr) << console;
    EXPECT_EQ(console.find("odrzucona"), std::string::npos) << console;
    drawFresh(&loaded->scene, 0);
    EXPECT_TRUE(lit(kCentreX + 10, kMiddleY + 10)) << "rim height " << fan.rimHeight;
    EXPECT_TRUE(dark(kCentreX + 60, kMiddleY)) << "nothing beside the fan";
  }
}

// --- Lights ----------------------------------------------------------------------

std::vector<float> light(GLenum which, GLenum what) {
  // The filler of -99 marks what GL did not write. GL_SPOT_DIRECTION fills three of the four
  // values, so the last stays -99.
  std::vector<float> v(4, -99.0f);
  glGetLightfv(which, what, v.data());
  return v;
}

// A file position as the light sees it: turned by -90 degrees about X.
std::vector<float> eyePosition(Vec3 p) { return {p.x, p.z, -p.y, 1.0f}; }

std::vector<std::uint8_t> sceneWithLights(const std::function<void(SceneBuilder*)>& addLights) {
  SceneBuilder b;
  // The file holds a camera and the lights that the callback adds, but no mesh, so the camera can
  // take node number 0.
  b.addCamera(kCameraAt, kLookAt, 0);
  addLights(&b);
  return b.bytes();
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
  // The actual vector may be longer than the expected one, which lets a three-value spot direction
  // be compared with the four floats from light(). The size check ends this function before an
  // index could run past the end.
  ASSERT_EQ(actual.size() >= expected.size(), true);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << i;
}

TEST_F(SceneTest, TwoLightsThatAreNotSpotLightsShareLight0) {
  // Only a spot light moves on to the next GL light. L1 is written to light 0, L2 overwrites it,
  // and green is what remains. GL hands positions back in eye coordinates, so p2 = (4, 5, 6) reads
  // as (4, 6, -5, 1).
  const Vec3 p1{1, 2, 3}, p2{4, 5, 6};
  auto loaded = loadScene(sceneWithLights([&](SceneBuilder* b) {
    b->addLight("L1", {1, 0, 0}, p1);
    b->addLight("L2", {0, 1, 0}, p2);
  }));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  expectNear(light(GL_LIGHT0, GL_DIFFUSE), {0, 1, 0, 1});
  expectNear(light(GL_LIGHT0, GL_SPECULAR), {0, 1, 0, 1});
  expectNear(light(GL_LIGHT0, GL_AMBIENT), {0, 0, 0, 1});
  expectNear(light(GL_LIGHT0, GL_POSITION), eyePosition(p2));
}

TEST_F(SceneTest, OnlyASpotLightMovesOnToTheNextLight) {
  // L1 goes to light 0, the spot light L2 overwrites it and then moves on, and L3 lands in light
  // 1. Red is gone from light 0 although L2 is the light that advances the count.
  const Vec3 p1{1, 2, 3}, p2{4, 5, 6}, spot{4, 9, 6}, p3{7, 8, 9};
  auto loaded = loadScene(sceneWithLights([&](SceneBuilder* b) {
    b->addLight("L1", {1, 0, 0}, p1);
    b->addSpotLight("L2", {0, 1, 0}, p2, spot);
    b->addLight("L3", {0, 0, 1}, p3);
  }));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
  expectNear(light(GL_LIGHT0, GL_DIFFUSE), {0, 1, 0, 1});
  expectNear(light(GL_LIGHT0, GL_POSITION), eyePosition(p2));
  // spot - position = (0, 4, 0), turned like the positions: (0, 0, -4).
  expectNear(light(GL_LIGHT0, GL_SPOT_DIRECTION), {0, 0, -4});
  expectNear(light(GL_LIGHT1, GL_DIFFUSE), {0, 0, 1, 1});
  expectNear(light(GL_LIGHT1, GL_POSITION), eyePosition(p3));
}

TEST_F(SceneTest, SpotLightsBeyondMaxLightsAreLeftOut) {
  GLint available = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &available);
  ASSERT_GE(available, 8);
  auto loaded = loadScene(sceneWithLights([&](SceneBuilder* b) {
    // The red part carries the light's number. With 8 lights, S00 to S09 are written and light 7
    // must hold red 0.07 from S07. A value of 0.08 or 0.09 would mean that an extra light had
    // overwritten the last one.
    for (int i = 0; i < available + 2; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "S%02d", i);
      b->addSpotLight(name, {float(i) / 100, 0, 0}, {0, 0, 10}, {0, 0, 0});
    }
  }));
  // Addressing a light past the last one would raise GL_INVALID_ENUM, so a clean error state shows
  // that the two extra lights were not sent to GL.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLenum last = GLenum(GL_LIGHT0 + available - 1);
  EXPECT_TRUE(glIsEnabled(last));
  expectNear(light(last, GL_DIFFUSE), {float(available - 1) / 100, 0, 0, 1});
}

// --- Drawing ---------------------------------------------------------------------

TEST_F(SceneTest, ATexturedLitSquareAppearsWhereTheCameraLooks) {
  SceneBuilder b;
  b.addMaterial("grass", "green.png");
  b.addSquare("box", {0, 0, 0}, 1, "grass");
  b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 1);
  b.addLight("sun", {1, 1, 1}, kCameraAt);
  auto loaded = loadScene(b.bytes(), {{"green.png", solidPng(0, 255, 0)}});

  glEnable(GL_LIGHTING);
  // With colour material on, the colour the scene sets feeds the ambient and diffuse reflection;
  // lighting would otherwise ignore it. The light stands at the camera, so it strikes the middle
  // of the square head on.
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_TEXTURE_2D);
  drawFresh(&loaded->scene, 0);

  std::vector<std::uint8_t> centre = pixel(kCentreX, kMiddleY);
  EXPECT_GT(centre[1], 150) << "lit green texture";
  EXPECT_LT(centre[0], 30);
  EXPECT_LT(centre[2], 30);
  EXPECT_TRUE(dark(kCentreX + 40, kMiddleY)) << "nothing beside the square";
  EXPECT_TRUE(dark(5, 5));
}

// Cuts are pairs of keys one frame apart in the camera's or the target's
// track, within the loop; the loop is seamless when both stand at the last
// frame where they stand at 0. Keys one frame apart in an object's track are
// hits, not cuts.
TEST_F(SceneTest, LoadFindsTheCutsOfTheViewAndWhetherTheLoopJoins) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, Vec3>> camera, target, object;
    // A cut is recorded as the earlier frame of its pair: keys at 50 and 51 give 50. The list is
    // sorted, and a cut found in both tracks appears once.
    std::vector<std::int32_t> cuts;
    bool seamless;
  };
  const Vec3 a{0, -10, 0}, b{5, -10, 0}, c{0, -12, 3}, o{0, 0, 0}, p{1, 0, 0};
  // In the second case the camera jumps from 50 to 51 and the target from 70 to 71, giving {50,
  // 70}. In the fourth, the pairs -5/-4 and 104/105 lie outside frames 0 to 100 and count for
  // nothing. A track with a single key stands still, so it always joins.
  const Case cases[] = {
      {"one still shot", {{0, a}}, {{0, o}}, {}, {}, true},
      {"a cut in each track",
       {{0, a}, {50, a}, {51, b}, {100, a}},
       {{0, o}, {70, o}, {71, p}, {100, o}},
       {},
       {50, 70},
       true},
      {"the same cut in both", {{0, a}, {30, a}, {31, b}, {100, a}}, {{0, o}, {30, o}, {31, p}, {100, o}}, {}, {30}, true},
      {"keys past the loop's ends", {{-5, a}, {-4, b}, {0, a}, {100, a}, {104, b}, {105, a}}, {{0, o}}, {}, {}, true},
      {"an object's hit", {{0, a}}, {{0, o}}, {{0, o}, {40, o}, {41, p}}, {}, true},
      {"a camera that ends elsewhere", {{0, a}, {100, c}}, {{0, o}}, {}, {}, false},
      {"a target that ends elsewhere", {{0, a}}, {{0, o}, {100, p}}, {}, {}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneBuilder builder;
    builder.setFrames(100);
    builder.addSquare("box", {0, 0, 0}, 1, "");
    builder.addObjectNode("box", 0, k.object.empty() ? std::vector<std::pair<int, Vec3>>{{0, o}} : k.object);
    builder.addCamera(a, o, 1);
    // The camera and its target share the name Camera01, so only the node type tells them apart.
    Lib3dsNode* camera = lib3ds_file_node_by_name(builder.file(), "Camera01", LIB3DS_CAMERA_NODE);
    Lib3dsNode* target = lib3ds_file_node_by_name(builder.file(), "Camera01", LIB3DS_TARGET_NODE);
    ASSERT_TRUE(camera && target);
    // (lib3ds frees the keys but leaves the list's head.)
    lib3ds_lin3_track_free_keys(&camera->data.camera.pos_track);
    // The head still points at freed memory, and the inserts below would walk it. It has to be
    // null before the first new key goes in.
    camera->data.camera.pos_track.keyL = nullptr;
    lib3ds_lin3_track_free_keys(&target->data.target.pos_track);
    target->data.target.pos_track.keyL = nullptr;
    for (const auto& [frame, at] : k.camera) {
      // Once inserted, the key belongs to the track and is not freed here.
      Lib3dsLin3Key* key = lib3ds_lin3_key_new();
      key->tcb.frame = frame;
      key->value[0] = at.x, key->value[1] = at.y, key->value[2] = at.z;
      lib3ds_lin3_track_insert(&camera->data.camera.pos_track, key);
    }
    for (const auto& [frame, at] : k.target) {
      Lib3dsLin3Key* key = lib3ds_lin3_key_new();
      key->tcb.frame = frame;
      key->value[0] = at.x, key->value[1] = at.y, key->value[2] = at.z;
      lib3ds_lin3_track_insert(&target->data.target.pos_track, key);
    }
    auto loaded = loadScene(builder.bytes());
    ASSERT_NE(loaded->scene.file, nullptr);
    EXPECT_EQ(loaded->scene.cutFrames, k.cuts);
    EXPECT_EQ(loaded->scene.seamlessLoop, k.seamless);
  }
}

TEST_F(SceneTest, ADrawShowsThePoseThePreviousDrawEvaluated) {
  SceneBuilder b;
  b.addSquare("box", {0, 0, 0}, 1, "");
  // The square moves from x = -3 at frame 0 to x = 3 at frame 10, so the side it appears on tells
  // which frame is on screen.
  b.addObjectNode("box", 0, {{0, {-3, 0, 0}}, {10, {3, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 1);
  auto loaded = loadScene(b.bytes());

  drawFresh(&loaded->scene, 10);  // shows frame 0, evaluated by load
  EXPECT_TRUE(lit(kLeftX, kMiddleY));
  EXPECT_TRUE(dark(kRightX, kMiddleY));

  drawFresh(&loaded->scene, 0);  // shows frame 10
  EXPECT_TRUE(dark(kLeftX, kMiddleY));
  EXPECT_TRUE(lit(kRightX, kMiddleY));
}

TEST_F(SceneTest, ADummyNodeIsNotDrawnButItsChildrenAre) {
  SceneBuilder b;
  // The dummy has a real mesh at x = -3, which would light up the left point if it were drawn. The
  // final 0 for kid names the dummy's node as its parent, so kid is reached only by walking
  // through a node that draws nothing.
  b.addSquare("$$$DUMMY", {-3, 0, 0}, 1, "");
  b.addSquare("kid", {3, 0, 0}, 1, "");
  Lib3dsNode* dummy = b.addObjectNode("$$$DUMMY", 0, {{0, {0, 0, 0}}});
  b.addObjectNode("kid", 1, {{0, {0, 0, 0}}}, 0);
  ASSERT_NE(dummy->childs, nullptr);
  b.addCamera(kCameraAt, kLookAt, 2);
  auto loaded = loadScene(b.bytes());

  drawFresh(&loaded->scene, 0);
  EXPECT_TRUE(dark(kLeftX, kMiddleY));
  EXPECT_TRUE(lit(kRightX, kMiddleY));
  Lib3dsNode* read = lib3ds_file_node_by_name(loaded->scene.file, "$$$DUMMY", LIB3DS_OBJECT_NODE);
  ASSERT_NE(read, nullptr);
  // A dummy gets no display list either, so 0 in user.d is normal for such a node after a draw.
  EXPECT_EQ(read->user.d, 0u);
}

TEST_F(SceneTest, TwoNodesSharingAMeshGetAListEach) {
  SceneBuilder b;
  b.addSquare("box", {0, 0, 0}, 1, "");
  b.addObjectNode("box", 0, {{0, {-3, 0, 0}}});
  b.addObjectNode("box", 1, {{0, {3, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 2);
  auto loaded = loadScene(b.bytes());

  std::vector<unsigned> lists;
  // Camera and target nodes are in the same list, hence the check of the type. Neither box has a
  // parent, so walking the top level finds both.
  for (Lib3dsNode* n = loaded->scene.file->nodes; n; n = n->next) {
    if (n->type == LIB3DS_OBJECT_NODE) lists.push_back(n->user.d);
  }
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_NE(lists[0], 0u);
  EXPECT_NE(lists[1], 0u);
  EXPECT_NE(lists[0], lists[1]);

  drawFresh(&loaded->scene, 0);
  EXPECT_TRUE(lit(kLeftX, kMiddleY));
  EXPECT_TRUE(lit(kRightX, kMiddleY));
  // The mesh itself lies at the origin. A dark centre shows that it appears only where its nodes
  // put it.
  EXPECT_TRUE(dark(kCentreX, kMiddleY));
}

TEST_F(SceneTest, ChangingAMaterialAfterTheFirstDrawChangesNothingOnScreen) {
  SceneBuilder b;
  b.addMaterial("paint", "", {1, 1, 1});
  b.addSquare("box", {0, 0, 0}, 1, "paint");
  b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 1);
  auto loaded = loadScene(b.bytes());

  drawFresh(&loaded->scene, 0);
  std::vector<std::uint8_t> before = readPixels(0, 0, windowWidth(), windowHeight());
  ASSERT_TRUE(lit(kCentreX, kMiddleY));

  Lib3dsMaterial* paint = lib3ds_file_material_by_name(loaded->scene.file, "paint");
  ASSERT_NE(paint, nullptr);
  // Read afresh, this material would turn the square blue. The look was fixed when load's draw
  // compiled the list, so a changed material or slot shows nothing until the list is built anew.
  paint->diffuse[0] = paint->diffuse[1] = 0;
  paint->transparency = 1;
  paint->use_wire = LIB3DS_TRUE;
  loaded->scene.materialSlots[0].texture = 0;
  drawFresh(&loaded->scene, 0);
  EXPECT_EQ(readPixels(0, 0, windowWidth(), windowHeight()), before);
}

TEST_F(SceneTest, TransparencyBecomesAlpha) {
  SceneBuilder b;
  b.addMaterial("glass", "", {1, 1, 1}, 0.25f);
  b.addSquare("box", {0, 0, 0}, 1, "glass");
  b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 1);
  auto loaded = loadScene(b.bytes());

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  drawFresh(&loaded->scene, 0);
  // The colour set inside a display list stays current after the list has run, so its alpha of 1 -
  // 0.25 can be read back here. Blended over black, that gives 0.75 * 255 = 191.25.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[3], 0.75f);
  std::vector<std::uint8_t> centre = pixel(kCentreX, kMiddleY);
  EXPECT_NEAR(centre[0], 191, 2) << "white at alpha 0.75 over black";
}

TEST_F(SceneTest, WireMaterialsDrawOutlinesAndTheNextNodeIsFilled) {
  SceneBuilder b;
  Lib3dsMaterial* wire = b.addMaterial("wire", "", {1, 1, 1});
  wire->use_wire = LIB3DS_TRUE;
  wire->two_sided = LIB3DS_TRUE;
  wire->wire_size = 3;
  b.addMaterial("solid", "", {1, 1, 1});
  b.addSquare("a_wire", {-3, 0, 0}, 1, "wire");
  b.addSquare("b_solid", {3, 0, 0}, 1, "solid");
  b.addObjectNode("a_wire", 0, {{0, {0, 0, 0}}});
  b.addObjectNode("b_solid", 1, {{0, {0, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 2);
  auto loaded = loadScene(b.bytes());

  drawFresh(&loaded->scene, 0);
  // The square is made of triangles, so wire mode also draws a diagonal through its middle. The
  // centre may therefore be lit, and the point tested lies 8 pixels to the side of it.
  EXPECT_TRUE(dark(kLeftX + 8, kMiddleY - 8)) << "inside the outline, off the diagonal";
  std::vector<std::uint8_t> row = readPixels(kLeftX - 40, kMiddleY, 80, 1);
  int litPixels = 0;
  // Pixels are four bytes each, so 4 * x is the red byte of pixel x. The diagonal may add to the
  // count, hence at least 2 instead of exactly 2.
  for (int x = 0; x < 80; ++x) litPixels += row[4 * x] > 200;
  EXPECT_GE(litPixels, 2) << "the two vertical edges";
  EXPECT_TRUE(lit(kRightX, kMiddleY));
  // GL gives two values here, front and back, so the array needs both. The wire node must not
  // leave its line mode behind for whatever is drawn next.
  GLint mode[2];
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
}

TEST_F(SceneTest, EverySlotWithTheFaceTextureNameBindsAndTheLastOneStays) {
  SceneBuilder b;
  // The two names differ only in case, so both slots match the face's texture. Each slot has its
  // own GL texture, even though both were decoded from one entry.
  b.addMaterial("m1", "same.png");
  b.addMaterial("m2", "SAME.PNG");
  b.addSquare("box", {0, 0, 0}, 1, "m1");
  b.addObjectNode("box", 0, {{0, {0, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 1);
  auto loaded = loadScene(b.bytes(), {{"same.png", solidPng(0, 255, 0)}});
  Scene& s = loaded->scene;
  ASSERT_NE(s.materialSlots[0].texture, s.materialSlots[1].texture);

  // Bound to 0 first, so the binding read afterwards comes from the draw. The matching slots are
  // bound in turn, and slot 1 is the last.
  glBindTexture(GL_TEXTURE_2D, 0);
  drawFresh(&s, 0);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), s.materialSlots[1].texture);
}

// Faces without a usable material and meshes without texture coordinates.
TEST_F(SceneTest, FacesWithAnUnknownMaterialAreWhiteAndUntextured) {
  SceneBuilder b;
  b.addMaterial("grass", "green.png");
  b.addSquare("a_green", {-3, 0, 0}, 1, "grass");
  b.addSquare("b_unknown", {3, 0, 0}, 1, "no such material");
  // The false leaves out the texture coordinates. The material is still a known one, so the green
  // texture stays in use for this square, unlike for b_unknown, which must lose it.
  b.addSquare("c_plain", {0, 0, 0}, 1, "grass", false);
  b.addObjectNode("a_green", 0, {{0, {0, 0, 0}}});
  b.addObjectNode("b_unknown", 1, {{0, {0, 0, 0}}});
  b.addObjectNode("c_plain", 2, {{0, {0, 0, 0}}});
  b.addCamera(kCameraAt, kLookAt, 3);
  auto loaded = loadScene(b.bytes(), {{"green.png", solidPng(0, 255, 0)}});

  glEnable(GL_TEXTURE_2D);
  drawFresh(&loaded->scene, 0);
  std::vector<std::uint8_t> green = pixel(kLeftX, kMiddleY);
  EXPECT_GT(green[1], 200);
  EXPECT_LT(green[0], 30);
  EXPECT_TRUE(lit(kRightX, kMiddleY)) << "white although the green texture was bound before";
  std::vector<std::uint8_t> plain = pixel(kCentreX, kMiddleY);
  EXPECT_GT(plain[1], 200) << "no texture coordinates: every corner samples (0, 0)";
  EXPECT_LT(plain[0], 30);
}

}  // namespace
