/*
 * Checks that TextureLoader turns PNG and JPEG entries of an archive into OpenGL textures, uploads
 * nothing for the names and files it refuses, and clears the alpha of pixels in a key colour. The
 * fixture encodes small pictures with the reference encoders, writes them to an archive in a
 * temporary folder and opens it; its tests load entries by name into new textures and read the
 * result back from OpenGL. The colour key test works on plain byte arrays and needs neither the
 * archive nor OpenGL.
 */
#include "image/texture_loader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "bytes.h"
#include "console_capture.h"
#include "encode_image.h"
#include "gl_fixture.h"
#include "temp_dir.h"

namespace {

// 4 × 2: top row red, green, blue, white; bottom row black, grey, yellow, cyan.
const Bytes kSmallRgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                         0, 0, 0, 128, 128, 128, 255, 255, 0, 0, 255, 255};

// 32 × 16 for JPEG: the top half red, the bottom half blue (flat areas survive
// compression nearly exactly).
Bytes halvesRgb() {
  Bytes rgb;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      bool top = y < 8;
      rgb.push_back(top ? 255 : 0);
      rgb.push_back(0);
      rgb.push_back(top ? 0 : 255);
    }
  return rgb;
}

struct TextureState {
  GLint width, height, minFilter, magFilter, wrapS, wrapT;
  Bytes rgba;  // level 0, bottom row first
};

// Leaves the texture bound to GL_TEXTURE_2D, so a check of what the loader bound must come before
// this call. A texture that was never given an image reports width 0; rgba then stays empty and no
// pixels are read.
TextureState readTexture(GLuint texture) {
  TextureState s{};
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &s.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &s.height);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s.wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &s.wrapT);
  s.rgba.resize(std::size_t(s.width) * std::size_t(s.height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!s.rgba.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.rgba.data());
  return s;
}

class TextureLoaderTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ArchiveWriter writer;
    std::string error;
    Bytes png = encodePngRgb(4, 2, kSmallRgb);
    Bytes jpeg = encodeJpegRgb(32, 16, halvesRgb());
    writer.add("small.png", png, &error);
    // Stored in capitals but asked for as shout.png, while small.png is also asked for in
    // capitals: letter case must not matter on either side.
    writer.add("SHOUT.PNG", png, &error);
    writer.add("halves.jpg", jpeg, &error);
    writer.add("Mixed.Jpg", jpeg, &error);
    // Begins with the first four bytes of the PNG signature, then goes wrong and ends.
    writer.add("broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}, &error);
    // A start marker followed at once by the end marker, with no picture between them.
    writer.add("broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, &error);
    // This entry and the next hold a valid PNG, so only their names can be the reason for a
    // refusal.
    writer.add("image.bmp", png, &error);
    writer.add("ab", png, &error);
    writer.write(dir.file("t.qvo"), &error);
    // A failed ASSERT leaves only the lambda, but GoogleTest still skips the test body after a
    // fatal failure during SetUp.
    consoleOf([&] { ASSERT_TRUE(archive.open(dir.file("t.qvo").c_str())); });
  }

  GLuint newTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    return t;
  }

  TempDir dir;
  Archive archive;
  TextureLoader loader;
};

TEST_F(TextureLoaderTest, PngBecomesATextureWithItsBottomRowFirst) {
  for (const char* name : {"small.png", "shout.png", "SMALL.PNG"}) {
    GLuint texture = newTexture();
    consoleOf([&] { EXPECT_TRUE(loader.load(name, &archive, texture, GL_REPEAT, false, 0, 0, 0)); });
    GLint bound = 0, alignment = 0;
    // Asked before readTexture, which binds the texture itself and would hide a loader that left
    // another one bound.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(GLuint(bound), texture) << name;
    EXPECT_EQ(alignment, 1) << name;

    TextureState s = readTexture(texture);
    EXPECT_EQ(s.width, 4) << name;
    EXPECT_EQ(s.height, 2) << name;
    // Bottom row of the picture first; the texture holds no alpha (GL_RGB8).
    Bytes expected = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 0, 255, 0, 255, 255, 255,
                      255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(s.rgba, expected) << name;
    EXPECT_EQ(s.minFilter, GL_LINEAR);
    EXPECT_EQ(s.magFilter, GL_LINEAR);
    EXPECT_EQ(s.wrapS, GL_REPEAT);
    EXPECT_EQ(s.wrapT, GL_REPEAT);
  }
}

