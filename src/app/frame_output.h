// The way every frame reaches the window, whatever the window's size.
//
// Where the driver has framebuffer objects, the frame is composed offscreen,
// into a colour texture and a depth buffer of exactly the frame's size, so
// its viewport, its projection and its copy of the lower-left 512 × 256
// pixels see what they see in a window of the frame's size, and the copy
// reads what was drawn, never what covers the window on the screen. The
// texture is then drawn into the window's back buffer as a quad, as large as
// fits with its aspect ratio kept, centred, with black bars around it:
// nearest-neighbour when the scale is a whole number, linear otherwise; or at
// a whole scale asked for (full screen with --scale K). Drawing a quad, not
// blitting, works on a multisampled back buffer too (a driver that forces
// antialiasing makes one), where GL refuses a scaling blit.
//
// Without framebuffer objects nothing here runs: the frame-sized window is
// drawn into directly, and larger windows cannot be had.
//
// Main thread only, with the window's context current.
#pragma once

#include <cstdint>

// Where the frame lands in the window, in window pixels from the top left.
struct FrameArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool wholeMultiple = false;  // the scale is a whole number: nearest-neighbour
};

// The largest frame of the frame's aspect ratio that fits the window,
// centred (an odd pixel left over goes to the right or bottom bar); with a
// whole scale above 0, the frame exactly that many times its size, centred
// the same way (the caller makes sure it fits). Empty when either size is
// not positive.
FrameArea fitFrame(int frameWidth, int frameHeight, int windowWidth, int windowHeight,
                   int wholeScale = 0);

// The largest whole scale, at least 1, at which the frame fits the window.
int largestWholeScale(int frameWidth, int frameHeight, int windowWidth, int windowHeight);

// Makes the offscreen frame of the frame's size (a colour texture and a
// depth buffer as deep as the window's). Needs framebuffer objects (OpenGL
// 3.0 or GL_ARB_framebuffer_object), as the current context's own version
// and extension strings tell, so that the answer is the same on GLX, EGL and
// WGL: without them, false and nothing made. Started once; later calls
// answer at once.
bool startFrameOutput(int frameWidth, int frameHeight);
bool frameOutputRunning();

// Before the frame is composed: it goes into the offscreen frame.
void beginFrame();
// After: the bars and the frame into the back buffer of a window with this
// client size, which stays bound for the buffer swap; as large as fits, or
// wholeScale times the frame's size when that is above 0. The GL state the
// frame leaves is as it was (viewport, matrices, enables, texture, clear
// colour).
void endFrame(int windowWidth, int windowHeight, int wholeScale = 0);

// The frame last composed, as RGB rows from the bottom up (frame width ×
// height × 3 bytes): the offscreen frame when it runs, otherwise the
// lower-left frame-sized pixels of the back buffer.
void readFrame(int frameWidth, int frameHeight, std::uint8_t* rgb);
