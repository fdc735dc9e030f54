/*
 * Draws a frame offscreen at its own size and copies it, scaled, into the window.
 * startScaledOutput must succeed once first: it loads the GL entry points and makes the buffers
 * the later calls use. Each frame then runs from beginScaledFrame, through the drawing, to
 * endScaledFrame, which asks fitFrame where the picture goes. The buffer names and the frame's
 * size are file-wide state shared by these calls.
 */
#include "app/scaled_output.h"

#include <GL/glew.h>

#include <cstdint>

namespace {

GLuint frameBuffer = 0;
GLuint colourBuffer = 0;
GLuint depthBuffer = 0;
int frameWidth = 0;
int frameHeight = 0;
bool running = false;

// A depth buffer as deep as the window's, so the scene is drawn with the
// precision it has in a window of the frame's size.
GLenum depthFormat(GLint bits) {
  if (bits >= 32) return GL_DEPTH_COMPONENT32;
  if (bits >= 24) return GL_DEPTH_COMPONENT24;
  return GL_DEPTH_COMPONENT16;
}

// Zeroing the names lets a later startScaledOutput begin afresh and makes a repeated call delete
// nothing.
void release() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (frameBuffer) glDeleteFramebuffers(1, &frameBuffer);
  if (colourBuffer) glDeleteRenderbuffers(1, &colourBuffer);
  if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
  frameBuffer = colourBuffer = depthBuffer = 0;
}

}  // namespace

FrameArea fitFrame(int frameW, int frameH, int windowW, int windowH, int wholeScale) {
  FrameArea area;
  if (frameW <= 0 || frameH <= 0 || windowW <= 0 || windowH <= 0) return area;
  if (wholeScale > 0) {
    area.width = frameW * wholeScale;
    area.height = frameH * wholeScale;
    area.x = (windowW - area.width) / 2;
    area.y = (windowH - area.height) / 2;
    area.wholeMultiple = true;
    return area;
  }
  // Compared crosswise: which of the window's sides limits the frame.
  const std::int64_t byWidth = std::int64_t(windowW) * frameH;
  // 64-bit products cannot overflow for int sizes. A 512 × 256 frame in a 1920 × 1080 window gives
  // 491520 against 552960, so the width limits: the area is 1920 × 960 at y 60.
  const std::int64_t byHeight = std::int64_t(windowH) * frameW;
  if (byWidth <= byHeight) {
    area.width = windowW;
    area.height = int(byWidth / frameW);
  } else {
    area.width = int(byHeight / frameH);
    area.height = windowH;
  }
  area.x = (windowW - area.width) / 2;
  area.y = (windowH - area.height) / 2;
  // In that example 1920 is not a multiple of 512, so the scale is not whole; a 1024 × 512 window
  // gives 2 both ways and is.
  area.wholeMultiple = area.width % frameW == 0 && area.height % frameH == 0 &&
                       area.width / frameW == area.height / frameH;
  return area;
}

bool startScaledOutput(int width, int height) {
  // Once running, the first size stays: the width and height of a later call are ignored.
  if (running) return true;
  if (glewInit() != GLEW_OK) return false;
  if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object) return false;

  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGenRenderbuffers(1, &colourBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, depthFormat(depthBits), width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);

  glGenFramebuffers(1, &frameBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    release();
    return false;
  }
  frameWidth = width;
  frameHeight = height;
  running = true;
  return true;
}

bool scaledOutputRunning() { return running; }

void beginScaledFrame() { glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer); }

void endScaledFrame(int windowWidth, int windowHeight, int wholeScale) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
  // glClear writes to the draw framebuffer, so the window must be bound here before the bars are
  // cleared.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);

  // The bars: the whole back buffer black, then the frame over it. The
  // frame sets its own clear colour; the one in force is put back anyway.
  GLfloat clearColour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);

  const FrameArea area = fitFrame(frameWidth, frameHeight, windowWidth, windowHeight, wholeScale);
  if (area.width > 0 && area.height > 0) {
    // GL counts rows from the bottom.
    const int bottom = windowHeight - area.y - area.height;
    // With 512 rows in a 513-row window, area.y is 0 and bottom is 1, which leaves the spare row
    // under the picture.
    glBlitFramebuffer(0, 0, frameWidth, frameHeight, area.x, bottom, area.x + area.width,
                      bottom + area.height, GL_COLOR_BUFFER_BIT,
                      area.wholeMultiple ? GL_NEAREST : GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
