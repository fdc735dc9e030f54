// The capture loop. The demo's window comes from the application shell
// (openWindow), its content from setupDemo, each picture from renderFrame:
// the same code the demo runs, with a clock that ticks only when told to.
#include "capture_session.h"

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/shell.h"
#include "archive/archive.h"
#include "demo/demo.h"
#include "demo/demo_archive.h"
#include "demo/demo_clock.h"
#include "demo/demo_objects.h"
#include "ffmpeg_encoder.h"
#include "frame_files.h"
#include "headless_display.h"
#include "offline_music.h"
#include "platform/music_output.h"
#include "platform/periodic_timer.h"
#include "platform/platform.h"

volatile std::sig_atomic_t captureInterrupted = 0;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The demo's clock, ticked by hand: it keeps the tick function the set-up
// starts it with and calls it once per captured frame.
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

// The system's platform with its message boxes turned into lines on stderr:
// a capture runs unattended, often on a display nobody sees, where a box
// would wait for ever.
class UnattendedPlatform final : public Platform {
 public:
  explicit UnattendedPlatform(Platform& system) : base(system) {}

  ModuleHandle moduleHandle() override { return base.moduleHandle(); }
  std::string programFolder() override { return base.programFolder(); }
  bool registerWindowClass(const WindowClass& c) override { return base.registerWindowClass(c); }
  bool unregisterWindowClass(const char* name, ModuleHandle instance) override {
    return base.unregisterWindowClass(name, instance);
  }
  bool changeDisplayMode(const DisplayMode& mode) override { return base.changeDisplayMode(mode); }
  void restoreDisplayMode() override { base.restoreDisplayMode(); }
  void showCursor(bool show) override { base.showCursor(show); }
  int screenWidth() override { return base.screenWidth(); }
  int screenHeight() override { return base.screenHeight(); }
  void adjustWindowRect(WindowRect& rect, std::uint32_t style, std::uint32_t exStyle) override {
    base.adjustWindowRect(rect, style, exStyle);
  }
  WindowHandle createWindow(const WindowCreation& creation) override { return base.createWindow(creation); }
  bool destroyWindow(WindowHandle window) override { return base.destroyWindow(window); }
  void showWindow(WindowHandle window) override { base.showWindow(window); }
  void setForegroundWindow(WindowHandle window) override { base.setForegroundWindow(window); }
  void setFocus(WindowHandle window) override { base.setFocus(window); }
  DcHandle getDc(WindowHandle window) override { return base.getDc(window); }
  bool releaseDc(WindowHandle window, DcHandle dc) override { return base.releaseDc(window, dc); }
  int choosePixelFormat(DcHandle dc, const PixelFormatDescriptor& request) override {
    return base.choosePixelFormat(dc, request);
  }
  bool setPixelFormat(DcHandle dc, int format, const PixelFormatDescriptor& request) override {
    return base.setPixelFormat(dc, format, request);
  }
  GlContextHandle createContext(DcHandle dc) override { return base.createContext(dc); }
  bool makeCurrent(DcHandle dc, GlContextHandle context) override { return base.makeCurrent(dc, context); }
  bool deleteContext(GlContextHandle context) override { return base.deleteContext(context); }
  GlContextHandle currentContext() override { return base.currentContext(); }
  bool swapBuffers(DcHandle dc) override { return base.swapBuffers(dc); }
  bool peekMessage(WindowMessage& message) override { return base.peekMessage(message); }
  void translateMessage(const WindowMessage& message) override { base.translateMessage(message); }
  std::intptr_t dispatchMessage(const WindowMessage& message) override {
    return base.dispatchMessage(message);
  }
  void postQuitMessage(int exitCode) override { base.postQuitMessage(exitCode); }
  std::intptr_t defWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override {
    return base.defWindowProc(window, message, wParam, lParam);
  }
  int messageBox(const char* text, const char* caption, std::uint32_t type) override {
    std::fprintf(stderr, "quorvindalex-capture: [%s] %s\n", caption ? caption : "", text ? text : "");
    // A yes/no question is answered no: go on only where nothing is asked.
    return (type & 0xF) == kMbYesNo ? kIdNo : kIdOk;
  }

 private:
  Platform& base;
};

class Fnv1a {
 public:
  void add(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      value ^= bytes[i];
      value *= 0x100000001b3ull;
    }
  }
  std::uint64_t value = 0xcbf29ce484222325ull;
};

