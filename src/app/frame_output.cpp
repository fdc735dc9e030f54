#include "app/frame_output.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

GLuint frameBuffer = 0;
GLuint colourTexture = 0;
GLuint depthBuffer = 0;
int frameWidth = 0;
int frameHeight = 0;
bool running = false;

// The context's version, "major.minor" at the start of its version string;
// 0 when there is no current context.
int contextMajorVersion() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return 0;
  return std::atoi(version);
}

// `name` as a whole word of the context's extension string (the string a
// compatibility context gives; below OpenGL 3.0 it is the only list).
bool contextHasExtension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// Framebuffer objects, as the current context tells it, with their entry
// points loaded. GLEW's initialisation loads the entry points first and
// then looks at the window system, which a GLEW built for GLX cannot do on
// an EGL context (Wayland); so its result is not the answer, and neither
// are its flags for what the context offers.
bool framebufferObjects() {
  glewInit();
  if (contextMajorVersion() < 3 && !contextHasExtension("GL_ARB_framebuffer_object")) return false;
  return glGenFramebuffers && glBindFramebuffer && glFramebufferTexture2D &&
         glFramebufferRenderbuffer && glCheckFramebufferStatus && glDeleteFramebuffers &&
         glGenRenderbuffers && glBindRenderbuffer && glRenderbufferStorage && glDeleteRenderbuffers;
}

// A depth buffer as deep as the window's, so the scene is drawn with the
// precision it has in a window of the frame's size.
GLenum depthFormat(GLint bits) {
  if (bits >= 32) return GL_DEPTH_COMPONENT32;
  if (bits >= 24) return GL_DEPTH_COMPONENT24;
  return GL_DEPTH_COMPONENT16;
}

void release() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (frameBuffer) glDeleteFramebuffers(1, &frameBuffer);
  if (colourTexture) glDeleteTextures(1, &colourTexture);
  if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
  frameBuffer = colourTexture = depthBuffer = 0;
}

// The frame's texture over `area` of a window of this size, with the GL
// state the frame left put back afterwards.
void drawFrameTexture(int windowWidth, int windowHeight, const FrameArea& area) {
  glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT |
               GL_POLYGON_BIT);
  glViewport(0, 0, windowWidth, windowHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, colourTexture);
  // The texels as they are, whatever the current colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLint filter = area.wholeMultiple ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);

  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, windowWidth, 0.0, windowHeight, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  // GL counts rows from the bottom. The corners lie on pixel edges, so each
  // pixel is covered whole or not at all, in every sample of a
  // multisampled buffer.
  const float left = float(area.x);
  const float right = float(area.x + area.width);
  const float bottom = float(windowHeight - area.y - area.height);
  const float top = bottom + float(area.height);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(left, bottom);
  glTexCoord2f(1, 0);
  glVertex2f(right, bottom);
  glTexCoord2f(1, 1);
  glVertex2f(right, top);
  glTexCoord2f(0, 1);
  glVertex2f(left, top);
  glEnd();

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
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
  area.wholeMultiple = area.width % frameW == 0 && area.height % frameH == 0 &&
                       area.width / frameW == area.height / frameH;
  return area;
}

int largestWholeScale(int frameW, int frameH, int windowW, int windowH) {
  if (frameW <= 0 || frameH <= 0) return 1;
  const int byWidth = windowW / frameW;
  const int byHeight = windowH / frameH;
  const int scale = byWidth < byHeight ? byWidth : byHeight;
  return scale < 1 ? 1 : scale;
}

bool startFrameOutput(int width, int height) {
  if (running) return true;
  if (!framebufferObjects()) return false;

  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  GLint boundTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glGenTextures(1, &colourTexture);
  glBindTexture(GL_TEXTURE_2D, colourTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, depthFormat(depthBits), width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);

  glGenFramebuffers(1, &frameBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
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

bool frameOutputRunning() { return running; }

void beginFrame() { glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer); }

void endFrame(int windowWidth, int windowHeight, int wholeScale) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // The bars: the whole back buffer black, then the frame over it. The
  // frame sets its own clear colour; the one in force is put back anyway.
  GLfloat clearColour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);

  const FrameArea area = fitFrame(frameWidth, frameHeight, windowWidth, windowHeight, wholeScale);
  if (area.width > 0 && area.height > 0) drawFrameTexture(windowWidth, windowHeight, area);
}

void readFrame(int width, int height, std::uint8_t* rgb) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!running) {
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return;
  }
  // The offscreen frame reads from its one colour attachment.
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
}
