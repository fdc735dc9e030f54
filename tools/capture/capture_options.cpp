#include "capture_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const kCaptureUsage =
    "usage: quorvindalex-capture [options]\n"
    "Renders the demo frame by frame with its music and writes a video.\n"
    "It reads tamrik.qvo in the working directory, else the one installed with it.\n"
    "\n"
    "  -o, --output PATH   the mp4 to write (default quorvindalex.mp4); with --png,\n"
    "                      the folder for the frames (default quorvindalex-frames)\n"
    "  -n, --frames N      frames to capture (default: one loop)\n"
    "  -s, --scale K       enlarge 512x256 K times, nearest neighbour (1..8)\n"
    "      --start SECONDS start that long after the demo's start (default 0), in\n"
    "                      steps of 0.02 s: 7.68 is where the second section begins\n"
    "      --fps N         frames per second, 1..240 (default 50, one per clock tick)\n"
    "      --png           numbered PNG frames and audio.wav instead of an mp4\n"
    "      --still N       also save frame N as a PNG beside the mp4 (repeatable)\n"
    "      --xvfb          render on a private Xvfb display even when one is open\n"
    "  -h, --help          this text\n"
    "      --version       the version\n";

namespace {

// A whole decimal number in [low, high].
bool parseNumber(const char* text, long long low, long long high, long long* value) {
  if (!text || *text == '\0') return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Seconds as "S" or "S.F" with one or two decimals, a whole number of 20 ms
// ticks, from 0 to `most` seconds: the ticks.
bool parseSecondsInTicks(const char* text, long long most, long long* ticks) {
  if (!text) return false;
  const char* dot = std::strchr(text, '.');
  const std::string whole = dot ? std::string(text, std::size_t(dot - text)) : std::string(text);
  const std::string decimals = dot ? std::string(dot + 1) : std::string();
  long long seconds = 0;
  if (!parseNumber(whole.c_str(), 0LL, most, &seconds)) return false;
  if (dot && (decimals.empty() || decimals.size() > 2)) return false;
  for (char c : decimals)
    if (c < '0' || c > '9') return false;
  const long long hundredths = decimals.empty() ? 0 : std::stoll(decimals) * (decimals.size() == 1 ? 10 : 1);
  if (hundredths % 2 != 0 || (seconds == most && hundredths > 0)) return false;
  *ticks = seconds * 50 + hundredths / 2;
  return true;
}

bool parseNumber(const char* text, long low, long high, long* value) {
  long long parsed = 0;
  if (!parseNumber(text, static_cast<long long>(low), static_cast<long long>(high), &parsed)) return false;
  *value = long(parsed);
  return true;
}

}  // namespace

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options,
                         std::string* error) {
  CaptureOptions parsed;
  bool outputGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needValue = [&]() {
      if (value) return true;
      *error = arg + " needs a value";
      return false;
    };
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
    } else if (arg == "--version") {
      parsed.version = true;
    } else if (arg == "--png") {
      parsed.png = true;
    } else if (arg == "--xvfb") {
      parsed.ownDisplay = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!needValue()) return false;
      if (*value == '\0') {
        *error = arg + " needs a non-empty path";
        return false;
      }
      parsed.output = value;
      outputGiven = true;
      ++i;
    } else if (arg == "-n" || arg == "--frames") {
      if (!needValue()) return false;
      if (!parseNumber(value, 1, kMaxCaptureFrames, &parsed.frames)) {
        *error = arg + " takes a frame count from 1 to " + std::to_string(kMaxCaptureFrames) +
                 ", not \"" + value + "\"";
        return false;
      }
      ++i;
    } else if (arg == "-s" || arg == "--scale") {
      if (!needValue()) return false;
      long scale = 0;
      if (!parseNumber(value, 1, kMaxCaptureScale, &scale)) {
        *error = arg + " takes a whole factor from 1 to " + std::to_string(kMaxCaptureScale) +
                 ", not \"" + value + "\"";
        return false;
      }
      parsed.scale = int(scale);
      ++i;
    } else if (arg == "--start") {
      if (!needValue()) return false;
      if (!parseSecondsInTicks(value, kMaxCaptureStart, &parsed.startTicks)) {
        *error = "--start takes seconds from 0 to " + std::to_string(kMaxCaptureStart) +
                 " in steps of 0.02 (a tick of the clock), such as 7.68, not \"" + value + "\"";
        return false;
      }
      ++i;
    } else if (arg == "--fps") {
      if (!needValue()) return false;
      long fps = 0;
      if (!parseNumber(value, 1L, long(kMaxCaptureFps), &fps)) {
        *error = "--fps takes a rate from 1 to " + std::to_string(kMaxCaptureFps) + ", not \"" + value + "\"";
        return false;
      }
      parsed.fps = int(fps);
      ++i;
    } else if (arg == "--still") {
      if (!needValue()) return false;
      long frame = 0;
      if (!parseNumber(value, 1, kMaxCaptureFrames, &frame)) {
        *error = "--still takes a frame number from 1, not \"" + std::string(value) + "\"";
        return false;
      }
      parsed.stills.push_back(frame);
      ++i;
    } else {
      *error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (parsed.png && !parsed.stills.empty()) {
    *error = "--still goes with an mp4; --png already writes every frame";
    return false;
  }
  if (!outputGiven) parsed.output = defaultCaptureOutput(parsed.png);
  *options = parsed;
  return true;
}

std::string defaultCaptureOutput(bool png) {
  return png ? "quorvindalex-frames" : "quorvindalex.mp4";
}
