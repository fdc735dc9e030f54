#include "textures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSide = 256;
constexpr int kGlassLevels = 32;

}  // namespace


// Sand-coloured floor tiles, eight to a side, each a little lighter or
// darker than its neighbours, with thin grout and a small terracotta inlay
// where four tiles meet: calm enough to move over, detailed enough to read
// the distance by.
TextureArt drawTiles() {
  Picture p(kSide, kSide);
  const int tile = kSide / 8;
  const Rgb sand{0.80f, 0.70f, 0.54f};
  const Rgb terracotta{0.62f, 0.33f, 0.23f};
  const Rgb grout{0.42f, 0.37f, 0.32f};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      int tx = x / tile;
      int ty = y / tile;
      float grain = tiledFractal(x / 16.0f, y / 16.0f, kSide / 16, 4, 11);
      float shade = 0.86f + 0.22f * grain + 0.12f * (hash01(tx, ty, 5) - 0.5f);
      Rgb c = scale(sand, shade);
      // The inlay: a diamond centred on the corner the tiles share.
      int cx = (x + tile / 2) % tile - tile / 2;
      int cy = (y + tile / 2) % tile - tile / 2;
      float diamond = std::fabs(float(cx) + 0.5f) + std::fabs(float(cy) + 0.5f);
      if (diamond < 6.0f) c = scale(terracotta, 0.9f + 0.2f * grain);
      else if (diamond < 7.0f) c = mix(c, grout, 0.6f);
      int gx = x % tile;
      int gy = y % tile;
      int edge = std::min(std::min(gx, tile - 1 - gx), std::min(gy, tile - 1 - gy));
      if (edge < 1 && diamond >= 7.0f) c = mix(c, grout, 0.8f);
      p.at(x, y) = c;
    }
  return {p, {}, {}};
}

// Stained glass: tiling Voronoi cells in six hues, led between the cells.
// Palette: 0-3 lead shades (opaque), then six hues × 32 brightness levels,
// each with its own alpha.
TextureArt drawGlass() {
  TextureArt art;
  std::vector<std::uint8_t>* indices = &art.indices;
  std::vector<PaletteEntry>* palette = &art.palette;
  const int seeds = 28;
  std::vector<float> sx, sy;
  for (int i = 0; i < seeds; ++i) {
    sx.push_back(hash01(i, 0, 21) * kSide);
    sy.push_back(hash01(i, 1, 21) * kSide);
  }
  const Rgb hues[6] = {{0.20f, 0.65f, 0.80f}, {0.15f, 0.35f, 0.85f}, {0.95f, 0.70f, 0.20f},
                       {0.85f, 0.25f, 0.30f}, {0.30f, 0.75f, 0.45f}, {0.65f, 0.40f, 0.85f}};
  palette->clear();
  for (int i = 0; i < 4; ++i) {
    std::uint8_t v = std::uint8_t(30 + 14 * i);
    palette->push_back({v, v, std::uint8_t(v + 6), 255});
  }
  for (int h = 0; h < 6; ++h)
    for (int level = 0; level < kGlassLevels; ++level) {
      float k = 0.68f + 0.45f * float(level) / float(kGlassLevels - 1);
      palette->push_back({std::uint8_t(std::lround(clamp01(hues[h].r * k + 0.14f) * 255)),
                          std::uint8_t(std::lround(clamp01(hues[h].g * k + 0.14f) * 255)),
                          std::uint8_t(std::lround(clamp01(hues[h].b * k + 0.14f) * 255)),
                          std::uint8_t(110 + 3 * level)});
    }
  indices->assign(std::size_t(kSide) * kSide, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float best = 1e9f, second = 1e9f;
      int bestIndex = 0;
      for (int i = 0; i < seeds; ++i)
        for (int oy = -1; oy <= 1; ++oy)
          for (int ox = -1; ox <= 1; ++ox) {
            float dx = x + 0.5f - (sx[i] + ox * kSide);
            float dy = y + 0.5f - (sy[i] + oy * kSide);
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < best) {
              second = best;
              best = d;
              bestIndex = i;
            } else if (d < second) {
              second = d;
            }
          }
      float border = second - best;  // twice the distance to the cell edge
      std::uint8_t index;
      if (border < 3.0f) {
        index = std::uint8_t(std::min(3, int(border * 1.4f)));
      } else {
        int hue = int(hash01(bestIndex, 2, 21) * 6.0f) % 6;
        float ripple = tiledFractal(x / 32.0f, y / 32.0f, kSide / 32, 3, 23);
        float light = clamp01(0.05f + 0.8f * ripple + 0.02f * std::min(border, 10.0f));
        int level = std::min(kGlassLevels - 1, int(light * kGlassLevels));
        index = std::uint8_t(4 + hue * kGlassLevels + level);
      }
      (*indices)[std::size_t(y) * kSide + std::size_t(x)] = index;
    }
  art.picture = Picture(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const PaletteEntry& e = (*palette)[(*indices)[std::size_t(y) * kSide + std::size_t(x)]];
      art.picture.at(x, y) = {e.r / 255.0f, e.g / 255.0f, e.b / 255.0f};
    }
  return art;
}

