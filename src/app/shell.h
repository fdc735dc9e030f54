// The application shell: the one window with its OpenGL context, the message
// loop, key and activation state, and the orderly shutdown.
//
// Written against the platform layer (platform/platform.h), so it runs the
// same on every backend. Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Shell state, all of it living for the whole run.
extern bool fullScreenMode;  // false at start: the program runs in a window
extern bool windowActive;    // false while the window is minimised
extern bool keyState[256];   // by virtual-key code, true while the key is down
extern bool quitRequested;

// Handles of the window and its context; null when not made.
extern ModuleHandle appInstance;
extern WindowHandle mainWindow;
extern DcHandle windowDc;
extern GlContextHandle glContext;

// The pixel format asked for; filled by the first openWindow (nSize is 0
// until then) and reused by any later call.
extern PixelFormatDescriptor requestedPixelFormat;

// The window title, class name and size the program opens with.
extern const char* const kWindowTitle;
extern const char* const kWindowClassName;
constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 256;
constexpr int kWindowColorBits = 32;

// Registers the class, optionally switches to full screen (asking whether to
// go on in a window when that is refused), creates the borderless window
// centred on the screen, sets up and activates the GL context, shows the
// window and sets the viewport and render state. On any failure it shows a
// message box, releases what it made and returns false.
bool openWindow(const char* title, int width, int height, int colorBits, bool fullScreen);

// Restores the display mode if it was changed, then releases the context, the
// device context, the window and the class; each failed release is reported
// in a message box and the next one is made regardless.
void closeWindow();

// Viewport and perspective projection (60°, width / height, 0.2 … 5000) for a
// client area; a height of 0 counts as 1.
void resizeViewport(int width, int height);

// The fixed-function state the program starts with. Needs a current context;
// false when there is none.
bool initRenderState();

// The window class's procedure: activation, key state, size, close.
std::intptr_t windowProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);

// The whole program: open the window, set up the demo, run the message loop
// (a frame whenever no message is waiting), close. Returns the exit code: 1
// when the window could not be opened, 0 after Escape, the quit message's
// code (0) after a close request.
int quorvindalexMain();