// The lower-left 512 × 256 pixels of the back buffer, the picture the demo
// presents, as RGB rows from the top down.
void readBackFrame(std::vector<std::uint8_t>& bottomUp, std::vector<std::uint8_t>& topDown) {
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kCaptureWidth, kCaptureHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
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
  Progress(bool enabled, long total) : on(enabled), frames(total), terminal(isatty(2) == 1) {}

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
                 terminal ? "\r" : "", done, frames, rate, rate / kCaptureFrameRate,
                 clockText(left).c_str(), terminal ? "   " : "\n");
    if (terminal && last) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  bool on;
  long frames;
  bool terminal;
  double shownAt = -1.0;
};

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string framePath(const std::string& folder, long frame, int digits) {
  std::string number = std::to_string(frame);
  if (int(number.size()) < digits) number.insert(0, std::size_t(digits) - number.size(), '0');
  return folder + "/frame" + number + ".png";
}

// Where the capture writes, and how it undoes an unfinished output.
struct Outputs {
  FfmpegEncoder encoder;
  WavWriter wav;
  std::string mp4Part;  // the mp4 under its temporary name, while written

  void abandon() {
    encoder.abort();
    if (!mp4Part.empty()) std::remove(mp4Part.c_str());
    mp4Part.clear();
  }
};

void addSamples(Fnv1a& hash, const std::vector<std::int16_t>& samples) {
  // Hashed as little-endian bytes, the stream's order on every machine.
  std::uint8_t bytes[kSamplesPerVideoFrame * 4];
  const std::size_t count = samples.size() < kSamplesPerVideoFrame * 2 ? samples.size()
                                                                       : kSamplesPerVideoFrame * 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t v = std::uint16_t(samples[i]);
    bytes[2 * i] = std::uint8_t(v);
    bytes[2 * i + 1] = std::uint8_t(v >> 8);
  }
  hash.add(bytes, 2 * count);
}

bool isStill(const CaptureOptions& options, long frame) {
  for (long still : options.stills) {
    if (still == frame) return true;
  }
  return false;
}

