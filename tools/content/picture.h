// Picture: an RGB float canvas for the content generators, top row first,
// with the small drawing helpers the textures, the frame and the strip share,
// and deterministic noise (no global random state, so every build draws the
// same pixels).
#pragma once

#include <cstdint>
#include <vector>

struct Rgb {
  float r, g, b;
};

class Picture {
 public:
  Picture(int width, int height, Rgb fill = {0, 0, 0});

  int width() const { return w; }
  int height() const { return h; }
  Rgb& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
  const Rgb& at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
  }
  // Coordinates wrap around both edges, for textures that tile.
  Rgb& wrapped(int x, int y);

  // 8-bit samples, top row first: three per pixel, or one (the mean of the
  // three) for grey images.
  std::vector<std::uint8_t> rgbBytes() const;
  std::vector<std::uint8_t> greyBytes() const;

 private:
  int w;
  int h;
  std::vector<Rgb> pixels;
};

Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb a, float k);
float clamp01(float v);
float smoothstep(float edge0, float edge1, float x);

// Value noise in [0, 1] that tiles with the given period (in lattice cells),
// from a fixed integer hash of the lattice point and the seed.
float tiledNoise(float x, float y, int period, std::uint32_t seed);
// Sum of octaves of tiledNoise, each twice the frequency and half the weight,
// normalised to [0, 1].
float tiledFractal(float x, float y, int period, int octaves, std::uint32_t seed);
// A hash of three integers in [0, 1).
float hash01(std::int32_t x, std::int32_t y, std::uint32_t seed);