TEST_F(TextureLoaderTest, JpegBecomesATextureWithItsBottomRowFirst) {
  for (const char* name : {"halves.jpg", "mixed.JPG"}) {
    GLuint texture = newTexture();
    consoleOf([&] { EXPECT_TRUE(loader.load(name, &archive, texture, GL_CLAMP_TO_EDGE, false, 0, 0, 0)); });
    TextureState s = readTexture(texture);
    ASSERT_EQ(s.width, 32) << name;
    ASSERT_EQ(s.height, 16) << name;
    EXPECT_EQ(s.wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(s.wrapT, GL_CLAMP_TO_EDGE);
    const std::uint8_t* bottomLeft = &s.rgba[0];
    // Rows run from the bottom up, so row 15 is the top one: (15 * 32 + 31) * 4 = 2044, the last
    // pixel of the 2048 bytes. The checks below use bounds because JPEG does not keep colours
    // exactly.
    const std::uint8_t* topRight = &s.rgba[(15 * 32 + 31) * 4];
    EXPECT_LT(bottomLeft[0], 16) << name;  // blue at the bottom
    EXPECT_GT(bottomLeft[2], 235) << name;
    EXPECT_GT(topRight[0], 235) << name;  // red at the top
    EXPECT_LT(topRight[2], 16) << name;
  }
}

TEST_F(TextureLoaderTest, NothingUploadsForOtherNamesMissingEntriesOrRefusedImages) {
  // The expected text shows how far each load gets: image.bmp, ab and the broken files are read
  // from the archive and refused afterwards, while the empty name and gone.png are not found. The
  // missing PNG is reported twice and the empty name once, so the number of messages is pinned
  // too.
  struct Case {
    const char* name;
    const char* console;  // what the archive says
  } cases[] = {
      {"image.bmp", "Ladowanie pliku image.bmp do pamieci zakonczone sukcesem.\n"},
      {"ab", "Ladowanie pliku ab do pamieci zakonczone sukcesem.\n"},
      {"", "Plik  nie zostal odnaleziony w archiwum.\n"},
      {"gone.png", "Plik gone.png nie zostal odnaleziony w archiwum.\n"
                   "Plik gone.png nie zostal odnaleziony w archiwum.\n"},
      {"broken.png", "Ladowanie pliku broken.png do pamieci zakonczone sukcesem.\n"},
      {"broken.jpg", "Ladowanie pliku broken.jpg do pamieci zakonczone sukcesem.\n"},
  };
  for (const Case& c : cases) {
    GLuint texture = newTexture();
    std::string out =
        consoleOf([&] { EXPECT_FALSE(loader.load(c.name, &archive, texture, GL_REPEAT, true, 0, 0, 0)); });
    EXPECT_EQ(out, c.console) << c.name;
    // The texture is new in each round, so width 0 means that no image was uploaded to it.
    EXPECT_EQ(readTexture(texture).width, 0) << c.name;
  }
}

// Three of the pixels differ from the black key by 1 in a single channel, one for each of red,
// green and blue, so a comparison that skips a channel fails. The source alpha of 9 must give way
// to 0 or 255 everywhere.
TEST(ApplyColourKey, ClearsAlphaExactlyOnTheKeyColourOverEveryPixel) {
  // 3 × 2, not square; the key appears in the last pixel too.
  Bytes source = {0, 0, 0, 9,   1, 0, 0, 9,  0, 0, 1, 9,
                  10, 20, 30, 9, 0, 1, 0, 9, 0, 0, 0, 9};
  // The filler 0xEE appears nowhere in the expected bytes, so a byte left unwritten shows up.
  Bytes separate(source.size(), 0xEE);
  TextureLoader::applyColourKey(source.data(), separate.data(), 3, 2, 0, 0, 0);
  Bytes expected = {0, 0, 0, 0,     1, 0, 0, 255, 0, 0, 1, 255,
                    10, 20, 30, 255, 0, 1, 0, 255, 0, 0, 0, 0};
  EXPECT_EQ(separate, expected);

  Bytes inPlace = source;
  TextureLoader::applyColourKey(inPlace.data(), inPlace.data(), 3, 2, 10, 20, 30);
  // The key 10, 20, 30 is pixel 3, whose alpha is at 3 * 4 + 3 = 15; the loop below covers the
  // alphas of the other five pixels.
  EXPECT_EQ(inPlace[15], 0);
  for (int i : {3, 7, 11, 19, 23}) EXPECT_EQ(inPlace[std::size_t(i)], 255) << i;

  Bytes untouched = source;
  TextureLoader::applyColourKey(source.data(), untouched.data(), 0, 5, 0, 0, 0);
  // Both sides are negative, yet -3 * -2 = 6 is the real pixel count, so a test of the product
  // alone would let this through and change the alphas.
  TextureLoader::applyColourKey(source.data(), untouched.data(), -3, -2, 0, 0, 0);
  EXPECT_EQ(untouched, source);
}

}  // namespace
