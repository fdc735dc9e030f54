// Showing the frame in a window larger than it (--fullscreen, --scale K).
//
// The frame is still composed at its own size by the same code, into an
// offscreen framebuffer of exactly that size, so its viewport, its projection
// and its copy of the lower-left 512 × 256 pixels see what they see in a
// window of the frame's size. Then it is blitted into the window's back
// buffer, as large as fits with its aspect ratio kept, centred, with black
// bars around it: nearest-neighbour when the scale is a whole number, linear
// otherwise; or at a whole scale asked for (full screen with --scale K). A
// window of the frame's size does not use any of this.
//
// Main thread only, with the window's context current.
#pragma once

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

// Makes the offscreen framebuffer (colour and a depth buffer as deep as the
// window's) of the frame's size. Needs framebuffer objects with blits (OpenGL
// 3.0 or GL_ARB_framebuffer_object): without them, false and nothing made.
bool startScaledOutput(int frameWidth, int frameHeight);
bool scaledOutputRunning();

// Before the frame is composed: it goes into the offscreen framebuffer.
void beginScaledFrame();
// After: the bars and the scaled frame into the back buffer of a window with
// this client size, which stays bound for the buffer swap; as large as fits,
// or wholeScale times the frame's size when that is above 0.
void endScaledFrame(int windowWidth, int windowHeight, int wholeScale = 0);
