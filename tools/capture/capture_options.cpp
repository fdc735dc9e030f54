/*
 * Turns the command line into a CaptureOptions by looking up each argument in a table of rows,
 * whose function checks the value and stores it. Whether a row takes a value decides if the loop
 * also consumes the next argument. Results gather in a local copy, and rules that span several
 * options are tested only after the loop, so the order of the arguments does not matter to them.
 * The caller's struct is written once everything has passed; on failure it stays as it was and
 * only the error text is set.
 */
#include "capture_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/demo_clock.h"

// Kept by hand beside kCaptureOptions: a new option needs a row there and a line here. The limits
// are plain text too, while the error messages take theirs from the kMax constants, so a changed
// constant has to be changed here as well.
const char* const kCaptureUsage =
    "usage: quorvindalex-capture [options]\n"
    "Renders the demo frame by frame with its music and writes a video.\n"
    "It reads tamrik.qvo in the working directory, else the one installed with it.\n"
    "\n"
    "  -o, --output PATH   the mp4 to write (default quorvindalex.mp4); with --png,\n"
    "                      the folder for the frames (default quorvindalex-frames)\n"
    "  -n, --frames N      frames to capture (default: one loop)\n"
    "  -s, --scale K       enlarge 512x256 K times, nearest neighbour (1..8)\n"
    "      --size WxH      a picture of its own size, such as 1920x1080 or 3840x2160:\n"
    "                      the demo at the largest whole scale that fits, sharp,\n"
    "                      centred on black (from 512x256 to 8192x8192)\n"
    "      --fill          with --size: the demo as large as fits, filtered\n"
    "                      linearly, between black bars (1920x1080: 1920x960)\n"
    "      --start SECONDS start that long after the demo's start (default 0)\n"
    "      --fps N         frames per second, 1..240 (default 50, one per clock tick)\n"
    "      --png           numbered PNG frames and audio.wav instead of an mp4\n"
    "      --still N       also save frame N as a PNG beside the mp4 (repeatable)\n"
    "      --xvfb          render on a private Xvfb display even when one is open\n"
    "  -h, --help          this text\n"
    "      --version       the version\n"
    "Exit codes: 0 written, 1 failed, 2 bad command line, 130/143 stopped by\n"
    "SIGINT/SIGTERM (the unfinished file is removed).\n";

