/*
 * Gives GL tests one shared hidden window and context, created on first use and kept for the whole
 * process. SetUp fails the test with the stored reason if creation failed; otherwise it makes the
 * context current and resets common state. Tests therefore share GL objects and any state that the
 * reset leaves out.
 */
#include "gl_fixture.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct GlWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool ready = false;
  const char* failure = nullptr;
};

GlWindow& glWindow() {
  // The static initializer runs the lambda once, so a failed setup is not retried: later tests get
  // the same failure text.
  static GlWindow w = [] {
    GlWindow made;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      made.failure = "SDL could not start its video subsystem (is there a display?)";
      return made;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    made.window = SDL_CreateWindow("gl test", 0, 0, 512, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!made.window) {
      made.failure = "SDL could not create a GL window";
      return made;
    }
    made.context = SDL_GL_CreateContext(made.window);
    if (!made.context || SDL_GL_MakeCurrent(made.window, made.context) != 0) {
      made.failure = "SDL could not create or activate a GL context";
      return made;
    }
    // Must precede glewInit, which then loads entry points even if the driver does not list their
    // extensions.
    glewExperimental = GL_TRUE;
    GLenum glew = glewInit();
    if (glew != GLEW_OK) {
      // Static because the returned struct keeps a pointer to this text after the lambda ends.
      static char failure[160];
      std::snprintf(failure, sizeof failure, "glewInit failed (%s; SDL video driver %s)",
                    reinterpret_cast<const char*>(glewGetErrorString(glew)),
                    SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none");
      made.failure = failure;
      return made;
    }
    // The window and SDL stay up until the process ends: shutting SDL down
    // unloads the GL driver, and leak reports would then lose the names of
    // the driver's own allocations that the suppressions match.
    made.ready = true;
    return made;
  }();
  return w;
}

}  // namespace

void GlTest::SetUp() {
  GlWindow& w = glWindow();
  ASSERT_TRUE(w.ready) << (w.failure ? w.failure : "no GL context")
                       << ": GL tests need a display; run them under xvfb-run -a";
  SDL_GL_MakeCurrent(w.window, w.context);
  resetGlState();
}

void GlTest::resetGlState() {
  // Each glGetError call clears one flag, so the loop drains errors left by an earlier test.
  while (glGetError() != GL_NO_ERROR) {
  }
  glViewport(0, 0, windowWidth(), windowHeight());
  // GLEW leaves this pointer null when the driver lacks the function.
  if (glUseProgramObjectARB) glUseProgramObjectARB(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Modelview comes last so that it stays the current matrix mode for the test.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glColor4f(1, 1, 1, 1);
}

std::vector<std::uint8_t> GlTest::readPixels(int x, int y, int w, int h) {
  std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
  // Rows are packed without padding to match the w * h * 4 buffer. The setting lasts until the
  // next resetGlState.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}
