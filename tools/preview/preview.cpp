// preview ARCHIVE OUTDIR: renders stills of the demo's content across the
// animation loop and writes two contact sheets into OUTDIR:
//   contact_sheet_scene.png  the scene pass alone (Scene::draw through the
//                            lighting program under the demo's projection)
//   contact_sheet.png        the same frames through the demo's layers: the
//                            glow quad of the copied picture, the greetings
//                            strip and the multiplied frame overlay
//   still.png, still_scene.png  the first of them at full size
// Sixteen stills, 512 × 256 each, four to a row, at frames 1, 97, ..., 1441
// (every 96 frames). Needs a display (xvfb-run -a preview ...).
#include <GL/glew.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "image/texture_loader.h"
#include "image_files.h"
#include "picture.h"
#include "scene/scene.h"
#include "shader/shader_program.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 256;
// The sheets get kStills / kColumns rows by integer division, here 16 / 4 = 4. Keep kStills a
// multiple of kColumns, or grab would place the stills of a partial last row below the sheet's
// bottom edge.
constexpr int kColumns = 4;
constexpr int kStills = 16;
constexpr int kFrameStep = 96;

struct Content {
  Archive archive;
  Scene scene;
  ShaderProgram lighting;
  ShaderProgram glow;
  GLuint copy = 0, greetings = 0, overlay = 0;
};

