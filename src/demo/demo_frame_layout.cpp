#include "demo/demo_frame_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels added on every side of an exact bound. The rasteriser rounds the
// quads' edges and interpolates texture coordinates in single precision;
// two pixels more than the exact reach leave room for both, and drawing a
// little more than is seen changes nothing on the screen.
constexpr int kMarginPixels = 2;

// A stretch of the view in pixels, ends not rounded.
struct Span {
  double low;
  double high;
};

// Whole pixels [first, end).
struct Pixels {
  int first;
  int end;
  bool empty() const { return end <= first; }
};

// Keeps a coordinate that lies far off the view (the strip reaches five
// screen heights up and down) within what an int holds.
int toInt(double value) { return int(std::max(-1e6, std::min(1e6, value))); }

// The pixels whose centres lie inside the span.
Pixels centresIn(const Span& span) {
  return {toInt(std::ceil(span.low - 0.5)), toInt(std::ceil(span.high - 0.5))};
}

Pixels clip(Pixels pixels, int size) {
  return {std::max(pixels.first, 0), std::min(pixels.end, size)};
}

Pixels widen(Pixels pixels, int size) {
  if (pixels.empty()) return pixels;
  return clip({pixels.first - kMarginPixels, pixels.end + kMarginPixels}, size);
}

// The frame's projection of a view: where a quad parallel to the screen
// lands, across and up, in the view's pixels.
struct Projection {
  double width;
  double height;
  double focal;  // the cotangent of half the vertical field of view

  Projection(int viewWidth, int viewHeight)
      : width(viewWidth),
        height(viewHeight),
        focal(1.0 / std::tan(kFrameFieldOfView * std::acos(-1.0) / 360.0)) {}

  Span across(const QuadPlacement& quad) const {
    const double aspect = width / height;
    const double scale = focal / (aspect * -double(quad.z));
    return {(scale * (double(quad.x) - quad.width / 2.0) + 1.0) * 0.5 * width,
            (scale * (double(quad.x) + quad.width / 2.0) + 1.0) * 0.5 * width};
  }

  Span up(const QuadPlacement& quad) const {
    const double scale = focal / -double(quad.z);
    return {(scale * (double(quad.y) - quad.height / 2.0) + 1.0) * 0.5 * height,
            (scale * (double(quad.y) + quad.height / 2.0) + 1.0) * 0.5 * height};
  }
};

// `glow` without the pixels `strip` covers: what of the glow stays in sight
// along one axis, as one stretch (where the strip lay inside the glow, both
// sides stay, and so the whole glow).
Pixels beside(Pixels glow, Pixels strip) {
  if (strip.empty() || strip.end <= glow.first || strip.first >= glow.end) return glow;
  if (strip.first <= glow.first && strip.end >= glow.end) return {glow.first, glow.first};
  if (strip.first <= glow.first) return {strip.end, glow.end};
  if (strip.end >= glow.end) return {glow.first, strip.first};
  return glow;
}

// The texels of a texture `texels` wide that the glow reads for the pixels
// `shown` of its quad, whose edges lie at `quad` and whose texture runs from
// 0 to 1 between them: its taps reach `reach` (in texture coordinates) to
// either side, and each tap filters the two texels nearest it.
Pixels texelsRead(Pixels shown, const Span& quad, double reach, int texels) {
  if (shown.empty()) return shown;
  const double across = quad.high - quad.low;
  const double low = (shown.first + 0.5 - quad.low) / across - reach;
  const double high = (shown.end - 0.5 - quad.low) / across + reach;
  return {toInt(std::floor(low * texels - 0.5)), toInt(std::floor(high * texels - 0.5)) + 2};
}

PixelBox box(Pixels across, Pixels up) {
  if (across.empty() || up.empty()) return PixelBox();
  return PixelBox{across.first, up.first, across.end - across.first, up.end - up.first};
}

}  // namespace

FrameBounds frameBounds(int viewWidth, int viewHeight) {
  if (viewWidth <= 0 || viewHeight <= 0) return FrameBounds();
  const Projection view(viewWidth, viewHeight);
  const Span glowAcross = view.across(kGlowQuad);
  const Span glowUp = view.up(kGlowQuad);

  // The strip hides the glow only in columns it covers from the bottom row
  // to the top one.
  const Pixels stripRows = centresIn(view.up(kGreetingsStrip));
  const bool stripFullHeight = stripRows.first <= 0 && stripRows.end >= viewHeight;
  const Pixels stripColumns =
      stripFullHeight ? centresIn(view.across(kGreetingsStrip)) : Pixels{0, 0};

  const Pixels glowColumns = widen(
      clip(beside(centresIn(glowAcross), stripColumns), viewWidth), viewWidth);
  const Pixels glowRows = widen(clip(centresIn(glowUp), viewHeight), viewHeight);

  FrameBounds bounds;
  bounds.glow = box(glowColumns, glowRows);
  const Pixels sceneColumns =
      texelsRead(glowColumns, glowAcross, double(kGlowReachAcross) * kGlowStep, kFrameWidth);
  const Pixels sceneRows =
      texelsRead(glowRows, glowUp, double(kGlowReachUp) * kGlowStep, kFrameHeight);
  bounds.scene = box(widen(clip(sceneColumns, kFrameWidth), kFrameWidth),
                     widen(clip(sceneRows, kFrameHeight), kFrameHeight));
  if (bounds.glow.width == 0) bounds.scene = PixelBox();
  return bounds;
}
