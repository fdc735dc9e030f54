// quorvindalex-capture: a video of the demo with its music, made frame by
// frame from the demo's own code (see capture_session.h and --help).
#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "capture_options.h"
#include "capture_session.h"
#include "offline_music.h"
#include "platform/console.h"
#include "version.h"

namespace {

void stopCapture(int signalNumber) { captureInterrupted = signalNumber; }

// Ctrl-C and termination end the capture cleanly: the loop sees the flag,
// removes what it was writing and stops ffmpeg and the private display, and
// the exit code is the shell's for that signal (130, 143).
void catchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = stopCapture;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked write returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int percent(double part, double whole) { return whole > 0 ? int(100.0 * part / whole + 0.5) : 0; }

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  std::string error;
  if (!parseCaptureOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "quorvindalex-capture: %s\n%s", error.c_str(), kCaptureUsage);
    return 2;
  }
  if (options.help) {
    consolePrint("%s", kCaptureUsage);
    return 0;
  }
  if (options.version) {
    consolePrint("quorvindalex-capture %s\n", QV_VERSION);
    return 0;
  }
  catchStopSignals();

  CaptureStats stats;
  if (!runCapture(options, true, &stats, &error)) {
    std::fprintf(stderr, "quorvindalex-capture: %s\n", error.c_str());
    if (!options.png) std::fprintf(stderr, "quorvindalex-capture: %s was not written\n", options.output.c_str());
    return captureInterrupted ? 128 + captureInterrupted : 1;
  }

  const double seconds = double(stats.frames) / options.fps;
  consolePrint("wrote %s: %ld frames (%.2f s) of %dx%d at %d fps, %d Hz stereo%s\n",
               options.output.c_str(), stats.frames, seconds, stats.width, stats.height,
               options.fps, kCaptureSampleRate,
               options.png ? " (frameNNNNN.png and audio.wav)" : " (H.264 + AAC)");
  for (long still : options.stills) consolePrint("still: %s\n", stillPath(options.output, still).c_str());
  const double rate = stats.totalSeconds > 0 ? double(stats.frames) / stats.totalSeconds : 0.0;
  consolePrint("speed: %.1f frames/s, %.2fx real time on display %s; time: rendering %d%%, "
               "read-back %d%%, audio %d%%, encoding %d%%\n",
               rate, rate / options.fps, stats.displayName.c_str(),
               percent(stats.renderSeconds, stats.totalSeconds),
               percent(stats.readBackSeconds, stats.totalSeconds),
               percent(stats.audioSeconds, stats.totalSeconds),
               percent(stats.encodeSeconds, stats.totalSeconds));
  consolePrint("raw stream hashes (FNV-1a): video %016" PRIx64 ", audio %016" PRIx64 "\n",
               stats.videoHash, stats.audioHash);
  return 0;
}
