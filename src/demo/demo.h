// The demo: everything the window shows and plays.
//
// setupDemo runs once after the window and its GL context exist: it checks
// the graphics capabilities (and ends the process with exit code 2 after a
// line on the error stream and a message box when they are missing), loads
// all content from the archive "tamrik.qvo" (in the working directory, else
// the one installed with the program: demo_archive.h), tells the user what
// it could not read (demo_content.h), starts the music and the 20 ms
// animation clock. It returns whether all content was read; the program
// then ends with kExitContentUnreadable where it would end with 0.
// renderFrame draws one complete picture into the back buffer; the caller
// presents it.
#pragma once

#include <cstddef>
#include <cstdint>

class ClockSource;
class MusicOutput;
struct DemoContent;

// The exit code of a demo that played without content it could not read;
// 0, 1 and 2 are a normal end, no window and a driver that cannot run it,
// 64 a command line not understood.
constexpr int kExitContentUnreadable = 3;

struct DemoOptions {
  bool mute = false;    // open no audio device: the demo plays silently
  bool smooth = false;  // frames at the clock's exact time, not its last tick
  // Content that could not be read is told (demo_content.h) before the
  // music and the clock start; a program with its own words for it (the
  // capture) turns this off.
  bool tellUnreadableContent = true;
  // Where the clock and the music begin, in ticks from the demo's start: as
  // they would stand after playing that long.
  std::uint64_t startTicks = 0;
};

// True when every entry the demo needs was read.
bool setupDemo(const DemoOptions& options = DemoOptions());

// What the last setupDemo could not read.
const DemoContent& demoContent();
void renderFrame();

// The clock and music output the set-up starts. By default the system clock
// (a 20 ms timer thread) and the system music output; a program that renders
// offline passes a clock it ticks itself and a silent output. Call before
// setupDemo.
void useDemoServices(ClockSource& clock, MusicOutput& music);

// The module the set-up extracted from the archive, as it handed it to the
// music output; null and 0 before the set-up and when the archive holds no
// music. The bytes live until the process ends.
struct DemoMusic {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
DemoMusic demoMusic();

// The layers of a frame, drawn by renderFrame after its clear.
void composeFrame();
// A textured quad of the given size centred on the origin in the z = 0 plane,
// counter-clockwise seen from +z, texture (0, 0) at its lower-left corner.
void drawQuad(float height, float width, unsigned int texture);
