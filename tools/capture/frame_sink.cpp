#include "frame_sink.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "ffmpeg_encoder.h"
#include "files/staged_file.h"
#include "files/wav_format.h"
#include "frame_files.h"
#include "output_picture.h"

double secondsSince(CaptureClock::time_point start) {
  return std::chrono::duration<double>(CaptureClock::now() - start).count();
}

namespace {

// The first sample of frame `i` at `fps` frames per second: i·44100/fps,
// rounded to the nearest (halves up).
std::uint64_t firstSampleOf(long i, int fps) {
  // Doubling keeps half samples in whole numbers. At 24 frames per second frame 1 starts at
  // 1837.5: (88200 + 24) / 48 gives 1838.
  const std::uint64_t twice = 2 * std::uint64_t(i) * kCaptureSampleRate;
  return (twice + std::uint64_t(fps)) / (2 * std::uint64_t(fps));
}

}  // namespace

Soundtrack::Soundtrack(OfflineMusic& source, int framesPerSecond)
    : music(source),
      fps(framesPerSecond > 0 ? framesPerSecond : kCaptureFrameRate),
      block(kSamplesPerVideoFrame * 2),
      blockUsed(kSamplesPerVideoFrame) {
  // The gap between two rounded positions is at most the whole quotient plus one: 1837 + 1 at 24
  // frames per second.
  const std::size_t most = std::size_t(kCaptureSampleRate / fps) + 1;
  samples.resize(most * 2);
  bytes.resize(most * 4);
}

// Each count is the difference of two rounded positions, so rounding errors never add up: at 24
// frames per second the counts run 1838, 1837, 1838.
const std::int16_t* Soundtrack::next(std::size_t* count) {
  const CaptureClock::time_point t = CaptureClock::now();
  *count = std::size_t(firstSampleOf(frame + 1, fps) - firstSampleOf(frame, fps));
  ++frame;
  for (std::size_t done = 0; done < *count;) {
    // A frame may span several blocks, and a block several frames. At 24 per second the first
    // frame takes 882 + 882 + 74 pairs, and the other 808 of the third block wait for the next
    // call. The constructor marks the block as used up, so the first call renders.
    if (blockUsed == kSamplesPerVideoFrame) {
      // The returned count can be ignored, because render fills what the module does not supply
      // with silence.
      music.render(block.data(), kSamplesPerVideoFrame);
      blockUsed = 0;
    }
    const std::size_t step = std::min(*count - done, kSamplesPerVideoFrame - blockUsed);
    std::copy(block.begin() + std::ptrdiff_t(blockUsed * 2), block.begin() + std::ptrdiff_t((blockUsed + step) * 2),
              samples.begin() + std::ptrdiff_t(done * 2));
    blockUsed += step;
    done += step;
  }
  // Hashed as little-endian bytes, the stream's order on every machine.
  samplesLittleEndian(samples.data(), *count * 2, bytes.data());
  hash.add(bytes.data(), *count * 4);
  seconds += secondsSince(t);
  return samples.data();
}

namespace {

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string framePath(const std::string& folder, long frame, int digits) {
  std::string number = std::to_string(frame);
  // Frame 42 with 5 digits becomes frame00042.png; a longer number is kept whole.
  if (int(number.size()) < digits) number.insert(0, std::size_t(digits) - number.size(), '0');
  return folder + "/frame" + number + ".png";
}

// frameNNNNN.png and audio.wav in a folder, written frame by frame on the
// picture's thread.
class PngFrames final : public FrameSink {
 public:
  PngFrames(const CaptureOptions& options, Soundtrack& soundtrack, CaptureStats& counts)
      : folder(options.output), scaled(options), sound(soundtrack), stats(counts) {}

  bool open(long frames, std::string* error) override {
    digits = 5;
    // One more digit for each further power of ten, so names sort in frame order: 250000 frames
    // give 6 digits.
    for (long f = frames; f >= 100000; f /= 10) ++digits;
    // An existing folder is used as it is. mkdir makes only the last part of the path, so the
    // parent must exist.
    if (!isDirectory(folder) && mkdir(folder.c_str(), 0777) != 0) {
      *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
      return false;
    }
    return wav.open(folder + "/audio.wav", kCaptureSampleRate, error);
  }

  bool write(long n, const std::uint8_t* picture, std::string* error) override {
    std::size_t count = 0;
    // Taken before the clock starts, since Soundtrack counts its own time and it would otherwise
    // be counted twice.
    const std::int16_t* samples = sound.next(&count);
    const CaptureClock::time_point t = CaptureClock::now();
    const bool written =
        writeRgbPng(framePath(folder, n, digits), scaled.of(picture), stats.width, stats.height, error) &&
        wav.write(samples, count, error);
    stats.encodeSeconds += secondsSince(t);
    return written;
  }

  bool finish(std::string* error) override {
    const CaptureClock::time_point t = CaptureClock::now();
    const bool finished = wav.finish(error);
    stats.encodeSeconds += secondsSince(t);
    return finished;
  }

  // The frames written so far stay; the unfinished WAV goes.
  void abandon(std::string*) override { wav.abandon(); }

 private:
  std::string folder;
  int digits = 5;
  OutputPicture scaled;
  Soundtrack& sound;
  CaptureStats& stats;
  WavWriter wav;
};

// An mp4 made by ffmpeg, with stills beside it. The sound goes to ffmpeg
// from a thread of its own (see ffmpeg_encoder.h); the stream is the same,
// each frame's share of the samples in turn.
class Mp4File final : public FrameSink {
 public:
  Mp4File(const std::string& ffmpegPath, const CaptureOptions& options, Soundtrack& soundtrack,
          CaptureStats& counts)
      : ffmpeg(ffmpegPath), output(options.output), stills(options.stills), scale(options.scale),
        fps(options.fps), sized(options.width > 0), scaled(options), sound(soundtrack),
        stats(counts) {}
  ~Mp4File() override { stopSound(); }

