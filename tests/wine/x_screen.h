// What the Wine tests read from the X display (kept apart from the test
// sources: Xlib's macros clash with GoogleTest's names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XScreenArea {
  long window = 0;  // X window id, 0 when not found
  int x = 0;        // position on the root window
  int y = 0;
  int width = 0;
  int height = 0;
};

// The top-level X window whose name ends with `suffix` (Wine's virtual
// desktop is "NAME - Wine desktop"), with its place on the screen.
XScreenArea findTopLevelWindow(const std::string& suffix);

// The pixels of a rectangle of the root window, four bytes each as the
// server stores them; empty without a display or outside the screen.
std::vector<std::uint8_t> capturePixels(int x, int y, int width, int height);
