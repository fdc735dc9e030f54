// The demo: everything the window shows and plays.
//
// setupDemo runs once after the window and its GL context exist: it checks
// the graphics capabilities, loads all content from the archive "tamrik.qvo"
// in the working directory, starts the music and the animation clock.
// renderFrame draws one complete picture into the back buffer; the caller
// presents it.
#pragma once

void setupDemo();
void renderFrame();
