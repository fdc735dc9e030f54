// The application shell: the one window with its OpenGL context, the message
// loop, key and activation state, and the orderly shutdown.
//
// Written against the platform layer (platform/platform.h), so it runs the
// same on every backend. Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "app/options.h"
#include "demo/demo.h"
#include "demo/demo_frame_layout.h"
#include "platform/platform.h"

// How the program plays, from its command line (options.h): set once before
// the program runs, then read where each choice is made: the window's size
// and display, vsync, and what the demo is set up with. With no display
// chosen (display 0) the window is centred on the screen as screenWidth and
// screenHeight give it, from the origin, and full screen covers the primary.
extern PlayOptions playOptions;

// Shell state, all of it living for the whole run.
extern bool fullScreenMode;  // false at start: the program runs in a window
// The window's scale, 1 for the frame's own size: openPlaybackWindow starts
// it at playOptions.scale, openWindow brings it down to the largest that
// fits the display.
extern int windowScale;
extern bool windowActive;    // false while the window is minimised
extern bool keyState[256];   // by virtual-key code, true while the key is down
// Set by a key-down of Escape while the window is active and kept until the
// message loop acts on it, so that a press released again before the loop
// looked is not lost.
extern bool escapePressed;
// Set by a key-down of Alt+Enter or F11 (not a repeat) while the window is
// active and kept until the message loop switches between the window and
// full screen.
extern bool screenSwitchRequested;
// Set by paint and size messages and by a restore from minimised: the window
// wants a picture even when the clock has not moved.
extern bool repaintNeeded;
extern bool quitRequested;

// The window's client size: as openWindow asks for it, then as size messages
// report it.
extern int windowClientWidth;
extern int windowClientHeight;

// Handles of the window and its context; null when not made.
extern ModuleHandle appInstance;
extern WindowHandle mainWindow;
extern DcHandle windowDc;
extern GlContextHandle glContext;

// The pixel format asked for; filled by the first openWindow (nSize is 0
// until then) and reused by any later call.
extern PixelFormatDescriptor requestedPixelFormat;

// Puts playOptions and every piece of shell state in this header back as it
// is when the program starts, for tests that run the shell again in one
// process. The definitions take their start values from here too.
void resetShellState();

// The window title, class name and size the program opens with.
extern const char* const kWindowTitle;
extern const char* const kWindowClassName;
constexpr int kWindowWidth = kFrameWidth;
constexpr int kWindowHeight = kFrameHeight;
constexpr int kWindowColorBits = 32;

// Registers the class, optionally switches to full screen (asking whether to
// go on in a window when that is refused), creates the borderless window
// centred on the screen, sets up and activates the GL context, shows the
// window and sets the viewport and render state. On any failure it shows a
// message box, releases what it made and returns false.
//
// width × height is the frame's size, which the viewport gets. In a window
// (not full screen) the window is windowScale times that each way, centred
// on the display chosen; when that would not fit the display, openWindow
// says so on the error stream and uses the largest scale that fits (stored
// back in windowScale). Full screen with a scale given fits the scale the
// same way. The window's place is kept for switchFullScreen.
bool openWindow(const char* title, int width, int height, int colorBits, bool fullScreen);

// Switches the open window to full screen over the chosen display (cursor
// hidden) or back to the window as it was opened (size and place, cursor
// shown), keeping its context. False when the system refused it: nothing
// changed. The caller makes sure the frame output runs (frame_output.h).
bool switchFullScreen(bool fullScreen);

// True when the window is larger than the frame (full screen, or a scale
// above 1): only the frame output (frame_output.h) can show the frame there.
// While the frame output runs, size messages leave the frame's viewport
// alone.
bool windowLargerThanFrame();

// openWindow with the program's title, frame size and depth, full screen or
// scaled as playOptions ask, then the frame output started. A driver
// without it gets the frame-sized window, drawn into directly, with a line
// on the error stream when a larger one was asked for. False when no window
// opened.
bool openPlaybackWindow();

// One frame into the back buffer: renderFrame, through the frame output
// when it runs. The caller presents it.
void drawFrame();

// Shows the back buffer: the window's buffers swapped. False when the system
// refused.
bool presentFrame();

// Alt+Enter or F11 while playing: full screen from the window, or the
// window from full screen. When full screen cannot be had (no frame output,
// or the system refused), a line on the error stream, and play goes on in
// the window.
void switchPlaybackScreen();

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

// The window class's procedure: activation, key state, Escape, Alt+Enter and
// F11, size, paint, close.
std::intptr_t windowProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);

// The whole program with playOptions: open the window, ask for vsync, choose
// stepped or smooth frames (as asked, or by the window's display's rate: a
// line on standard output says which for which rate), set up the demo, run
// the message loop, close. The loop handles every waiting message first;
// then, with the window not minimised, it ends on a latched Escape or draws
// and presents a frame when there is something new to show: stepped, when the
// clock has ticked since the last frame or the window wants repainting;
// smooth, at every refresh of the display (paced by the swap with vsync, else
// by waiting, at most the display's rate, 60 Hz where unknown). Between
// frames it waits for the next message or tick; minimised, for messages only.
// Returns the exit code: 1 when the window could not be opened, 0 after
// Escape, the quit message's code (0) after a close request;
// kExitContentUnreadable (3) in place of 0 when the set-up could not read all
// of the content.
int quorvindalexMain();

// The program started with a command line (app/options.h): the usage or the
// version on standard output (the error stream for a usage error), or in a
// message box when the process has no such stream; otherwise the whole
// program with the options asked for. Returns the exit code: as above, 0
// after --help or --version, kExitUsage for a command line not understood.
int quorvindalexMain(int argc, const char* const* argv);

// Work of the program's own that needs no window, started by the command
// line's quorvindalexMain just before it opens the window to play, and
// finished once the whole program has returned (the demo's set-up read
// ahead: demo_prepare.h). Either may be null.
struct PlayPreparation {
  void (*start)() = nullptr;
  void (*finish)() = nullptr;
};
extern PlayPreparation playPreparation;
