// GlTest: a GoogleTest fixture with a real OpenGL context.
//
// The first GL test of a program opens a hidden 512 × 256 SDL window with a
// double-buffered compatibility context (Mesa llvmpipe under Xvfb in tests),
// makes it current and runs glewInit; the window lives until the program
// ends. Tests need a display: run them under `xvfb-run -a`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class GlTest : public testing::Test {
 public:

  // Resets the state tests commonly touch: viewport to the window, identity
  // matrices, no program, texture unit 0 with nothing bound.
  static void resetGlState();

  // RGBA bytes of the back buffer's lower-left w × h pixels, bottom row first.
  static std::vector<std::uint8_t> readPixels(int x, int y, int w, int h);

  static int windowWidth() { return 512; }
  static int windowHeight() { return 256; }

 protected:
  void SetUp() override;
};