// Weathered concrete: fractal grain, faint formwork seams and small pits.
TextureArt drawConcrete() {
  Picture p(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float n = tiledFractal(x / 8.0f, y / 8.0f, kSide / 8, 5, 31);
      float stain = tiledFractal(x / 64.0f, y / 64.0f, kSide / 64, 2, 37);
      float v = 0.45f + 0.35f * n + 0.15f * (stain - 0.5f);
      if (y % 64 < 2) v *= 0.8f;
      if (hash01(x / 3, y / 3, 33) > 0.985f) v *= 0.6f;
      p.at(x, y) = {v, v, v};
    }
  return {p, {}, {}};
}

// Brushed steel panels: horizontal streaks, panel seams and rivets.
TextureArt drawMetal() {
  Picture p(kSide, kSide);
  const Rgb steel{0.62f, 0.66f, 0.72f};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float streak = tiledFractal(x / 64.0f, y / 1.5f, kSide / 64, 3, 41);
      float cloud = tiledFractal(x / 32.0f, y / 32.0f, kSide / 32, 3, 43);
      Rgb c = scale(steel, 0.7f + 0.35f * streak + 0.15f * (cloud - 0.5f));
      int px = x % 128;
      int py = y % 64;
      if (px < 2 || py < 2) c = scale(c, 0.45f);
      for (int ry = 0; ry < 2; ++ry)
        for (int rx = 0; rx < 4; ++rx) {
          float cx = 16.0f + 32.0f * float(rx);
          float cy = 10.0f + 44.0f * float(ry);
          float d = std::hypot(float(px) - cx, float(py) - cy);
          if (d < 4.0f) {
            float light = (float(px) - cx - (float(py) - cy)) / 4.0f;
            c = scale(steel, 0.9f + 0.3f * light);
          } else if (d < 5.0f) {
            c = scale(c, 0.55f);
          }
        }
      p.at(x, y) = c;
    }
  return {p, {}, {}};
}

// Wood grain: distorted growth rings along the texture's v direction.
TextureArt drawWood() {
  Picture p(kSide, kSide);
  const Rgb dark{0.36f, 0.19f, 0.09f};
  const Rgb light{0.78f, 0.52f, 0.28f};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float warp = tiledFractal(x / 32.0f, y / 64.0f, kSide / 32, 3, 51);
      float ring = 0.5f + 0.5f * std::sin(2.0f * kPi * (float(x) / 16.0f + 3.0f * warp));
      ring = std::pow(ring, 3.0f);
      float fibre = tiledNoise(x / 1.0f, y / 24.0f, kSide, 53);
      Rgb c = mix(light, dark, 0.15f + 0.7f * ring);
      p.at(x, y) = scale(c, 0.88f + 0.2f * fibre);
    }
  return {p, {}, {}};
}

