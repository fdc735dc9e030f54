/*
 * Turns the command line into a ProgramOptions record and builds the texts that answer it.
 * parseOptions walks the arguments once; plain flags are compared whole, while options with a
 * value go through valueOf, which may move the loop's index past a separate value, and then
 * wholeNumber, whose 0 means refusal. A bad argument leaves through usageError with a one-line
 * message. Nothing here prints or exits: the functions hand back records and strings for the
 * caller to act on.
 */
#include "app/options.h"

#include <cstring>

#include "version.h"

namespace {

// Lines of at most 50 characters, so that a message box (where the program
// has no standard output) shows them unbroken.
const char kUsage[] =
    "Usage: quorvindalex [--fullscreen] [--scale K]\n"
    "         [--display N] [--smooth] [--no-vsync]\n"
    "         [--mute]\n"
    "       quorvindalex --list-displays\n"
    "       quorvindalex -h | --help | --version\n"
    "\n"
    "Plays the demo, a 512 x 256 picture with its\n"
    "music, until you end it.\n"
    "\n"
    "Options:\n"
    "  --fullscreen  the whole screen at its current\n"
    "                resolution; the picture keeps\n"
    "                its shape, black bars fill the\n"
    "                rest\n"
    "  --scale K     a borderless window K times as\n"
    "                large (K = 1 to 8), centred; or\n"
    "                the largest that fits the screen.\n"
    "                With --fullscreen: the picture\n"
    "                exactly K times as large, sharp,\n"
    "                black around it\n"
    "  --display N   the window or full screen on\n"
    "                display N (1 is the primary)\n"
    "  --list-displays\n"
    "                print the displays' numbers,\n"
    "                names and places, and end\n"
    "  --smooth      a new picture at every refresh\n"
    "                of the display, at the music's\n"
    "                exact time; for a display whose\n"
    "                refresh is not a multiple of\n"
    "                50 Hz (60, 75, 144 Hz), where\n"
    "                the 50 pictures a second of the\n"
    "                default judder\n"
    "  --no-vsync    show each picture at once, not\n"
    "                at the display's next refresh\n"
    "  --mute        play without sound, opening no\n"
    "                audio device\n"
    "  -h, --help    print this text and end\n"
    "  --version     print the version and end\n"
    "\n"
    "Keys:\n"
    "  Alt+Enter, F11\n"
    "                switch between the window and\n"
    "                full screen\n"
    "  Escape        ends the demo; closing its\n"
    "                window ends it too\n"
    "\n"
    "The archive:\n"
    "  tamrik.qvo in the working directory; when\n"
    "  there is none, the copy installed with the\n"
    "  program: on Linux\n"
    "  ../share/quorvindalex/tamrik.qvo from the\n"
    "  executable's folder, on Windows the\n"
    "  executable's own folder. Without either the\n"
    "  demo runs with nothing to show.\n"
    "\n"
    "Exit codes:\n"
    "   0  the demo was ended (Escape, or its window\n"
    "      closed), or --help, --version or\n"
    "      --list-displays\n"
    "   1  the window could not be opened, or no\n"
    "      display could be listed\n"
    "   2  the graphics driver lacks ARB vertex and\n"
    "      fragment programs\n"
    "  64  the command line was not understood\n";

// QV_VERSION has to be a string literal, since the three pieces are joined at compile time.
const char kVersion[] = "quorvindalex " QV_VERSION "\n";

// A whole number 1 … largest, digits only; 0 when it is not one.
int wholeNumber(const char* text, int largest) {
  int value = 0;
  if (*text == '\0') return 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    // Checked after every digit, so a long number is refused before value can overflow; this holds
    // while largest * 10 + 9 fits an int. With largest 8, "12" gives 1, then 12, and returns 0.
    // Leading zeros pass, so "08" is 8, while "0" itself gives the refusal value.
    if (value > largest) return 0;
  }
  return value;
}

// An option with a value, "--name V" or "--name=V".
struct Valued {
  bool matched = false;         // the argument is this option
  const char* value = nullptr;  // null when no value follows it
};

