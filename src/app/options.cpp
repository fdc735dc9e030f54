#include "app/options.h"

#include <cstring>

#include "version.h"

namespace {

// Lines of at most 50 characters, so that a message box (where the program
// has no standard output) shows them unbroken.
const char kUsage[] =
    "Usage: quorvindalex [--fullscreen | --scale K]\n"
    "         [--smooth] [--no-vsync] [--mute]\n"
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
    "                the largest that fits the screen\n"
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
    "      closed), or --help or --version\n"
    "   1  the window could not be opened\n"
    "   2  the graphics driver lacks ARB vertex and\n"
    "      fragment programs\n"
    "  64  the command line was not understood\n";

const char kVersion[] = "quorvindalex " QV_VERSION "\n";

// A whole number 1 … kMaxWindowScale, digits only; 0 when it is not one.
int scaleValue(const char* text) {
  int value = 0;
  if (*text == '\0') return 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > kMaxWindowScale) return 0;
  }
  return value;
}

ProgramOptions usageError(const std::string& error) {
  ProgramOptions options;
  options.action = ProgramOptions::Action::UsageError;
  options.error = error;
  return options;
}

}  // namespace

ProgramOptions parseOptions(int argc, const char* const* argv) {
  ProgramOptions options;
  bool scaleGiven = false;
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
    } else if (std::strcmp(argument, "--scale") == 0 || std::strncmp(argument, "--scale=", 8) == 0) {
      const char* value = nullptr;
      if (argument[7] == '=') {
        value = argument + 8;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return usageError("--scale needs a value, a whole number from 1 to 8");
      }
      options.scale = scaleValue(value);
      if (options.scale == 0) {
        return usageError("--scale takes a whole number from 1 to 8, not '" + std::string(value) + "'");
      }
      scaleGiven = true;
    } else if (argument[0] == '-') {
      return usageError("unknown option '" + std::string(argument) + "'");
    } else {
      return usageError("unexpected argument '" + std::string(argument) + "'");
    }
  }
  if (options.fullScreen && scaleGiven) {
    return usageError("--fullscreen and --scale cannot be used together");
  }
  return options;
}

const char* usageText() { return kUsage; }

const char* versionText() { return kVersion; }
