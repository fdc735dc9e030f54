// The platform layer on SDL2: windows, OpenGL contexts, events, message boxes
// and display modes of the system's video driver.
//
// Only drivers that show a real window are accepted (x11, wayland, windows,
// cocoa); elsewhere (no display, where SDL would fall back to its offscreen
// driver) registering a window class fails, so nothing runs unseen.
#pragma once

#include "platform/platform.h"

Platform& sdlPlatform();