// Tests argv[i] against one option name. When the value is a separate argument, i is moved onto
// it, so the caller's loop does not read it again as an option; in every other case i stays put.
Valued valueOf(const char* name, int argc, const char* const* argv, int& i) {
  Valued found;
  const char* argument = argv[i];
  const std::size_t length = std::strlen(name);
  // Only a prefix test: the character after the name decides. "--scaled" passes here for
  // "--scale", but its next character is 'd', so it is returned unmatched.
  if (std::strncmp(argument, name, length) != 0) return found;
  if (argument[length] == '=') {
    found.matched = true;
    // "--scale=" gives an empty string, not null, so it is refused by wholeNumber and not reported
    // as a missing value.
    found.value = argument + length + 1;
  } else if (argument[length] == '\0') {
    found.matched = true;
    // The next argument is taken whatever it looks like: "--scale --mute" makes "--mute" the
    // value, which is then refused as a number. At the end of the line value stays null.
    if (i + 1 < argc) found.value = argv[++i];
  }
  return found;
}

// Starts from a fresh record, so options read before the error are dropped and the other fields
// hold their defaults.
ProgramOptions usageError(const std::string& error) {
  ProgramOptions options;
  options.action = ProgramOptions::Action::UsageError;
  options.error = error;
  return options;
}

}  // namespace

ProgramOptions parseOptions(int argc, const char* const* argv) {
  ProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      options.action = ProgramOptions::Action::Help;
      return options;
    }
    if (std::strcmp(argument, "--version") == 0) {
      options.action = ProgramOptions::Action::Version;
      return options;
    }
    if (std::strcmp(argument, "--fullscreen") == 0) {
      options.fullScreen = true;
    } else if (std::strcmp(argument, "--smooth") == 0) {
      options.smooth = true;
    } else if (std::strcmp(argument, "--no-vsync") == 0) {
      options.vsync = false;
    } else if (std::strcmp(argument, "--mute") == 0) {
      options.mute = true;
    } else if (std::strcmp(argument, "--list-displays") == 0) {
      options.action = ProgramOptions::Action::ListDisplays;
      return options;
    } else if (const Valued scale = valueOf("--scale", argc, argv, i); scale.matched) {
      // An unmatched valueOf leaves i alone, so the chain can go on to try --display on the same
      // argument.
      if (!scale.value) return usageError("--scale needs a value, a whole number from 1 to 8");
      options.scale = wholeNumber(scale.value, kMaxWindowScale);
      if (options.scale == 0) {
        return usageError("--scale takes a whole number from 1 to 8, not '" +
                          std::string(scale.value) + "'");
      }
      // Tells "--scale 1" apart from the default scale of 1: in full screen, drawFrame passes the
      // window scale on only when one was given, and 0 otherwise.
      options.scaleGiven = true;
    } else if (const Valued display = valueOf("--display", argc, argv, i); display.matched) {
      if (!display.value) {
        return usageError("--display needs a value, a display's number (1 is the primary)");
      }
      // A number that is accepted lies in 1 to kMaxDisplayNumber, so 0 in the finished record can
      // only mean that no display was asked for.
      options.display = wholeNumber(display.value, kMaxDisplayNumber);
      if (options.display == 0) {
        return usageError("--display takes a display's number (1 is the primary), not '" +
                          std::string(display.value) + "'");
      }
    } else if (argument[0] == '-') {
      // Flags that take no value end here when given one, as in "--mute=1", because they are
      // compared whole. A lone "-" does too, while an empty argument falls to the branch below.
      return usageError("unknown option '" + std::string(argument) + "'");
    } else {
      return usageError("unexpected argument '" + std::string(argument) + "'");
    }
  }
  return options;
}

const char* usageText() { return kUsage; }

const char* versionText() { return kVersion; }

// Numbers are the list index plus one, so the list must be in the same order that --display counts
// in. An 800 by 600 display first in the list at the origin gives "1: NAME 800x600 at 0,0"; an
// empty list gives an empty text.
std::string displayListText(const std::vector<DisplayInfo>& displays) {
  std::string text;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const DisplayInfo& display = displays[i];
    text += std::to_string(i + 1) + ": " + display.name + " " + std::to_string(display.width) + "x" +
            std::to_string(display.height) + " at " + std::to_string(display.x) + "," +
            std::to_string(display.y) + "\n";
  }
  return text;
}

std::string missingDisplayError(int number, std::size_t displayCount) {
  std::string error = "there is no display " + std::to_string(number) + "; ";
  if (displayCount == 1) return error + "the only display is 1";
  error += "the displays are ";
  for (std::size_t n = 1; n <= displayCount; ++n) {
    // The separator goes before each number but the first, and the last one gets "and": three
    // displays give "1, 2 and 3", two give "1 and 2".
    if (n > 1) error += n == displayCount ? " and " : ", ";
    error += std::to_string(n);
  }
  return error;
}
