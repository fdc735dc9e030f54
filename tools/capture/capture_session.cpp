// The capture loop. The demo's window comes from the application shell
// (openPlaybackWindow), its content from setupDemo, each picture from drawFrame:
// the same code the demo runs, with a clock that ticks only when told to.
#include "capture_session.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/frame_output.h"
#include "app/shell.h"
#include "demo/demo.h"
#include "demo/demo_archive.h"
#include "demo/demo_clock.h"
#include "demo/demo_content.h"
#include "demo/demo_entries.h"
#include "frame_sink.h"
#include "headless_display.h"
#include "offline_music.h"
#include "output_picture.h"
#include "platform/forwarding_platform.h"
#include "platform/music_output.h"
#include "platform/periodic_timer.h"
#include "platform/platform.h"

volatile std::sig_atomic_t captureInterrupted = 0;
const char* const kInterruptedReason = "interrupted";

namespace {

// The demo's clock, ticked by hand: it keeps the tick function the set-up
// starts it with and calls it for every tick the captured frames pass.
class ManualClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned, unsigned, TickFunction function, std::uintptr_t userValue) override {
    tickFunction = function;
    user = userValue;
    return 1;
  }
  bool started() const { return tickFunction != nullptr; }
  void tick() {
    if (tickFunction) tickFunction(1, 0, user, 0, 0);
  }

 private:
  TickFunction tickFunction = nullptr;
  std::uintptr_t user = 0;
};

// The time the demo's clock reads while it is ticked by hand: the moment the
// capture has come to, in nanoseconds since the clock started.
std::int64_t captureTime = 0;
std::int64_t captureNow() { return captureTime; }

// The system's platform with its message boxes turned into lines on stderr:
// a capture runs unattended, often on a display nobody sees, where a box
// would wait for ever.
class UnattendedPlatform final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  int messageBox(const char* text, const char* caption, std::uint32_t type) override {
    std::fprintf(stderr, "quorvindalex-capture: [%s] %s\n", caption ? caption : "", text ? text : "");
    // A yes/no question is answered no: go on only where nothing is asked.
    return (type & 0xF) == kMbYesNo ? kIdNo : kIdOk;
  }
};

// The frame as the demo composed it, as RGB rows from the top down.
void readBackFrame(std::vector<std::uint8_t>& bottomUp, std::vector<std::uint8_t>& topDown) {
  readFrame(kCaptureWidth, kCaptureHeight, bottomUp.data());
  const std::size_t stride = std::size_t(kCaptureWidth) * 3;
  for (int y = 0; y < kCaptureHeight; ++y) {
    std::memcpy(topDown.data() + stride * std::size_t(y),
                bottomUp.data() + stride * std::size_t(kCaptureHeight - 1 - y), stride);
  }
}

// Lets the window system's messages through, as the demo's loop does between
// frames; quit requests are left alone, a capture ends when it is complete.
void handleWaitingMessages() {
  Platform& system = platform();
  WindowMessage message;
  while (system.peekMessage(message)) {
    if (message.message == kWmQuit) continue;
    system.translateMessage(message);
    system.dispatchMessage(message);
  }
}

