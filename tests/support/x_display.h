// A connection of the test's own to the X display (kept apart from the test
// sources: Xlib's macros clash with GoogleTest's names).
#pragma once

#include <cstdint>
#include <vector>

// Opens the display and makes the _MOTIF_WM_HINTS atom, which a window
// manager would have made: without it SDL marks a borderless window another
// way. The atom lives as long as this connection. Null without a display.
void* holdMotifHintsAtom();
void closeXDisplay(void* display);

// RGB bytes, top row first, of a rectangle of the screen as X shows it; empty
// when the display or the rectangle cannot be read.
std::vector<std::uint8_t> grabScreen(void* display, int x, int y, int width, int height);
