// The capture program's command line.
//
//   quorvindalex-capture [-o PATH] [-n FRAMES] [-s SCALE | --size WxH [--fill]]
//                        [--start SECONDS] [--fps N] [--png] [--still N]...
//                        [--xvfb] [-h]
//
// Parsing never touches the file system; it only checks the arguments' form.
#pragma once

#include <string>
#include <vector>

#include "offline_music.h"

struct CaptureOptions {
  // mp4 file, or with `png` the folder that receives the frames and the WAV.
  std::string output;
  // Frames to capture; 0 means one full loop of the scene's animation.
  long frames = 0;
  // Where the capture starts, in ticks of the demo's clock (20 ms): frame n
  // shows the demo startTicks / 50 + n / fps seconds after its clock started.
  long long startTicks = 0;
  // Frames per second: 50, the clock's own rate, gives one frame per tick;
  // other rates show the clock's exact time between ticks.
  int fps = kCaptureFrameRate;
  // Integer enlargement, nearest neighbour: the output is 512·scale × 256·scale.
  int scale = 1;
  // An output of its own size (--size WxH; 0 × 0 when not given): the
  // picture at the largest whole scale that fits, centred on black, or with
  // `fill` as large as fits, filtered linearly, between black bars.
  int width = 0;
  int height = 0;
  bool fill = false;
  // Numbered PNG frames and a WAV instead of an mp4.
  bool png = false;
  // Frames also saved as PNG stills beside the mp4 (1-based frame numbers).
  std::vector<long> stills;
  // Always run on a private Xvfb display, even when a display is available.
  bool ownDisplay = false;
  bool help = false;
  bool version = false;
};

constexpr int kMaxCaptureScale = 8;
// The largest side --size takes: 8K is 7680 × 4320.
constexpr int kMaxCaptureSide = 8192;
// 24 hours at 50 frames per second.
constexpr long kMaxCaptureFrames = 24L * 3600 * 50;
constexpr int kMaxCaptureFps = 240;
// Ten years, in seconds.
constexpr long long kMaxCaptureStart = 10LL * 365 * 86400;

extern const char* const kCaptureUsage;

// Fills *options from argv[1..argc-1]. False with a one-line reason in *error
// when an argument is unknown, lacks its value or has a value out of range.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options,
                         std::string* error);

// The output path used when none is given: "quorvindalex.mp4", or the folder
// "quorvindalex-frames" in PNG mode.
std::string defaultCaptureOutput(bool png);
