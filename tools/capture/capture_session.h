// A capture of the demo: its own set-up and frame composition driven by a
// clock ticked here, read back frame by frame, with the music rendered
// offline beside it, written as an mp4 through ffmpeg or as PNG frames and a
// WAV.
//
// Frame n shows what the demo shows start + n/fps seconds after its clock
// starts (CaptureOptions): the clock is brought there through its own tick
// functions, without waiting, and the frame drawn by renderFrame. At 50 per
// second frame n is the n-th tick's picture, drawn right after it; at other
// rates the demo draws at the clock's exact time between ticks. Each frame
// carries its share of the music at 44100 Hz, from the music's position at
// the start (882 stereo samples at 50 per second). Where the archive's music
// is missing or does not load, the demo plays silence, and so do the
// samples; a line on stderr says so.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "capture_options.h"
#include "demo/demo_frame_layout.h"

constexpr int kCaptureWidth = kFrameWidth;
constexpr int kCaptureHeight = kFrameHeight;

struct CaptureStats {
  long frames = 0;
  int width = 0;   // of the written pictures
  int height = 0;
  // Seconds spent in each stage. Encoding is the time the picture's thread
  // spends handing data on (waiting for ffmpeg to take it, or writing the PNG
  // and WAV files) plus waiting for the end. For an mp4 the sound is made on
  // a thread of its own, alongside the picture.
  double renderSeconds = 0;
  double readBackSeconds = 0;
  double audioSeconds = 0;
  double encodeSeconds = 0;
  double totalSeconds = 0;  // from the first tick to the finished output
  // FNV-1a (64-bit) of the raw streams: every 512 × 256 RGB frame, top row
  // first, and every sample as little-endian 16-bit values.
  std::uint64_t videoHash = 0;
  std::uint64_t audioHash = 0;
  std::string displayName;  // the display rendered on
};

// Set from a signal handler, to the signal's number, to stop a running
// capture; it then removes what it was writing and fails with
// kInterruptedReason.
extern volatile std::sig_atomic_t captureInterrupted;
extern const char* const kInterruptedReason;

// Runs a whole capture in this process, on the archive the demo finds
// ("tamrik.qvo" in the working directory, else the installed one:
// demo/demo_archive.h). Once per process: the demo's set-up cannot run twice. Shows a
// progress line on stderr when `progress` is set. False with a reason in
// *error; nothing is then left under the output's name.
bool runCapture(const CaptureOptions& options, bool progress, CaptureStats* stats,
                std::string* error);

// The still's file name for frame n beside an mp4: "NAME-frame00042.png" for
// "NAME.mp4".
std::string stillPath(const std::string& mp4Path, long frame);