std::string clockText(double seconds) {
  if (seconds < 0) seconds = 0;
  const long whole = long(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

class Progress {
 public:
  Progress(bool enabled, long total, int framesPerSecond)
      : on(enabled), frames(total), fps(framesPerSecond), terminal(isatty(2) == 1) {}

  void update(long done, double elapsed) {
    if (!on) return;
    const bool last = done == frames;
    if (terminal) {
      if (!last && elapsed - shownAt < 0.25) return;
    } else {
      // Not a terminal: a line at every tenth of the way.
      const long step = frames >= 10 ? frames / 10 : 1;
      if (!last && done % step != 0) return;
    }
    shownAt = elapsed;
    const double rate = elapsed > 0 ? double(done) / elapsed : 0.0;
    const double left = rate > 0 ? double(frames - done) / rate : 0.0;
    std::fprintf(stderr, "%sframe %ld/%ld  %.1f frames/s  %.2fx real time  %s left%s",
                 terminal ? "\r" : "", done, frames, rate, rate / fps,
                 clockText(left).c_str(), terminal ? "   " : "\n");
    if (terminal && last) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  bool on;
  long frames;
  int fps;
  bool terminal;
  double shownAt = -1.0;
};

// At the clock's own rate every frame is a tick's picture; at any other the
// frames show the clock's exact time between ticks (the demo set up smooth).
bool atExactTime(const CaptureOptions& options) { return options.fps != kCaptureFrameRate; }

// The demo's window on the display the capture renders on, as the demo
// opens it without options (the frame composed offscreen where the driver
// can), and its set-up with a clock ticked here. False with a reason when
// the window does not open; the platform is then the system's again.
bool openDemo(ManualClock& clock, const CaptureOptions& options, CaptureStats* stats,
              std::string* error) {
  const char* displayName = std::getenv("DISPLAY");
  stats->displayName = displayName ? displayName : "";
  static UnattendedPlatform unattended(platform());
  setPlatform(&unattended);
  playOptions = PlayOptions();
  if (!openPlaybackWindow()) {
    setPlatform(nullptr);
    *error = "the demo's window could not be opened on display " + stats->displayName;
    return false;
  }
  useDemoServices(clock, silentMusicOutput());
  setClockTimeSource(captureNow);
  captureTime = 0;
  DemoOptions demoOptions;
  demoOptions.smooth = atExactTime(options);
  // Unattended: the capture says in its own lines what it lacks.
  demoOptions.tellUnreadableContent = false;
  setupDemo(demoOptions);
  return true;
}

// The number of frames to capture once the demo is set up. False with a
// reason when the archive did not open (a name that is no archive, such as
// a FIFO, is there), the set-up did not complete or a still lies past the
// end.
bool frameCount(const ManualClock& clock, const CaptureOptions& options, long* frames, std::string* error) {
  const DemoArchiveSearch& looked = demoContent().archive;
  if (!looked.opened) {
    *error = std::string(kDemoArchiveName) + " could not be opened (";
    for (std::size_t i = 0; i < looked.places.size(); ++i)
      *error += (i ? "; " : "") + looked.places[i].path + ": " + looked.places[i].problem;
    *error += ")";
    return false;
  }
  const std::int32_t loopFrames = demoClock.frameLimit.load();
  if (!clock.started() || loopFrames <= 0) {
    *error = "the demo's set-up did not complete (is tamrik.qvo complete?)";
    return false;
  }
  // One loop lasts loopFrames ticks of 20 ms.
  *frames = options.frames > 0 ? options.frames : long(loopFrames) * options.fps / kCaptureFrameRate;
  for (long still : options.stills) {
    if (still > *frames) {
      *error = "--still " + std::to_string(still) + " is past the last frame (" + std::to_string(*frames) + ")";
      return false;
    }
  }
  return true;
}

// The music the demo set up, from where the demo's music is `startTicks`
// ticks after it began. Without it, or with one libopenmpt refuses, the demo plays
// silence, and so the capture's sound is silence of the same length; a line
// says so.
void openMusic(OfflineMusic& music, long long startTicks) {
  const DemoMusic module = demoMusic();
  if (!module.data) {
    std::fprintf(stderr, "quorvindalex-capture: no music: tamrik.qvo holds no \"%s\"; "
                         "the sound is silent, as in the demo\n", kMusicEntry);
  } else if (!music.open(module.data, module.size)) {
    std::fprintf(stderr, "quorvindalex-capture: no music: \"%s\" in tamrik.qvo does not load; "
                         "the sound is silent, as in the demo\n", kMusicEntry);
  } else {
    music.skip(std::uint64_t(startTicks) * (kCaptureSampleRate / kCaptureFrameRate));
  }
}

// The clock moved on to `tick` through the demo's own tick function, each
// tick at its moment; the capture's time then stands at the tick.
void tickTo(ManualClock& clock, std::uint64_t tick) {
  while (clock.started() && clockTicks() < tick) {
    captureTime = std::int64_t(clockTicks() + 1) * kTickNs;
    clock.tick();
  }
}

// Where frame n (from 1) lies at `fps` frames per second from `startTicks`
// ticks: the clock's tick and the nanoseconds into it.
struct FrameTime {
  std::uint64_t tick;
  std::int64_t intoTick;
};
FrameTime frameTime(long long startTicks, int fps, long n) {
  const std::uint64_t fiftieths = std::uint64_t(n) * kCaptureFrameRate;
  const std::uint64_t rest = fiftieths % std::uint64_t(fps);
  return {std::uint64_t(startTicks) + fiftieths / std::uint64_t(fps),
          std::int64_t((rest * std::uint64_t(kTickNs) + std::uint64_t(fps) / 2) / std::uint64_t(fps))};
}

// The clock brought to the capture's start without waiting: all the ticks
// up to it at once, as the demo's clock would stand after running that long.
// A frame drawn at a tick shows the scene's pose of the draw before it, so
// a start past 0 draws once at the start first, as the demo did then (a
// frame at the exact time evaluates its own pose).
void startAt(const CaptureOptions& options) {
  const std::uint64_t tick = std::uint64_t(options.startTicks);
  if (tick == 0) return;
  captureTime = std::int64_t(tick) * kTickNs;
  advanceClock(tick);
  if (!atExactTime(options)) drawFrame();
}

// Frames 1 to `frames`: per frame the clock brought to the frame's time (at
// 50 per second one tick), the demo's frame, its picture read back and
// handed to the sink.
bool captureFrames(ManualClock& clock, const CaptureOptions& options, FrameSink& sink, long frames,
                   bool progress, CaptureStats* stats, std::string* error) {
  std::vector<std::uint8_t> bottomUp(std::size_t(kCaptureWidth) * kCaptureHeight * 3);
  std::vector<std::uint8_t> picture(bottomUp.size());
  Fnv1a videoHash;
  Progress shown(progress, frames, options.fps);
  startAt(options);
  const CaptureClock::time_point start = CaptureClock::now();
  bool written = true;
  for (long n = 1; written && n <= frames; ++n) {
    if (captureInterrupted) {
      *error = kInterruptedReason;
      written = false;
      break;
    }
    CaptureClock::time_point t = CaptureClock::now();
    handleWaitingMessages();
    const FrameTime at = frameTime(options.startTicks, options.fps, n);
    tickTo(clock, at.tick);
    captureTime = std::int64_t(at.tick) * kTickNs + at.intoTick;
    drawFrame();
    glFinish();
    stats->renderSeconds += secondsSince(t);

    t = CaptureClock::now();
    readBackFrame(bottomUp, picture);
    stats->readBackSeconds += secondsSince(t);
    presentFrame();
    videoHash.add(picture.data(), picture.size());

    written = sink.write(n, picture.data(), error);
    if (written) {
      stats->frames = n;
      shown.update(n, secondsSince(start));
    }
  }
  stats->videoHash = videoHash.value;
  return written;
}

}  // namespace

std::string stillPath(const std::string& mp4Path, long frame) {
  std::string stem = mp4Path;
  const std::size_t slash = stem.rfind('/');
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) stem.erase(dot);
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "-frame%05ld.png", frame);
  return stem + suffix;
}