bool interrupted(std::string* error) {
  if (!captureInterrupted) return false;
  *error = "interrupted";
  return true;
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
  std::string ffmpeg;
  if (!options.png) {
    ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) {
      *error = "ffmpeg was not found on PATH; install it (Debian package ffmpeg) "
               "or use --png for PNG frames and a WAV";
      return false;
    }
  }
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
  const char* displayName = std::getenv("DISPLAY");
  stats->displayName = displayName ? displayName : "";

  static UnattendedPlatform unattended(platform());
  setPlatform(&unattended);
  if (!openWindow(kWindowTitle, kWindowWidth, kWindowHeight, kWindowColorBits, false)) {
    setPlatform(nullptr);
    *error = "the demo's window could not be opened on display " + stats->displayName;
    return false;
  }
  ManualClock clock;
  useDemoServices(clock, silentMusicOutput());
  setupDemo();

  const std::int32_t loopFrames = demoClock.frameLimit.load();
  const std::size_t musicSize = musicData && archive ? archive->entrySize("jingle.mo3") : 0;
  OfflineMusic music;
  bool ready = true;
  if (!clock.started() || loopFrames <= 0) {
    *error = "the demo's set-up did not complete (is tamrik.qvo complete?)";
    ready = false;
  } else if (!music.open(musicData, musicSize)) {
    *error = "the music \"jingle.mo3\" could not be read from tamrik.qvo";
    ready = false;
  }
  const long frames = options.frames > 0 ? options.frames : long(loopFrames);
  for (long still : options.stills) {
    if (ready && still > frames) {
      *error = "--still " + std::to_string(still) + " is past the last frame (" +
               std::to_string(frames) + ")";
      ready = false;
    }
  }

  const int scale = options.scale;
  stats->width = kCaptureWidth * scale;
  stats->height = kCaptureHeight * scale;
  Outputs out;
  int digits = 5;
  for (long f = frames; f >= 100000; f /= 10) ++digits;
  if (ready && options.png) {
    if (!isDirectory(options.output) && mkdir(options.output.c_str(), 0777) != 0) {
      *error = "cannot make the folder " + options.output + ": " + std::strerror(errno);
      ready = false;
    } else {
      ready = out.wav.open(options.output + "/audio.wav", kCaptureSampleRate, error);
    }
  } else if (ready) {
    EncoderSettings settings;
    settings.width = kCaptureWidth;
    settings.height = kCaptureHeight;
    settings.scale = scale;
    settings.frameRate = kCaptureFrameRate;
    settings.sampleRate = kCaptureSampleRate;
    out.mp4Part = partialName(options.output);
    ready = out.encoder.start(ffmpeg, out.mp4Part, settings, error);
    if (!ready) out.mp4Part.clear();
  }

  std::vector<std::uint8_t> bottomUp(std::size_t(kCaptureWidth) * kCaptureHeight * 3);
  std::vector<std::uint8_t> picture(bottomUp.size());
  std::vector<std::uint8_t> enlarged(scale > 1 ? bottomUp.size() * std::size_t(scale * scale) : 0);
  std::vector<std::int16_t> pcm(kSamplesPerVideoFrame * 2);
  Fnv1a videoHash;
  Fnv1a audioHash;
  Progress shown(progress, frames);
  const Clock::time_point start = Clock::now();

  // For an mp4 the sound goes to ffmpeg from a thread of its own (see
  // ffmpeg_encoder.h); the stream is the same, 882 sample pairs per frame.
  std::atomic<bool> stopSound{false};
  std::atomic<bool> soundFailed{false};
  std::thread soundThread;
  if (ready && !options.png) {
    soundThread = std::thread([&] {
      std::vector<std::int16_t> samples(kSamplesPerVideoFrame * 2);
      for (long n = 1; n <= frames && !stopSound.load(); ++n) {
        const Clock::time_point t = Clock::now();
        music.render(samples.data(), kSamplesPerVideoFrame);
        addSamples(audioHash, samples);
        stats->audioSeconds += secondsSince(t);
        if (!out.encoder.writeAudio(samples.data(), kSamplesPerVideoFrame)) {
          soundFailed.store(true);
          break;
        }
      }
      out.encoder.closeAudio();
    });
  }

  for (long n = 1; ready && n <= frames; ++n) {
    if (interrupted(error)) {
      ready = false;
      break;
    }
    Clock::time_point t = Clock::now();
    handleWaitingMessages();
    clock.tick();
    renderFrame();
    glFinish();
    stats->renderSeconds += secondsSince(t);

    t = Clock::now();
    readBackFrame(bottomUp, picture);
    stats->readBackSeconds += secondsSince(t);
    platform().swapBuffers(windowDc);
    videoHash.add(picture.data(), picture.size());

    if (options.png) {
      t = Clock::now();
      music.render(pcm.data(), kSamplesPerVideoFrame);
      addSamples(audioHash, pcm);
      stats->audioSeconds += secondsSince(t);
    }

    t = Clock::now();
    const std::uint8_t* written = picture.data();
    if (scale > 1 && (options.png || isStill(options, n))) {
      enlargeNearest(picture.data(), kCaptureWidth, kCaptureHeight, scale, enlarged.data());
      written = enlarged.data();
    }
    if (options.png) {
      ready = writeRgbPng(framePath(options.output, n, digits), written, stats->width, stats->height,
                          error) &&
              out.wav.write(pcm.data(), kSamplesPerVideoFrame, error);
    } else {
      if (!out.encoder.writeVideo(picture.data())) {
        if (!interrupted(error)) {
          *error = "ffmpeg stopped reading its input";
          // Its exit status and last messages, before the sound's thread is
          // stopped below, say why.
          out.encoder.awaitExit(5000);
        }
        ready = false;
      }
      if (ready && isStill(options, n)) {
        ready = writeRgbPng(stillPath(options.output, n), written, stats->width, stats->height, error);
      }
    }
    stats->encodeSeconds += secondsSince(t);
    if (ready) {
      stats->frames = n;
      shown.update(n, secondsSince(start));
    }
  }

  if (soundThread.joinable()) {
    if (!ready) {
      // Unblock a sound thread waiting on ffmpeg, then collect it.
      stopSound.store(true);
      out.encoder.kill();
    }
    const Clock::time_point t = Clock::now();
    soundThread.join();
    stats->encodeSeconds += secondsSince(t);
    if (ready && soundFailed.load()) {
      *error = "ffmpeg stopped reading its input";
      out.encoder.awaitExit(5000);
      ready = false;
    }
  }
  if (!ready && !out.mp4Part.empty() && !captureInterrupted) {
    // ffmpeg's own account of a failure is the most useful one.
    std::string reason;
    out.encoder.finish(&reason);
    if (!reason.empty() && reason.find("signal 9") == std::string::npos) *error = reason;
  }

  if (ready) {
    const Clock::time_point t = Clock::now();
    if (options.png) {
      ready = out.wav.finish(error);
    } else {
      ready = out.encoder.finish(error);
      if (ready && std::rename(out.mp4Part.c_str(), options.output.c_str()) != 0) {
        *error = "cannot rename " + out.mp4Part + " to " + options.output + ": " + std::strerror(errno);
        ready = false;
      }
      if (ready) out.mp4Part.clear();
    }
    stats->encodeSeconds += secondsSince(t);
  }
  if (!ready) out.abandon();
  stats->totalSeconds = secondsSince(start);
  stats->videoHash = videoHash.value;
  stats->audioHash = audioHash.value;

  closeWindow();
  setPlatform(nullptr);
  return ready;
}