// White marble with grey veins.
TextureArt drawMarble() {
  Picture p(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float turbulence = tiledFractal(x / 32.0f, y / 32.0f, kSide / 32, 5, 61);
      float v = std::sin(2.0f * kPi * (float(x + y) / 128.0f + 2.5f * turbulence));
      float vein = std::pow(1.0f - std::fabs(v), 6.0f);
      float base = 0.86f + 0.1f * tiledFractal(x / 16.0f, y / 16.0f, kSide / 16, 3, 63);
      float g = base - 0.55f * vein;
      p.at(x, y) = {g, g, g};
    }
  return {p, {}, {}};
}

// Glowing magenta-to-cyan bands for the wire cage.
TextureArt drawNeon() {
  Picture p(kSide, kSide);
  const Rgb magenta{1.0f, 0.25f, 0.75f};
  const Rgb cyan{0.2f, 0.95f, 1.0f};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float t = 0.5f + 0.5f * std::sin(2.0f * kPi * float(y) / float(kSide) * 2.0f);
      float band = 0.86f + 0.14f * std::sin(2.0f * kPi * float(x) / float(kSide) * 4.0f);
      p.at(x, y) = scale(mix(magenta, cyan, t), band);
    }
  return {p, {}, {}};
}

// The sky dome, seen from inside: v runs from the bottom pole (0) to the top
// (1), the horizon at 0.5; u goes round twice. A warm glow at the horizon
// under rose and violet bands of thin cloud, deepening to indigo at the
// zenith, with stars; below the horizon the evening haze, darkening but
// never black (the floor covers most of it). 1024 texels square, so the dome
// stays sharp across a wide shot.
TextureArt drawSky() {
  const int side = 1024;
  Picture p(side, side);
  struct Stop {
    float h;
    Rgb colour;
  };
  const Stop above[] = {{0.0f, {1.0f, 0.66f, 0.44f}},  {0.04f, {0.96f, 0.55f, 0.44f}},
                        {0.14f, {0.66f, 0.38f, 0.52f}}, {0.32f, {0.30f, 0.20f, 0.44f}},
                        {0.6f, {0.11f, 0.10f, 0.28f}},  {1.0f, {0.05f, 0.06f, 0.18f}}};
  const Stop below[] = {{0.0f, {0.90f, 0.60f, 0.44f}}, {0.12f, {0.62f, 0.42f, 0.38f}}, {1.0f, {0.26f, 0.19f, 0.22f}}};
  auto gradient = [](const Stop* stops, int n, float h) {
    for (int i = 0; i + 1 < n; ++i)
      if (h <= stops[i + 1].h) return mix(stops[i].colour, stops[i + 1].colour, smoothstep(stops[i].h, stops[i + 1].h, h));
    return stops[n - 1].colour;
  };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float v = 1.0f - (float(y) + 0.5f) / float(side);  // rows run top down
      float h = (v - 0.5f) * 2.0f;                        // -1 bottom, 0 horizon, 1 top
      Rgb c;
      if (h < 0.0f) {
        c = gradient(below, 3, -h);
      } else {
        c = gradient(above, 6, h);
        // Streaks of cloud, long across the sky, lit rose from below.
        float cloud = tiledFractal(x / 64.0f, y / 10.0f, side / 64, 5, 71);
        float band = smoothstep(0.015f, 0.06f, h) * (1.0f - smoothstep(0.22f, 0.4f, h));
        float amount = band * smoothstep(0.5f, 0.78f, cloud);
        c = mix(c, mix(Rgb{1.0f, 0.62f, 0.55f}, Rgb{0.5f, 0.3f, 0.5f}, smoothstep(0.0f, 0.3f, h)), amount * 0.75f);
        if (h > 0.2f && amount < 0.05f && hash01(x, y, 73) > 0.9985f) {
          float twinkle = (0.5f + 0.5f * hash01(x, y, 75)) * smoothstep(0.2f, 0.45f, h);
          c = mix(c, Rgb{1.0f, 0.96f, 0.88f}, twinkle);
        }
      }
      p.at(x, y) = c;
    }
  return {p, {}, {}};
}

