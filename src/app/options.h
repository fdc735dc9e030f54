// The demo's command line, the one thing it reads besides its archive.
//
// Its options are the rows of optionTable(), in the order --help lists them:
// parseOptions reads the command line by them, and the tests check --help,
// the manual page, README.md, the Windows README.txt and DESIGN.md against
// them. An option that plays sets a field of PlayOptions.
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

#include "demo/demo.h"
#include "platform/platform.h"

// Exit code for a command line the program does not understand (EX_USAGE of
// sysexits.h); 0, 1, 2 and 3 already mean a normal end, a window that could
// not be opened, a graphics driver that cannot run the demo and content that
// could not be read (demo.h).
constexpr int kExitUsage = 64;

constexpr int kMaxWindowScale = 8;
constexpr int kMaxDisplayNumber = 64;
// Ten years, in seconds: the latest --start.
constexpr int kMaxStartSeconds = 10 * 365 * 86400;

// When the pictures are drawn: by the display's refresh rate (smooth where
// the rate is known and not a multiple of 50 Hz, otherwise stepped), or as
// --stepped (the 50 ticks a second) or --smooth (every refresh) ask.
enum class FramePacing { byDisplay, stepped, smooth };

// How the program plays, as its command line asks.
struct PlayOptions {
  bool fullScreen = false;  // --fullscreen: cover the display, at its mode
  int scale = 1;            // --scale K: a window K times the frame's size
  bool scaleGiven = false;  // --scale was given: full screen at exactly K times
  int display = 0;          // --display N, 1 the primary; 0 when not given
  bool vsync = true;        // false with --no-vsync: present at once
  FramePacing pacing = FramePacing::byDisplay;  // --stepped, --smooth
  DemoOptions demo;         // --mute, --start; its smooth is chosen from pacing
};

struct ProgramOptions {
  enum class Action { Play, Help, Version, ListDisplays, UsageError };
  Action action = Action::Play;
  PlayOptions play;
  std::string error;  // for UsageError: what was wrong, one line, no newline
};

// One option of the command line.
struct OptionRow {
  const char* name;       // "--scale"
  const char* alias;      // another spelling ("-h"), or null
  const char* valueName;  // its value's name in the usage ("K"); null for none
  // What it does: Play for an option that plays, which `apply` then sets
  // from its value (0 for an option without one).
  ProgramOptions::Action action;
  void (*apply)(PlayOptions& options, long long value);
  // Reads a value up to `largest`: a whole number from 1 (the value), or
  // seconds from 0 in steps of a tick of the clock (the ticks); -1 for text
  // that is not one. Described in the usage errors as `valueWanted` ("a
  // whole number from 1 to 8").
  long long (*read)(const char* text, int largest);
  int largest;
  const char* valueWanted;
};

// The rows of the option table.
struct OptionTable {
  const OptionRow* first;
  const OptionRow* last;
  const OptionRow* begin() const { return first; }
  const OptionRow* end() const { return last; }
};

// Every option, in the order --help lists them.
OptionTable optionTable();

// argv[0] is the program's name and is not read.
ProgramOptions parseOptions(int argc, const char* const* argv);

// The text --help prints: options, keys, where the archive is looked for and
// the exit codes.
const char* usageText();

// The line after a usage error's reason: "Try 'quorvindalex --help'.\n".
const char* usageHint();

// What a message box shows in place of the usage, where the program has no
// standard stream (on Windows, started from the desktop): a summary of a few
// paragraphs, short enough for a small screen, each one line for the box to
// break as it fits, with no columns, since a box's font is proportional. It
// names the archive installed with the program (the path, or in words when
// empty) and where the options are described: `readme` (README.txt beside
// the program), or --help and the manual page when empty.
std::string usageBoxText(const std::string& installedArchive, const std::string& readme);

// "quorvindalex VERSION\n".
const char* versionText();

// What --list-displays prints: "N: NAME WxH at X,Y, R Hz" a line, numbered
// from 1, without the rate where the system does not say it.
std::string displayListText(const std::vector<DisplayInfo>& displays);

// The usage error for a display number not in the list, naming those there
// are: "there is no display 3; the displays are 1 and 2".
std::string missingDisplayError(int number, std::size_t displayCount);
