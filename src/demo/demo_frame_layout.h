// Where the frame's layers lie, each number named once: the frame's size and
// the projection it is drawn with, the glow quad, the greetings strip and the
// frame overlay; and, worked out from the same numbers, what of the scene
// pass and of the glow pass can reach the screen.
//
// The strip replaces the glow where it covers it, so only the glow's pixels
// beside the strip stay visible; those read a band of the scene's copy (its
// texture filter and its shader's farthest taps included); the rest of the
// scene pass is cleared away unseen. The overlay covers the whole view and
// only multiplies, so it hides nothing and bounds nothing. Move a layer here
// and the bounds move with it.
#pragma once

constexpr int kFrameWidth = 512;
constexpr int kFrameHeight = 256;

// The frame's perspective projection: the vertical field of view in degrees
// and the near and far planes; the aspect ratio is the view's.
constexpr double kFrameFieldOfView = 60.0;
constexpr double kFrameNearPlane = 0.2;
constexpr double kFrameFarPlane = 5000.0;

// A quad drawn with drawQuad (height, width), moved to (x, y, z) from the
// eye, parallel to the screen.
struct QuadPlacement {
  float x;
  float y;
  float z;
  float width;
  float height;
};

constexpr QuadPlacement kGlowQuad = {-1.3f, 0.0f, -2.0f, 5.5f, 2.5f};
constexpr QuadPlacement kGreetingsStrip = {5.6f, -23.0f, -10.0f, 11.0f, 60.0f};
constexpr QuadPlacement kFrameOverlay = {0.0f, 0.0f, -5.1f, 11.9f, 11.9f};

// The glow program's texture step, its uniform "ile", and how far from the
// pixel's own texel the content's glow shader samples, in steps: across,
// and up and down, where its step is twice as long (the picture is half as
// tall as it is wide). A glow shader that reaches farther needs these
// raised, or its farthest taps read texels the frame no longer draws.
constexpr float kGlowStep = 0.002f;
constexpr float kGlowReachAcross = 4.0f;
constexpr float kGlowReachUp = 8.0f;

// Pixels in GL's way, from the lower-left corner; empty when either side is
// not positive.
struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct FrameBounds {
  // The glow quad's pixels that can stay visible, beside the strip.
  PixelBox glow;
  // The scene's pixels those read through the copy: the part of the scene
  // pass worth drawing, and of the copy worth copying.
  PixelBox scene;
};

// The bounds for a view of this size in pixels (the viewport, drawn with the
// frame's projection at the view's aspect ratio), each a little wider than
// the exact reach so that rounding in the rasteriser cannot matter; the
// scene's within the 512 × 256 copy. Both empty for an empty view.
FrameBounds frameBounds(int viewWidth, int viewHeight);
