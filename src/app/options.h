// The demo's command line, the one thing it reads besides its archive:
//
//   --fullscreen   cover the whole screen, at the mode it is in
//   --scale K      a window K times the frame's size (K a whole number 1 … 8);
//                  with --fullscreen, the frame exactly K times its size
//   --display N    the window (centred) or full screen on display N, 1 the
//                  primary, numbered in the order the system lists them
//   --list-displays  print the displays, one a line, end with 0
//   --smooth       a frame at every refresh of the display, drawn at the
//                  clock's exact time (default: a frame per 20 ms tick)
//   --no-vsync     present frames at once, not at the display's refresh
//   --mute         play without opening an audio device
//   -h, --help     print the usage, end with 0
//   --version      print "quorvindalex VERSION", end with 0
//
// A value may also be given as --scale=K. Arguments are read from left to
// right: --help, --version and --list-displays act as soon as they are read,
// and the first argument that is not understood ends the reading with a
// usage error (exit code 64). Every option that plays goes with every other;
// a repeated option keeps its last value. Whether display N exists is
// checked when the program starts, against the system's list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

// Exit code for a command line the program does not understand (EX_USAGE of
// sysexits.h); 0, 1 and 2 already mean a normal end, a window that could not
// be opened and a graphics driver that cannot run the demo.
constexpr int kExitUsage = 64;

constexpr int kMaxWindowScale = 8;
constexpr int kMaxDisplayNumber = 64;

struct ProgramOptions {
  enum class Action { Play, Help, Version, ListDisplays, UsageError };
  Action action = Action::Play;
  bool fullScreen = false;
  int scale = 1;
  bool scaleGiven = false;  // --scale was on the command line
  int display = 0;          // --display N; 0 when not given
  bool smooth = false;
  bool vsync = true;
  bool mute = false;
  std::string error;  // for UsageError: what was wrong, one line, no newline
};

// argv[0] is the program's name and is not read.
ProgramOptions parseOptions(int argc, const char* const* argv);

// The text --help prints: options, keys, where the archive is looked for and
// the exit codes.
const char* usageText();

// "quorvindalex VERSION\n".
const char* versionText();

// What --list-displays prints: "N: NAME WxH at X,Y" a line, numbered from 1.
std::string displayListText(const std::vector<DisplayInfo>& displays);

// The usage error for a display number not in the list, naming those there
// are: "there is no display 3; the displays are 1 and 2".
std::string missingDisplayError(int number, std::size_t displayCount);
