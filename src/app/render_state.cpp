/*
 * Sets the fixed-function OpenGL state the frame is drawn with: initRenderState the general
 * switches, resizeViewport the viewport and projection for a given size. Both write some of the
 * same state, such as the clear colour, so the later call decides it.
 */
#include "app/shell.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "demo/demo.h"
#include "demo/demo_frame_layout.h"

void resizeViewport(int width, int height) {
  // A height of 0 would make the aspect ratio below a division by zero.
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFrameFieldOfView, static_cast<double>(width) / static_cast<double>(height),
                 kFrameNearPlane, kFrameFarPlane);
  glEnable(GL_CULL_FACE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glMateriali(GL_FRONT, GL_SHININESS, 128);
  glDepthFunc(GL_LEQUAL);

  glMatrixMode(GL_MODELVIEW);
  // OpenGL clamps the clear depth to 0 … 1, so this clears to the far plane, as 1.0 does.
  glClearDepth(20.0);
  glEnable(GL_COLOR_MATERIAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_TEXTURE_2D);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The frame bounds what it draws by what this view shows.
  setFrameView(width, height);
}

bool initRenderState() {
  // Without a current context the calls below would set nothing.
  if (!platform().currentContext()) return false;
  glShadeModel(GL_SMOOTH);
  glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_COLOR_MATERIAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_1D);
  return true;
}
