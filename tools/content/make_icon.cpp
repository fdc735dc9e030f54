// make_icon SIZE OUT.png: the program's icon, SIZE × SIZE pixels with an
// alpha channel, drawn from fixed formulas in the demo's colours: the
// armillary machine (two wooden rings around a glowing orb) before the dusk
// sky over the tiled floor, inside a rounded square with the frame overlay's
// dark border. Each pixel averages 5 × 5 samples, so edges are smooth at
// every size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_files.h"
#include "picture.h"

namespace {

constexpr int kSamples = 5;  // per axis, per pixel

// The demo's colours (make_textures.cpp: sky, floor tiles, wood, neon).
const Rgb kZenith{0.04f, 0.05f, 0.16f};
const Rgb kHaze{0.42f, 0.25f, 0.42f};
const Rgb kDusk{0.85f, 0.42f, 0.25f};
const Rgb kTerracotta{0.72f, 0.36f, 0.22f};
const Rgb kCream{0.93f, 0.86f, 0.70f};
const Rgb kWoodDark{0.36f, 0.19f, 0.09f};
const Rgb kWoodLight{0.78f, 0.52f, 0.28f};
const Rgb kCyan{0.2f, 0.95f, 1.0f};
const Rgb kMagenta{1.0f, 0.25f, 0.75f};
const Rgb kBorder{0.10f, 0.098f, 0.115f};

struct Sample {
  Rgb colour;
  float alpha;
};

// Signed distance to the icon's rounded square (negative inside); the
// square fills [0, 1]² less a small margin.
float squareDistance(float x, float y) {
  const float margin = 0.03f, radius = 0.2f;
  const float half = 0.5f - margin;
  const float qx = std::fabs(x - 0.5f) - (half - radius);
  const float qy = std::fabs(y - 0.5f) - (half - radius);
  const float outside = std::hypot(std::fmax(qx, 0.0f), std::fmax(qy, 0.0f));
  return outside + std::fmin(std::fmax(qx, qy), 0.0f) - radius;
}

// Sky above the horizon, the chequered floor in perspective below it.
Rgb background(float x, float y) {
  const float horizon = 0.66f;
  if (y < horizon) {
    const float h = (horizon - y) / horizon;  // 0 at the horizon, 1 at the top
    Rgb c = mix(kDusk, kHaze, smoothstep(0.0f, 0.25f, h));
    return mix(c, kZenith, smoothstep(0.15f, 0.9f, h));
  }
  const float depth = 0.18f / (y - horizon + 0.02f);
  const float u = (x - 0.5f) * depth * 3.0f;
  const float v = depth * 2.0f;
  const bool odd = (int(std::floor(u)) + int(std::floor(v))) % 2 != 0;
  const Rgb tile = odd ? kTerracotta : kCream;
  // Far tiles fade into the dusk at the horizon.
  return mix(tile, kDusk, clamp01(depth / 9.0f));
}

// A ring seen at a slant: an ellipse of radii a, b turned by `angle` about
// (cx, cy), `width` wide. Writes the ring's colour where the point lies on
// it and says whether it is on the near half (drawn over the orb).
struct Ring {
  float cx, cy, a, b, angle, width;
};

bool onRing(const Ring& ring, float x, float y, bool nearHalf, Rgb* colour) {
  const float c = std::cos(ring.angle), s = std::sin(ring.angle);
  const float dx = x - ring.cx, dy = y - ring.cy;
  const float ex = c * dx + s * dy;
  const float ey = -s * dx + c * dy;
  const float r = std::hypot(ex / ring.a, ey / ring.b);
  // Distance to the ellipse, nearly exact for the thin rings drawn here.
  const float across = (r - 1.0f) * std::fmin(ring.a, ring.b) * 1.4f;
  if (std::fabs(across) > ring.width * 0.5f) return false;
  if ((ey > 0.0f) != nearHalf) return false;
  // Rounded like a turned wooden hoop: lit on its upper edge, and brighter on
  // the near half.
  const float t = across / (ring.width * 0.5f);
  const float roundness = std::sqrt(clamp01(1.0f - t * t));
  const float grain = 0.5f + 0.5f * std::sin(std::atan2(ey / ring.b, ex / ring.a) * 23.0f);
  Rgb wood = mix(kWoodDark, kWoodLight, 0.35f + 0.45f * roundness + 0.12f * grain);
  if (!nearHalf) wood = scale(wood, 0.7f);
  *colour = wood;
  return true;
}

// The glowing orb in the middle: a cyan core, magenta towards the rim, a
// white highlight up and to the left.
bool onOrb(float x, float y, Rgb* colour) {
  const float cx = 0.5f, cy = 0.45f, radius = 0.16f;
  const float d = std::hypot(x - cx, y - cy) / radius;
  if (d > 1.0f) return false;
  Rgb c = mix(kCyan, kMagenta, smoothstep(0.2f, 1.0f, d));
  c = scale(c, 0.75f + 0.25f * std::sqrt(1.0f - d * d));
  const float spot = std::hypot(x - (cx - 0.06f), y - (cy - 0.06f)) / radius;
  *colour = mix(c, Rgb{1.0f, 1.0f, 1.0f}, 0.85f * (1.0f - smoothstep(0.0f, 0.35f, spot)));
  return true;
}

Sample sampleAt(float x, float y) {
  const float edge = squareDistance(x, y);
  if (edge > 0.0f) return {{0.0f, 0.0f, 0.0f}, 0.0f};
  const Ring rings[2] = {{0.5f, 0.45f, 0.34f, 0.12f, -0.45f, 0.045f},
                         {0.5f, 0.45f, 0.31f, 0.10f, 0.95f, 0.04f}};
  Rgb c = background(x, y);
  // A halo of the orb's light over the sky.
  const float glow = std::exp(-std::pow(std::hypot(x - 0.5f, y - 0.45f) / 0.26f, 2.0f));
  c = mix(c, kCyan, 0.35f * glow);
  Rgb part;
  for (const Ring& ring : rings)
    if (onRing(ring, x, y, false, &part)) c = part;
  if (onOrb(x, y, &part)) c = part;
  for (const Ring& ring : rings)
    if (onRing(ring, x, y, true, &part)) c = part;
  // The frame overlay's dark border with its faint lighter rim line.
  const float border = 0.055f;
  if (edge > -border) {
    const float rim = std::exp(-std::pow((edge + border * 0.35f) / (border * 0.15f), 2.0f));
    c = mix(kBorder, Rgb{0.32f, 0.31f, 0.34f}, rim);
  } else {
    c = scale(c, 1.0f - 0.45f * std::exp((edge + border) / 0.02f));  // inner shadow
  }
  return {c, 1.0f};
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: make_icon SIZE OUT.png   (SIZE 16 to 1024)\n");
    return 2;
  }
  Picture picture(size, size);
  std::vector<float> alpha(std::size_t(size) * std::size_t(size), 0.0f);
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      Rgb sum{0.0f, 0.0f, 0.0f};
      float coverage = 0.0f;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const float x = (float(px) + (float(sx) + 0.5f) / kSamples) / float(size);
          const float y = (float(py) + (float(sy) + 0.5f) / kSamples) / float(size);
          const Sample s = sampleAt(x, y);
          sum = {sum.r + s.colour.r * s.alpha, sum.g + s.colour.g * s.alpha,
                 sum.b + s.colour.b * s.alpha};
          coverage += s.alpha;
        }
      const std::size_t i = std::size_t(py) * std::size_t(size) + std::size_t(px);
      // Colour unpremultiplied: edge pixels keep their full colour and only
      // their opacity falls.
      picture.at(px, py) = coverage > 0.0f ? scale(sum, 1.0f / coverage) : Rgb{0.0f, 0.0f, 0.0f};
      alpha[i] = coverage / float(kSamples * kSamples);
    }
  return writePngWithAlpha(argv[2], picture, alpha) ? 0 : 1;
}