// Hammered gold: overlapping round dents, each lit from the upper left, on
// a warm metal with a fine polish grain.
TextureArt drawGold() {
  Picture p(kSide, kSide);
  const Rgb deep{0.55f, 0.33f, 0.08f};
  const Rgb bright{1.0f, 0.84f, 0.45f};
  const int cells = 16;
  const float cell = float(kSide) / float(cells);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The nearest dent centre, one per jittered cell, tiling.
      float best = 1e9f, dx = 0, dy = 0;
      int cx = int(float(x) / cell), cy = int(float(y) / cell);
      for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox) {
          int gx = cx + ox, gy = cy + oy;
          int wx = (gx % cells + cells) % cells, wy = (gy % cells + cells) % cells;
          float px = (float(gx) + 0.2f + 0.6f * hash01(wx, wy, 81)) * cell;
          float py = (float(gy) + 0.2f + 0.6f * hash01(wx, wy, 83)) * cell;
          float d = std::hypot(float(x) + 0.5f - px, float(y) + 0.5f - py);
          if (d < best) {
            best = d;
            dx = (float(x) + 0.5f - px) / cell;
            dy = (float(y) + 0.5f - py) / cell;
          }
        }
      // The dent's slope toward the light gives its shade.
      float slope = clamp01(0.5f + 0.9f * (-dx - dy));
      float grain = tiledFractal(x / 4.0f, y / 32.0f, kSide / 4, 3, 85);
      Rgb c = mix(deep, bright, 0.25f + 0.6f * slope + 0.15f * (grain - 0.5f));
      p.at(x, y) = c;
    }
  return {p, {}, {}};
}

// The frame overlay. It is multiplied over the finished picture, and of its
// square only a band shows: nearly the whole width and the middle half of the
// height, each texel about one screen pixel. Drawn in screen pixels of that
// band (512 × 256): white where the picture shows unchanged, a dark border
// with a soft inner shadow, a divider between the scene and the greetings
// strip, and a slight vignette in the corners.
Picture drawFrame() {
  const int side = 512;
  Picture p(side, side);
  const float visibleLeft = side * (1.0f - 11.778f / 11.9f) / 2.0f;
  const float visibleTop = side * (1.0f - 5.889f / 11.9f) / 2.0f;
  const float visibleWidth = side - 2.0f * visibleLeft;
  const float visibleHeight = side - 2.0f * visibleTop;
  const float screenW = 512.0f, screenH = 256.0f;
  const float divider = 0.5043f * screenW;  // left edge of the greetings strip
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float sx = (x + 0.5f - visibleLeft) * screenW / visibleWidth;
      float sy = (y + 0.5f - visibleTop) * screenH / visibleHeight;
      // Distance inside the rounded rectangle of the open area.
      const float left = 7.0f, right = screenW - 13.0f, top = 7.0f, bottom = screenH - 7.0f;
      const float radius = 12.0f;
      float qx = std::max(std::max(left + radius - sx, sx - (right - radius)), 0.0f);
      float qy = std::max(std::max(top + radius - sy, sy - (bottom - radius)), 0.0f);
      float outside = std::hypot(qx, qy) - radius;
      if (qx <= 0.0f && qy <= 0.0f)
        outside = -std::min(std::min(sx - left, right - sx), std::min(sy - top, bottom - sy));
      float v;
      if (outside > 0.0f) {
        // The border itself: dark, with a faint lighter rim line.
        float rim = std::exp(-std::pow((outside - 3.0f) / 0.9f, 2.0f));
        v = 0.10f + 0.22f * rim;
      } else {
        float shadow = 1.0f - 0.45f * std::exp(outside / 3.0f);
        float dx = (sx - screenW * 0.5f) / (screenW * 0.5f);
        float dy = (sy - screenH * 0.5f) / (screenH * 0.5f);
        float vignette = 1.0f - 0.22f * smoothstep(0.75f, 1.6f, dx * dx + dy * dy);
        float d = sx - divider;
        float line = d < 0.0f ? 1.0f - 0.75f * std::exp(-std::pow(d / 1.2f, 2.0f))
                              : 1.0f - 0.75f * std::exp(-std::pow(d / 1.2f, 2.0f)) -
                                    0.25f * std::exp(-d / 5.0f);
        v = shadow * vignette * line;
      }
      p.at(x, y) = {v, v * 0.98f, v * 0.95f + 0.02f * (1.0f - v)};
    }
  return p;
}

