/*
 * Reads the screen and holds an atom through a plain Xlib connection, handed around as void* so
 * that callers need no X headers; closeXDisplay ends it.
 */
#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

void* holdMotifHintsAtom() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  // False lets the server create the atom when it does not exist yet.
  XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XSync(display, False);
  return display;
}

void closeXDisplay(void* display) {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}

std::vector<std::uint8_t> grabScreen(void* opaque, int x, int y, int width, int height) {
  std::vector<std::uint8_t> rgb;
  auto* display = static_cast<Display*>(opaque);
  if (!display || width <= 0 || height <= 0) return rgb;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width),
                            unsigned(height), AllPlanes, ZPixmap);
  if (!image) return rgb;
  rgb.reserve(std::size_t(width) * std::size_t(height) * 3);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      unsigned long pixel = XGetPixel(image, column, row);
      // The shifts assume 8-bit channels laid out as 0xRRGGBB: pixel 0x102030 gives 0x10, 0x20,
      // 0x30.
      rgb.push_back(std::uint8_t((pixel & image->red_mask) >> 16));
      rgb.push_back(std::uint8_t((pixel & image->green_mask) >> 8));
      rgb.push_back(std::uint8_t(pixel & image->blue_mask));
    }
  }
  XDestroyImage(image);
  return rgb;
}
