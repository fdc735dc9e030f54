/*
 * Searches the root window's children by name and copies screen pixels, both through Xlib. Each
 * call opens its own connection to the default display and closes it before returning, so no state
 * is shared. Both work in root coordinates, so an area found by one can be passed to the other.
 * Without a display the result is window 0 or an empty vector.
 */
#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size check must come first: with 3 characters against a suffix of 5, the unsigned
  // subtraction would wrap.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

XScreenArea findTopLevelWindow(const std::string& suffix) {
  XScreenArea found;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return found;
  Window root = DefaultRootWindow(display);
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    // Children come in bottom-to-top stacking order, so the lowest match wins.
    for (unsigned i = 0; i < count && found.window == 0; ++i) {
      char* name = nullptr;
      if (!XFetchName(display, children[i], &name) || !name) continue;
      const bool matches = endsWith(name, suffix);
      XFree(name);
      XWindowAttributes attributes;
      if (!matches || !XGetWindowAttributes(display, children[i], &attributes)) continue;
      Window child = 0;
      // Maps the window's own origin to root coordinates, which leaves its border out.
      XTranslateCoordinates(display, children[i], root, 0, 0, &found.x, &found.y, &child);
      found.window = static_cast<long>(children[i]);
      found.width = attributes.width;
      found.height = attributes.height;
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

std::vector<std::uint8_t> capturePixels(int x, int y, int width, int height) {
  std::vector<std::uint8_t> pixels;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image) {
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        for (int byte = 0; byte < 4; ++byte) {
          // Low byte first, whatever the image's byte order: 0x00112233 becomes 33 22 11 00.
          pixels.push_back(static_cast<std::uint8_t>(pixel >> (8 * byte)));
        }
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}
