// One frame, in layers: the scene through the lighting program, a copy of
// that picture drawn back through the glow program, the scrolling greetings
// strip, and the frame overlay multiplied over everything.
#include <GL/glew.h>

#include "demo/demo.h"
#include "demo/demo_clock.h"
#include "demo/demo_frame_layout.h"
#include "demo/demo_objects.h"
#include "scene/scene.h"
#include "shader/shader_program.h"

namespace {

// The float nearest -1/280: the strip moves by 1/280 of its texture per unit
// of scroll time, 1/56 of its height per second.
constexpr float kScrollFactor = -0.0035714286f;

// What of the scene and glow passes reaches the screen in the current view;
// the frame-sized view's until the shell says otherwise.
FrameBounds bounds = frameBounds(kFrameWidth, kFrameHeight);
bool boundedFrames = true;

// What one frame shows: the scene's animation frame and the strip's scroll.
struct FrameValues {
  float sceneFrame;
  float scroll;
  bool evaluateFirst;  // the scene's pose is evaluated before it is drawn
};

FrameValues frameValues() {
  if (!frameAtExactTime) {
    // The latest tick's values, as the tick left them.
    return {demoClock.currentFrame.load(std::memory_order_relaxed),
            demoClock.scrollTime.load(std::memory_order_relaxed), false};
  }
  // The exact time. A scene draw shows the pose the draw before it
  // evaluated, so at whole ticks, drawn once per tick, the picture of tick n
  // shows the pose of tick n - 1; here the pose is evaluated just before the
  // draw, at the time one tick earlier, which keeps that relation at every
  // moment and makes a frame at a whole tick the tick's own picture.
  const ClockTime time = clockTime();
  const std::int32_t limit = demoClock.frameLimit.load(std::memory_order_relaxed);
  // The scene's cuts and seam: a frame between the two keys of a cut shows
  // the shot before it, never a pose on the way from one shot to the next.
  FrameBreaks breaks;
  if (scene) breaks = {scene->cutFrames.data(), scene->cutFrames.size(), scene->seamlessLoop};
  const float pose =
      time.ticks == 0 ? 0.0f : sceneFrameBetween(time.ticks - 1, time.fraction, limit, breaks);
  return {pose, scrollBetween(time.ticks, time.fraction), true};
}

}  // namespace

bool frameAtExactTime = false;
bool sceneCopySized = false;

void setFrameView(int width, int height) { bounds = frameBounds(width, height); }

void setFrameBounded(bool bounded) { boundedFrames = bounded; }

void drawQuad(float height, float width, unsigned int texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(1, 0);
  glVertex3f(width / 2, -height / 2, 0);
  glTexCoord2f(1, 1);
  glVertex3f(width / 2, height / 2, 0);
  glTexCoord2f(0, 1);
  glVertex3f(-width / 2, height / 2, 0);
  glTexCoord2f(0, 0);
  glVertex3f(-width / 2, -height / 2, 0);
  glEnd();
}

void renderFrame() {
  glClearColor(1.0f, 0.9f, 0.7f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  composeFrame();
}

namespace {

void scenePass(const FrameValues& values) {
  glPushMatrix();
  if (lightingProgram) {
    lightingProgram->bind();
    lightingProgram->setUniform("LightPosition", 3, 0.0, 0.0, 0.0);
    lightingProgram->setUniform("DiffuseWarm", 1, 0.45);
    lightingProgram->setUniform("DiffuseCool", 1, 1.45);
    lightingProgram->setUniform("CoolColor", 3, 0.5, 0.5, 0.5);
    lightingProgram->setUniform("WarmColor", 3, 0.0, 0.0, 0.0);
    lightingProgram->setUniform("SurfaceColor", 3, 0.0, 0.0, 0.0);
  }
  if (scene) {
    if (values.evaluateFirst) scene->evaluate(values.sceneFrame);
    scene->draw(values.sceneFrame);
  }
  if (lightingProgram) lightingProgram->unbind();
  glPopMatrix();
}

// The scene's pixels the glow reads become the copy texture's (the first
// copy after the set-up takes all of the lower-left 512 × 256 pixels, which
// gives the texture its size).
void copyScene() {
  glBindTexture(GL_TEXTURE_2D, sceneCopyTexture);
  const PixelBox& read = bounds.scene;
  if (!boundedFrames || !sceneCopySized) {
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, kFrameWidth, kFrameHeight, 0);
    sceneCopySized = true;
  } else if (read.width > 0 && read.height > 0) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, read.x, read.y, read.x, read.y, read.width, read.height);
  }
}

// Drawing from here on touches only `box`, when frames are bounded.
void drawOnlyIn(const PixelBox& box) {
  if (!boundedFrames) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(box.x, box.y, box.width, box.height);
}

void glowPass() {
  glPushMatrix();
  glTranslatef(kGlowQuad.x, kGlowQuad.y, kGlowQuad.z);
  if (glowProgram) {
    glowProgram->bind();
    glowProgram->setUniform("ile", 1, kGlowStep);
  }
  drawQuad(kGlowQuad.height, kGlowQuad.width, sceneCopyTexture);
  if (glowProgram) glowProgram->unbind();
  glPopMatrix();
}

void greetingsStrip(float scroll) {
  glPushMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glTranslatef(kGreetingsStrip.x, kGreetingsStrip.y, kGreetingsStrip.z);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  float offset = scroll * kScrollFactor;
  glTranslatef(0.0f, offset, 0.0f);
  drawQuad(kGreetingsStrip.height, kGreetingsStrip.width, greetingsTexture);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void frameOverlay() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_DST_COLOR, GL_ZERO);  // overlay colour × picture colour
  glColor4f(1, 1, 1, 1);
  glPushMatrix();
  glTranslatef(kFrameOverlay.x, kFrameOverlay.y, kFrameOverlay.z);
  drawQuad(kFrameOverlay.height, kFrameOverlay.width, frameOverlayTexture);
  glPopMatrix();
  glDisable(GL_BLEND);
}

}  // namespace

void composeFrame() {
  glShadeModel(GL_SMOOTH);
  glEnable(GL_TEXTURE_2D);
  glLoadIdentity();
  const FrameValues values = frameValues();
  // Only the scene's pixels the glow reads, and only the glow's pixels the
  // strip leaves in sight, are drawn (demo_frame_layout.h): the rest would
  // be cleared or covered unseen.
  drawOnlyIn(bounds.scene);
  scenePass(values);
  glDisable(GL_SCISSOR_TEST);

  copyScene();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  glColor4f(1, 1, 1, 1);
  glDisable(GL_LIGHTING);
  drawOnlyIn(bounds.glow);
  glowPass();
  glDisable(GL_SCISSOR_TEST);
  greetingsStrip(values.scroll);
  frameOverlay();
}