// Runs once, before any drawing. It leaves GL_MODELVIEW current, which scenePass and layers count
// on when they load, push and translate matrices.
void setProjection() {
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, double(kWidth) / double(kHeight), 0.2, 5000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Height comes before width in the parameters: drawQuad(2.5f, 5.5f, t) is 5.5 wide and 2.5 high.
// The quad is centred on the current modelview origin and takes its tint and texture shift from
// the current colour and texture matrix.
void drawQuad(float height, float width, GLuint texture) {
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

void scenePass(Content& c, float frame) {
  glClearColor(1.0f, 0.9f, 0.7f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_TEXTURE_2D);
  glLoadIdentity();
  glPushMatrix();
  c.lighting.bind();
  c.lighting.setUniform("LightPosition", 3, 0.0, 0.0, 0.0);
  c.lighting.setUniform("DiffuseWarm", 1, 0.45);
  c.lighting.setUniform("DiffuseCool", 1, 1.45);
  c.lighting.setUniform("CoolColor", 3, 0.5, 0.5, 0.5);
  c.lighting.setUniform("WarmColor", 3, 0.0, 0.0, 0.0);
  c.lighting.setUniform("SurfaceColor", 3, 0.0, 0.0, 0.0);
  c.scene.draw(frame);
  c.lighting.unbind();
  glPopMatrix();
}

// The layers over the scene pass, as the demo composes them.
void layers(Content& c, float scrollTime) {
  glBindTexture(GL_TEXTURE_2D, c.copy);
  // Takes the finished scene out of the back buffer, so it must run before the clear below; from
  // then on the picture exists only in this texture.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, kWidth, kHeight, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_LIGHTING);

  glPushMatrix();
  glTranslatef(-1.3f, 0.0f, -2.0f);
  c.glow.bind();
  c.glow.setUniform("ile", 1, 0.002);
  drawQuad(2.5f, 5.5f, c.copy);
  c.glow.unbind();
  glPopMatrix();

  glPushMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // At depth 10 the view spans about 11.55 to each side and 5.77 up and down. The strip covers x
  // 0.1 to 11.1, the right half, and y -53 to 7, so about a fifth of its height shows at once.
  glTranslatef(5.6f, -23.0f, -10.0f);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  // The factor is about 1/280, so the strip moves up by its full height in 280 units of
  // scrollTime. The last still, at 144.1, is shifted by about 0.51 of the texture.
  glTranslatef(0.0f, scrollTime * -0.0035714286f, 0.0f);
  drawQuad(60.0f, 11.0f, c.greetings);
  glPopMatrix();
  // Each matrix mode has its own stack, so the mode must return to GL_MODELVIEW before the pop
  // that matches the outer push.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  glEnable(GL_BLEND);
  // Result is source times destination: a 0.5 texel over 0.8 gives 0.4, and white leaves the
  // picture as it was.
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glColor4f(1, 1, 1, 1);
  glPushMatrix();
  // At depth 5.1 the view is about 11.78 wide and 5.89 high, so the 11.9 square just covers the
  // width and only the middle half of its height shows.
  glTranslatef(0.0f, 0.0f, -5.1f);
  drawQuad(11.9f, 11.9f, c.overlay);
  glPopMatrix();
  glDisable(GL_BLEND);
}

// Copies the back buffer into the sheet at still `index` (a 512 × 256 picture
// takes index 0).
void grab(Picture& sheet, int index) {
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Stills fill the sheet row by row: index 6 gives left = 2 * 512 = 1024 and top = 1 * 256 = 256.
  int left = (index % kColumns) * kWidth;
  int top = (index / kColumns) * kHeight;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // OpenGL returns the bottom row first, so row y of the sheet reads row 255 - y. Alpha is
      // dropped.
      const std::uint8_t* p = &pixels[(std::size_t(kHeight - 1 - y) * kWidth + x) * 4];
      sheet.at(left + x, top + y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: preview ARCHIVE OUTDIR\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "preview: no display (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("preview", 0, 0, kWidth, kHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  // glewInit needs a current context, which SDL_GL_CreateContext provides, so the null test has to
  // come first.
  if (!context || glewInit() != GLEW_OK) {
    std::fprintf(stderr, "preview: no OpenGL context\n");
    return 1;
  }

  static Content c;
  if (!c.archive.open(argv[1])) {
    std::fprintf(stderr, "preview: cannot open %s\n", argv[1]);
    return 1;
  }
  setProjection();
  glEnable(GL_TEXTURE_2D);
  bool built = c.lighting.buildFromArchive("lightingII.vert", "lightingII.frag", &c.archive);
  // The build call stands before && so that the second program is tried even when the first
  // failed.
  built = c.glow.buildFromArchive("glow.vert", "glow.frag", &c.archive) && built;
  if (!built) {
    std::fprintf(stderr, "preview: a shader program did not build\n");
    return 1;
  }
  c.scene.load("tamrik.3ds", &c.archive);
  TextureLoader loader;
  glGenTextures(1, &c.copy);
  // layers replaces this image with the copied scene before drawing it, so the pixels of black.png
  // never show.
  loader.load("black.png", &c.archive, c.copy, GL_CLAMP_TO_EDGE, false, 0, 0, 0);
  glGenTextures(1, &c.greetings);
  loader.load("greet.png", &c.archive, c.greetings, GL_REPEAT, false, 0, 0, 0);
  glGenTextures(1, &c.overlay);
  loader.load("ramka.png", &c.archive, c.overlay, GL_REPEAT, false, 0, 0, 0);

  Picture still(kWidth, kHeight), stillScene(kWidth, kHeight);
  Picture sceneSheet(kWidth * kColumns, kHeight * (kStills / kColumns));
  Picture frameSheet(kWidth * kColumns, kHeight * (kStills / kColumns));
  for (int i = 0; i < kStills; ++i) {
    float frame = float(1 + i * kFrameStep);
    // A draw shows the pose the previous draw evaluated.
    scenePass(c, frame);
    scenePass(c, frame);
    grab(sceneSheet, i);
    if (i == 0) grab(stillScene, 0);
    // The pose for this frame is already evaluated, so one pass is enough here. It leaves the
    // plain scene in the back buffer for layers to copy.
    scenePass(c, frame);
    layers(c, frame * 0.1f);
    grab(frameSheet, i);
    if (i == 0) grab(still, 0);
  }
  std::string dir = argv[2];
  // The chain stops at the first failed write; files written before it stay, and the exit code is
  // 1.
  bool written = writePngTruecolour(dir + "/contact_sheet_scene.png", sceneSheet) &&
                 writePngTruecolour(dir + "/contact_sheet.png", frameSheet) &&
                 writePngTruecolour(dir + "/still.png", still) &&
                 writePngTruecolour(dir + "/still_scene.png", stillScene);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return written ? 0 : 1;
}
