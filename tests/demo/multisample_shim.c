/* Preloaded into a program to give its GL windows a multisampled default
 * framebuffer of four samples, as a graphics driver's control panel does
 * when it overrides the program's antialiasing: the program never asks for
 * one. SDL takes the window's attributes when it makes a window, so after
 * every SDL_GL_ResetAttributes (the program resets them before it sets its
 * own) the request for samples is added. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>

void SDL_GL_ResetAttributes(void) {
  static void (*real)(void) = NULL;
  if (!real) real = (void (*)(void))dlsym(RTLD_NEXT, "SDL_GL_ResetAttributes");
  real();
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
}