namespace {

// A whole decimal number in [low, high].
bool parseNumber(const char* text, long long low, long long high, long long* value) {
  if (!text || *text == '\0') return false;
  // strtoll by itself would accept leading spaces and a sign; digits only rules out " 5", "+5" and
  // "-1". Leading zeros pass, so "007" is 7.
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// The long long result narrows without loss because it already lies between two long bounds. As
// above, *value is untouched on failure.
bool parseNumber(const char* text, long low, long high, long* value) {
  long long parsed = 0;
  if (!parseNumber(text, static_cast<long long>(low), static_cast<long long>(high), &parsed)) return false;
  *value = long(parsed);
  return true;
}

// What an option sets in *options, from its spelling on the command line and
// its value (null for an option without one). False with the reason.
using ApplyOption = bool (*)(const std::string& arg, const char* value, CaptureOptions* options,
                             std::string* error);

// A row with takesValue false hands its function a null value, so a function that reads the value
// needs true here.
struct CaptureOptionRow {
  const char* shortName;  // "-o", or null
  const char* name;       // "--output"
  bool takesValue;
  ApplyOption apply;
};

// Options without a value ignore the unnamed parameters, which are there only to match
// ApplyOption.
bool setHelp(const std::string&, const char*, CaptureOptions* options, std::string*) {
  options->help = true;
  return true;
}

bool setVersion(const std::string&, const char*, CaptureOptions* options, std::string*) {
  options->version = true;
  return true;
}

bool setPng(const std::string&, const char*, CaptureOptions* options, std::string*) {
  options->png = true;
  return true;
}

bool setOwnDisplay(const std::string&, const char*, CaptureOptions* options, std::string*) {
  options->ownDisplay = true;
  return true;
}

bool setOutput(const std::string& arg, const char* value, CaptureOptions* options,
               std::string* error) {
  // parseCaptureOptions reads an empty output as "not given" and would quietly put the default in
  // its place.
  if (*value == '\0') {
    *error = arg + " needs a non-empty path";
    return false;
  }
  options->output = value;
  return true;
}

bool setFrames(const std::string& arg, const char* value, CaptureOptions* options,
               std::string* error) {
  // The lower bound is 1 because 0 in options->frames stands for one full loop.
  if (parseNumber(value, 1, kMaxCaptureFrames, &options->frames)) return true;
  *error = arg + " takes a frame count from 1 to " + std::to_string(kMaxCaptureFrames) + ", not \"" +
           value + "\"";
  return false;
}

bool setScale(const std::string& arg, const char* value, CaptureOptions* options,
              std::string* error) {
  long scale = 0;
  if (parseNumber(value, 1, kMaxCaptureScale, &scale)) {
    options->scale = int(scale);
    return true;
  }
  *error = arg + " takes a whole factor from 1 to " + std::to_string(kMaxCaptureScale) + ", not \"" +
           value + "\"";
  return false;
}

bool setStart(const std::string&, const char* value, CaptureOptions* options, std::string* error) {
  // The start is kept in clock ticks of 20 ms, so 7.68 seconds is 384 ticks.
  if (ticksOfSeconds(value, kMaxCaptureStart, &options->startTicks)) return true;
  *error = "--start takes seconds from 0 to " + std::to_string(kMaxCaptureStart) +
           " in steps of 0.02 (a tick of the clock), such as 7.68, not \"" + value + "\"";
  return false;
}

bool setFps(const std::string&, const char* value, CaptureOptions* options, std::string* error) {
  long fps = 0;
  // A rate of 0 must not get through: frameTime and main both divide by fps.
  if (parseNumber(value, 1L, long(kMaxCaptureFps), &fps)) {
    options->fps = int(fps);
    return true;
  }
  *error = "--fps takes a rate from 1 to " + std::to_string(kMaxCaptureFps) + ", not \"" + value + "\"";
  return false;
}

bool setFill(const std::string&, const char*, CaptureOptions* options, std::string*) {
  options->fill = true;
  return true;
}

// "WxH", each side a whole number from the frame's own to kMaxCaptureSide.
bool setSize(const std::string& arg, const char* value, CaptureOptions* options, std::string* error) {
  // The split is at the first 'x': "1920x1080" gives "1920" and "1080". In "1920x1080x2" the
  // second part is "1080x2", which parseNumber refuses, and without an 'x' the pointer is null and
  // the test below stops there.
  const char* x = std::strchr(value, 'x');
  long width = 0;
  long height = 0;
  if (x && parseNumber(std::string(value, std::size_t(x - value)).c_str(), 512, kMaxCaptureSide, &width) &&
      parseNumber(x + 1, 256, kMaxCaptureSide, &height)) {
    // Stored only when both sides are good. As a given width is at least 512, parseCaptureOptions
    // can take width 0 to mean that --size is absent.
    options->width = int(width);
    options->height = int(height);
    return true;
  }
  *error = arg + " takes WIDTHxHEIGHT, at least 512x256 and at most " + std::to_string(kMaxCaptureSide) + "x" +
           std::to_string(kMaxCaptureSide) + " (such as 1920x1080), not \"" + value + "\"";
  return false;
}

bool addStill(const std::string&, const char* value, CaptureOptions* options, std::string* error) {
  long frame = 0;
  if (parseNumber(value, 1, kMaxCaptureFrames, &frame)) {
    // Repeats add up here, while for the other options with a value the last one wins. Whether the
    // frame exists is checked later by frameCount, since the length of a loop is known only after
    // the demo's set-up.
    options->stills.push_back(frame);
    return true;
  }
  *error = "--still takes a frame number from 1, not \"" + std::string(value) + "\"";
  return false;
}

constexpr CaptureOptionRow kCaptureOptions[] = {
    {"-h", "--help", false, setHelp},
    {nullptr, "--version", false, setVersion},
    {nullptr, "--png", false, setPng},
    {nullptr, "--xvfb", false, setOwnDisplay},
    {"-o", "--output", true, setOutput},
    {"-n", "--frames", true, setFrames},
    {"-s", "--scale", true, setScale},
    {nullptr, "--size", true, setSize},
    {nullptr, "--fill", false, setFill},
    {nullptr, "--start", true, setStart},
    {nullptr, "--fps", true, setFps},
    {nullptr, "--still", true, addStill},
};

// Matches whole spellings only, so joined forms such as "--fps=25" or "-n100" are unknown
// arguments. The row returned lives in the static table and stays valid.
const CaptureOptionRow* findCaptureOption(const std::string& arg) {
  for (const CaptureOptionRow& row : kCaptureOptions) {
    // The null test comes first because comparing a std::string with a null pointer is undefined.
    if (arg == row.name || (row.shortName && arg == row.shortName)) return &row;
  }
  return nullptr;
}

}  // namespace

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options,
                         std::string* error) {
  CaptureOptions parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const CaptureOptionRow* row = findCaptureOption(arg);
    if (!row) {
      *error = "unknown argument \"" + arg + "\"";
      return false;
    }
    const char* value = nullptr;
    if (row->takesValue) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like: in "-o --png" the path is "--png"
      // and PNG mode stays off.
      value = argv[++i];
    }
    // The function has already set *error. Parsing goes on after --help, so a bad argument behind
    // it still fails the whole command line.
    if (!row->apply(arg, value, &parsed, error)) return false;
  }
  if (parsed.png && !parsed.stills.empty()) {
    *error = "--still goes with an mp4; --png already writes every frame";
    return false;
  }
  // Scale 1 is also the default, so an explicit "--scale 1" beside --size is let through.
  if (parsed.width > 0 && parsed.scale != 1) {
    *error = "--size and --scale both give the picture's size; give one of them";
    return false;
  }
  if (parsed.fill && parsed.width == 0) {
    *error = "--fill goes with --size, which gives the size it fills";
    return false;
  }
  // H.264 pictures in 4:2:0 have sides of an even number of pixels.
  if (!parsed.png && (parsed.width % 2 != 0 || parsed.height % 2 != 0)) {
    *error = "--size " + std::to_string(parsed.width) + "x" + std::to_string(parsed.height) +
             " has an odd side, which an mp4 (H.264) cannot have; use even sides, or --png";
    return false;
  }
  // -o takes no empty path, so an empty one was not given.
  if (parsed.output.empty()) parsed.output = defaultCaptureOutput(parsed.png);
  *options = parsed;
  return true;
}

// Depends on the mode, so parseCaptureOptions asks for it only after the loop, when a --png
// anywhere on the line has been seen.
std::string defaultCaptureOutput(bool png) {
  return png ? "quorvindalex-frames" : "quorvindalex.mp4";
}
