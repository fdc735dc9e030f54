/*
 * Holds float RGB pixels, turns them into 8-bit samples, and supplies the blending and noise
 * functions for filling them. Colours stay unclamped while drawing; the range is enforced when
 * rgbBytes or greyBytes passes values through toByte. The noise is layered: tiledFractal sums
 * tiledNoise, which blends hash01 values.
 */
#include "picture.h"

#include <cmath>

Picture::Picture(int width, int height, Rgb fill)
    : w(width), h(height), pixels(std::size_t(width) * std::size_t(height), fill) {}

Rgb& Picture::wrapped(int x, int y) {
  // The remainder keeps the sign of x, so negatives need one width added: with w = 8, x = -11
  // gives -3, then 5.
  x %= w;
  y %= h;
  if (x < 0) x += w;
  if (y < 0) y += h;
  return at(x, y);
}

namespace {
std::uint8_t toByte(float v) { return std::uint8_t(std::lround(clamp01(v) * 255.0f)); }
}  // namespace

std::vector<std::uint8_t> Picture::rgbBytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(pixels.size() * 3);
  for (const Rgb& p : pixels) {
    out.push_back(toByte(p.r));
    out.push_back(toByte(p.g));
    out.push_back(toByte(p.b));
  }
  return out;
}

std::vector<std::uint8_t> Picture::greyBytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(pixels.size());
  for (const Rgb& p : pixels) out.push_back(toByte((p.r + p.g + p.b) / 3.0f));
  return out;
}

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float smoothstep(float edge0, float edge1, float x) {
  // Equal edges would divide by zero, while edge0 above edge1 gives a falling ramp.
  float t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

float hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(y) * 0xd8163841u ^
                    seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  // 24 bits fit a float exactly, so the largest result stays below 1; all 32 bits could round up
  // to 1.
  return float(h >> 8) / float(1u << 24);
}

float tiledNoise(float x, float y, int period, std::uint32_t seed) {
  float fx = std::floor(x);
  float fy = std::floor(y);
  int x0 = int(fx);
  int y0 = int(fy);
  float tx = x - fx;
  float ty = y - fy;
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  // Lattice indices wrap here, so cell period - 1 blends towards corner 0 and the tile edges meet.
  auto corner = [&](int cx, int cy) {
    cx %= period;
    cy %= period;
    if (cx < 0) cx += period;
    if (cy < 0) cy += period;
    return hash01(cx, cy, seed);
  };
  float a = corner(x0, y0) + (corner(x0 + 1, y0) - corner(x0, y0)) * tx;
  float b = corner(x0, y0 + 1) + (corner(x0 + 1, y0 + 1) - corner(x0, y0 + 1)) * tx;
  return a + (b - a) * ty;
}

float tiledFractal(float x, float y, int period, int octaves, std::uint32_t seed) {
  float sum = 0.0f;
  float weight = 1.0f;
  float total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += tiledNoise(x, y, period, seed + std::uint32_t(i)) * weight;
    total += weight;
    x *= 2.0f;
    y *= 2.0f;
    // The period doubles with the coordinates, so each octave repeats over the same original span.
    period *= 2;
    weight *= 0.5f;
  }
  return sum / total;
}
