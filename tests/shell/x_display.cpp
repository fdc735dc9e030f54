/*
 * Keeps an X connection open behind an untyped pointer once the server has interned the Motif
 * hints atom.
 */
#include "x_display.h"

#include <X11/Xlib.h>

void* holdMotifHintsAtom() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XSync(display, False);
  return display;
}

void closeXDisplay(void* display) {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}