bool runCapture(const CaptureOptions& options, bool progress, CaptureStats* stats, std::string* error) {
  *stats = CaptureStats();
  const OutputPicture written(options);
  stats->width = written.width();
  stats->height = written.height();
  OfflineMusic music;
  Soundtrack sound(music, options.fps);
  const std::unique_ptr<FrameSink> sink = makeFrameSink(options, sound, *stats, error);
  if (!sink) return false;
  if (findDemoArchive().empty()) {
    const std::string installed = installedArchivePath(platform().programFolder());
    *error = std::string(kDemoArchiveName) + " is not in the working directory" +
             (installed.empty() ? std::string() : ", nor installed with the program (" + installed + ")") +
             "; run the capture in the build folder";
    return false;
  }
  HeadlessDisplay privateDisplay;
  if (options.ownDisplay || !haveDisplay()) {
    if (!privateDisplay.start(error)) return false;
  }
  ManualClock clock;
  if (!openDemo(clock, options, stats, error)) return false;

  long frames = 0;
  bool captured = frameCount(clock, options, &frames, error);
  if (captured) {
    openMusic(music, options.startTicks);
    captured = sink->open(frames, error);
  }
  const CaptureClock::time_point start = CaptureClock::now();
  if (captured) captured = captureFrames(clock, options, *sink, frames, progress, stats, error);
  if (captured) captured = sink->finish(error);
  if (!captured) sink->abandon(error);
  stats->totalSeconds = secondsSince(start);
  stats->audioSeconds = sound.seconds;
  stats->audioHash = sound.hash.value;

  closeWindow();
  setPlatform(nullptr);
  return captured;
}