  bool open(long frames, std::string* error) override {
    // ffmpeg enlarges a whole scale itself; a size of its own gets the
    // picture made here.
    EncoderSettings settings;
    settings.width = sized ? scaled.width() : kCaptureWidth;
    settings.height = sized ? scaled.height() : kCaptureHeight;
    settings.scale = sized ? 1 : scale;
    settings.frameRate = fps;
    settings.sampleRate = kCaptureSampleRate;
    if (!encoder.start(ffmpeg, partialName(output), settings, error)) return false;
    mp4.adopt(output);
    // The stop signals go to the picture's thread (or any other), never to
    // the sound's: its writes are not cut short by them, and the thread
    // that looks at the flag is the one they wake.
    sigset_t stopSignals;
    sigset_t before;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &before);
    soundThread = std::thread([this, frames] { feedSound(frames); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return true;
  }

  bool write(long n, const std::uint8_t* picture, std::string* error) override {
    const CaptureClock::time_point t = CaptureClock::now();
    const std::uint8_t* sent = sized ? scaled.of(picture) : picture;
    bool written = encoder.writeVideo(sent);
    if (!written) {
      if (captureInterrupted) {
        *error = kInterruptedReason;
      } else {
        *error = "ffmpeg stopped reading its input";
        // Its exit status and last messages, before the sound's thread is
        // stopped, say why.
        encoder.awaitExit(5000);
      }
    } else if (isStill(n)) {
      written = writeRgbPng(stillPath(output, n), sized ? sent : scaled.of(picture), stats.width,
                            stats.height, error);
    }
    stats.encodeSeconds += secondsSince(t);
    return written;
  }

  // The picture's input is closed first: until it is, ffmpeg may read no
  // more sound while the sound's thread waits on a full pipe. Both waits
  // give way to a stop signal; abandon then stops ffmpeg.
  bool finish(std::string* error) override {
    const CaptureClock::time_point t = CaptureClock::now();
    encoder.closeVideo();
    const bool waited = waitUnlessInterrupted([this] { return soundDone.load(); }) &&
                        waitUnlessInterrupted([this] { return encoder.awaitExit(0); });
    stats.encodeSeconds += secondsSince(t);
    if (!waited) {
      *error = kInterruptedReason;
      return false;
    }
    soundThread.join();
    if (soundFailed.load()) {
      *error = "ffmpeg stopped reading its input";
      return false;
    }
    return encoder.finish(error) && mp4.commit(error);
  }

  void abandon(std::string* error) override {
    const CaptureClock::time_point t = CaptureClock::now();
    if (stopSound()) stats.encodeSeconds += secondsSince(t);
    if (encoder.running() && !captureInterrupted) {
      // ffmpeg's own account of a failure is the most useful one, unless
      // it ended because it was stopped here.
      std::string reason;
      if (!encoder.finish(&reason) && !encoder.killed()) *error = reason;
    }
    encoder.cancel();
    mp4.abandon();
  }

 private:
  void feedSound(long frames) {
    for (long n = 1; n <= frames && !soundStopped.load(); ++n) {
      std::size_t count = 0;
      const std::int16_t* samples = sound.next(&count);
      if (!encoder.writeAudio(samples, count)) {
        soundFailed.store(true);
        break;
      }
    }
    encoder.closeAudio();
    soundDone.store(true);
  }

  // Polls `done` every 10 ms until it is true (then true) or a stop signal
  // has come (then false).
  template <typename Done>
  static bool waitUnlessInterrupted(Done done) {
    while (!done()) {
      if (captureInterrupted) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Unblocks a sound thread waiting on ffmpeg, then collects it. True when
  // there was one.
  bool stopSound() {
    if (!soundThread.joinable()) return false;
    // The flag stops a thread that is between writes, and the kill makes a blocked write fail; the
    // join could wait on ffmpeg without it.
    soundStopped.store(true);
    encoder.kill();
    soundThread.join();
    return true;
  }

  bool isStill(long frame) const {
    for (long still : stills) {
      if (still == frame) return true;
    }
    return false;
  }

  std::string ffmpeg;
  std::string output;
  std::vector<long> stills;
  int scale;
  int fps;
  bool sized;  // --size: the picture is made here, not enlarged by ffmpeg
  OutputPicture scaled;
  Soundtrack& sound;
  CaptureStats& stats;
  FfmpegEncoder encoder;
  StagedFile mp4;  // the mp4 under its temporary name while ffmpeg writes it
  std::thread soundThread;
  std::atomic<bool> soundStopped{false};
  std::atomic<bool> soundFailed{false};
  std::atomic<bool> soundDone{false};
};

}  // namespace

// The sink keeps references to `sound` and `stats`, so both must outlive it. PNG output is chosen
// before the search for ffmpeg and works without it.
std::unique_ptr<FrameSink> makeFrameSink(const CaptureOptions& options, Soundtrack& sound, CaptureStats& stats,
                                         std::string* error) {
  if (options.png) return std::unique_ptr<FrameSink>(new PngFrames(options, sound, stats));
  const std::string ffmpeg = findProgram("ffmpeg");
  if (ffmpeg.empty()) {
    *error = "ffmpeg was not found on PATH; install it (Debian package ffmpeg) "
             "or use --png for PNG frames and a WAV";
    return nullptr;
  }
  return std::unique_ptr<FrameSink>(new Mp4File(ffmpeg, options, sound, stats));
}

