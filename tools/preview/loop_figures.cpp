// loop_figures [options] [FOLDER]: the figures of a capture made with
// `quorvindalex-capture --png`: FOLDER holds frame00001.png ... and
// audio.wav. It prints how the scene's picture changes from frame to frame
// (cuts, the share of near-white pixels), how that change follows the
// music's onsets, and the music's stereo image and quietest stretch. The
// loudness figures come from ffmpeg (tools/preview/measure_loop.sh).
//
//   --fps N            the capture's frame rate (default 50)
//   --start S          the capture's --start, in seconds (default 0)
//   --loop-frames L    the scene's loop in 50 Hz ticks (default: the frames
//                      captured at 50 fps): with another rate, the frames
//                      around the wrap are reported
//   --section-seconds S  the length of a section of the music (default 7.68)
//   --music WAV        measure the music of this WAV (one loop, such as the
//                      build's content/jingle.wav) instead of audio.wav;
//                      without a FOLDER, only the music
//   --series FILE      also write each frame's onset, change and near-white
//                      share to FILE, one line a frame, for a closer look
//   --cuts "F ..."     the scene's cuts, by the first frame of each shot (the
//                      build's content/shots.txt lists them): each is found
//                      in the capture and its change set against its
//                      neighbours', to tell a clean cut from one spread over
//                      two frames
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/decoded_image.h"
#include "image/png/png_decoder.h"
#include "loop_measures.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 256;
constexpr int kTicksPerSecond = 50;
// The scene's part of the picture, inside the frame overlay's border and
// left of the greetings strip.
constexpr loopfig::Panel kScenePanel = {10, 10, 250, 246};
// 97 % of full luminance.
constexpr float kNearWhite = 0.97f * 255.0f;
constexpr double kCutFactor = 4.0;

bool readFile(const std::string& path, std::vector<std::uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The samples of a 16-bit stereo PCM WAV, interleaved.
bool readWav(const std::string& path, std::vector<std::int16_t>* samples, int* rate) {
  std::vector<std::uint8_t> bytes;
  if (!readFile(path, &bytes) || bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
  bool format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = le32(&bytes[at + 4]);
    const std::size_t body = at + 8;
    if (body + size > bytes.size()) return false;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      const int channels = bytes[body + 2] | bytes[body + 3] << 8;
      const int bits = bytes[body + 14] | bytes[body + 15] << 8;
      *rate = int(le32(&bytes[body + 4]));
      format = channels == 2 && bits == 16;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && format) {
      samples->resize(size / 2);
      for (std::size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = std::int16_t(bytes[body + 2 * i] | bytes[body + 2 * i + 1] << 8);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

std::string framePath(const std::string& folder, std::size_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05zu.png", n);
  return folder + name;
}

// The scene panel's luminance of frame n; false when there is no such frame.
bool readFrame(const std::string& folder, std::size_t n, std::vector<float>* luminance) {
  std::vector<std::uint8_t> bytes;
  if (!readFile(framePath(folder, n), &bytes)) return false;
  DecodedImage* image = decodePng(bytes.data(), bytes.size());
  if (!image) return false;
  bool ok = image->width == kWidth && image->height == kHeight;
  if (ok) {
    // The record's rows run bottom up and carry alpha: RGB rows top down.
    std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    const std::uint8_t* pixels = imagePixels(image);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(std::size_t(y) * kWidth + std::size_t(x)) * 3 + std::size_t(c)] =
              pixels[(std::size_t(kHeight - 1 - y) * kWidth + std::size_t(x)) * 4 + std::size_t(c)];
    *luminance = loopfig::panelLuminance(rgb.data(), kWidth, kScenePanel);
  }
  freePngImage(image);
  return ok;
}

struct Options {
  std::string folder;
  int fps = kTicksPerSecond;
  double start = 0;
  long loopFrames = 0;
  double sectionSeconds = 7.68;
  std::string music;
  std::string series;
  std::vector<long> cuts;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--fps" && value) {
      o->fps = std::atoi(value);
    } else if (arg == "--start" && value) {
      o->start = std::atof(value);
    } else if (arg == "--loop-frames" && value) {
      o->loopFrames = std::atol(value);
    } else if (arg == "--section-seconds" && value) {
      o->sectionSeconds = std::atof(value);
    } else if (arg == "--music" && value) {
      o->music = value;
    } else if (arg == "--series" && value) {
      o->series = value;
    } else if (arg == "--cuts" && value) {
      char* end = nullptr;
      for (const char* p = value; *p; p = end) {
        const long frame = std::strtol(p, &end, 10);
        if (end == p) break;
        o->cuts.push_back(frame);
      }
    } else if (arg[0] != '-' && o->folder.empty()) {
      o->folder = arg;
      continue;
    } else {
      return false;
    }
    ++i;
  }
  return (!o->folder.empty() || !o->music.empty()) && o->fps > 0 && o->sectionSeconds > 0;
}

std::string frameList(const std::vector<std::size_t>& frames, std::size_t most) {
  std::string out;
  for (std::size_t i = 0; i < frames.size() && i < most; ++i) out += " " + std::to_string(frames[i] + 1);
  if (frames.size() > most) out += " ...";
  return out;
}

// The frames around the wrap of a capture at another rate than 50: frame n
// (from 1) shows the scene's pose at tick (start + n / fps) * 50 - 1, and
// the pose runs from the loop's last frame into its first between the
// ticks L + 1 and L + 2. Each change there against the median of the ten
// changes on either side of it.
void reportWrap(const Options& o, const std::vector<double>& change) {
  std::printf("around the wrap (pose %ld to %ld, at %d fps):\n", o.loopFrames, o.loopFrames + 1, o.fps);
  for (std::size_t i = 1; i < change.size(); ++i) {
    // change[i] is the step from frame i + 1 (counted from 1) to frame i + 2.
    const double before = (o.start + double(i + 1) / o.fps) * kTicksPerSecond - 1.0;
    const double after = (o.start + double(i + 2) / o.fps) * kTicksPerSecond - 1.0;
    const double posesBefore = std::fmod(before, double(o.loopFrames));
    const double posesAfter = std::fmod(after, double(o.loopFrames));
    // Steps that begin within two frames before the wrap or one after it.
    const bool nearWrap = std::fmod(before + 2.0, double(o.loopFrames)) < 3.0;
    if (!nearWrap || i < 11 || i + 11 > change.size()) continue;
    std::vector<double> neighbours;
    for (std::size_t k = i - 10; k <= i + 10; ++k)
      if (k != i && (k + 1 < i || k > i + 1)) neighbours.push_back(change[k]);
    const double m = loopfig::median(neighbours);
    std::printf("  step %zu -> %zu (pose %.2f -> %.2f): %.3f, %.2fx its neighbours\n", i + 1, i + 2, posesBefore,
                posesAfter, change[i], m > 0 ? change[i] / m : 0.0);
  }
}

// Each of the scene's cuts in the capture: frame n (from 1) shows the pose
// of tick (start + n / fps) * 50 - 1, so the cut into the shot that begins
// at pose c shows in the first frame whose pose has reached c. Its change
// against the larger of its neighbours': a cut drawn in one frame has
// neighbours of an ordinary step, one spread over two has one nearly as
// large as itself.
void reportCuts(const Options& o, const std::vector<double>& change, std::size_t frames) {
  if (o.cuts.empty()) return;
  const long loop = o.loopFrames > 0 ? o.loopFrames : long(frames);
  std::size_t found = 0, spread = 0;
  double worst = 0;
  for (std::size_t n = 2; n + 1 < frames; ++n) {
    const double before = (o.start + double(n - 1) / o.fps) * kTicksPerSecond - 1.0;
    const double at = (o.start + double(n) / o.fps) * kTicksPerSecond - 1.0;
    bool cut = false;
    for (long c : o.cuts)
      for (long shift = 0; !cut && double(c + shift) <= at; shift += loop) cut = before < double(c + shift) && at >= double(c + shift);
    if (!cut) continue;
    // change[i] is the step into frame i + 2 (frames counted from 1).
    const double into = change[n - 2];
    const double neighbour = std::max(n >= 3 ? change[n - 3] : 0.0, change[n - 1]);
    const double ratio = into > 0 ? neighbour / into : 0.0;
    ++found;
    spread += ratio > 0.5;
    worst = std::max(worst, ratio);
  }
  std::printf("  the scene's cuts: %zu in the capture, %zu spread over two frames (a neighbour above half the "
              "cut's change); largest neighbour %.2f of its cut\n",
              found, spread, worst);
}

// The picture's figures, and how its change follows the music's onsets in
// the capture's audio.wav.
bool reportPicture(const Options& o) {
  // change[i]: from frame i to frame i + 1 (0-based), the last one from the
  // last frame back to the first (a whole loop read circularly).
  std::vector<double> change;
  std::vector<double> white;
  std::vector<float> first, previous, current;
  std::size_t frames = 0;
  while (readFrame(o.folder, frames + 1, &current)) {
    if (frames == 0) first = current;
    else change.push_back(loopfig::meanChange(previous, current));
    white.push_back(loopfig::shareAtLeast(current, kNearWhite));
    previous.swap(current);
    ++frames;
  }
  if (frames < 2) {
    std::fprintf(stderr, "loop_figures: no frames in %s\n", o.folder.c_str());
    return false;
  }
  const bool wholeLoop = o.fps == kTicksPerSecond && (o.loopFrames == 0 || long(frames) == o.loopFrames);
  if (wholeLoop) change.push_back(loopfig::meanChange(previous, first));
  else change.push_back(change.back());  // keeps one change per frame

  std::printf("picture: %zu frames at %d fps from %.2f s, scene panel x %d-%d, y %d-%d\n", frames, o.fps, o.start,
              kScenePanel.x0, kScenePanel.x1, kScenePanel.y0, kScenePanel.y1);
  const double medianChange = loopfig::median(change);
  std::size_t largest = 0;
  for (std::size_t i = 0; i < change.size(); ++i)
    if (change[i] > change[largest]) largest = i;
  std::printf("  change per frame: median %.3f, largest %.3f (%.1fx) into frame %zu\n", medianChange,
              change[largest], medianChange > 0 ? change[largest] / medianChange : 0.0,
              (largest + 1) % frames + 1);
  std::vector<std::size_t> cuts = loopfig::framesAbove(change, kCutFactor);
  std::vector<std::size_t> into;
  for (std::size_t c : cuts) into.push_back((c + 1) % frames);
  std::printf("  cuts (change above %.0fx the median): %zu, into frames%s\n", kCutFactor, cuts.size(),
              frameList(into, 40).c_str());
  std::size_t spread = 0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) spread += cuts[k + 1] == cuts[k] + 1;
  std::printf("  cuts spread over two frames (two such changes in a row): %zu\n", spread);
  double whiteSum = 0;
  std::size_t whitest = 0;
  for (std::size_t i = 0; i < white.size(); ++i) {
    whiteSum += white[i];
    if (white[i] > white[whitest]) whitest = i;
  }
  std::printf("  near-white (luminance >= 97 %%): mean %.2f %%, largest %.2f %% in frame %zu\n",
              100.0 * whiteSum / double(white.size()), 100.0 * white[whitest], whitest + 1);

  std::vector<std::int16_t> capturedSound;
  int rate = 0;
  if (!readWav(o.folder + "/audio.wav", &capturedSound, &rate)) {
    std::fprintf(stderr, "loop_figures: no 16-bit stereo audio.wav in %s\n", o.folder.c_str());
    return false;
  }
  // The onset of frame i lies in the samples frame i carries; the picture
  // answers it with the change from frame i - 1 to i or later.
  std::vector<double> onset = loopfig::onsetStrength(capturedSound, rate, o.fps, frames);
  std::vector<double> arriving(frames, 0.0);
  for (std::size_t i = 0; i < frames; ++i) arriving[i] = change[(i + frames - 1) % frames];
  const double windowed = loopfig::correlation(onset, loopfig::responseWithin(arriving, 3));
  double bestLag = -2;
  std::size_t lagAt = 0;
  for (std::size_t lag = 0; lag <= 3; ++lag) {
    std::vector<double> shifted(frames);
    for (std::size_t i = 0; i < frames; ++i) shifted[i] = arriving[(i + lag) % frames];
    const double r = loopfig::correlation(onset, shifted);
    if (r > bestLag) {
      bestLag = r;
      lagAt = lag;
    }
  }
  // The figure: the correlation at the best lag from 0 to 3 frames (the
  // picture answering an onset up to three frames late). Beside it the
  // correlation with the largest change within those frames, which also
  // credits the frames just before an onset with its answer and so runs
  // lower wherever the picture answers at once.
  std::printf("  music onsets against picture change: %.3f at the best lag within 0-3 frames (%zu); "
              "against the largest change within them %.3f\n",
              bestLag, lagAt, windowed);
  // One beat is a quarter note at 125 beats per minute: 0.48 s.
  const double beatFrames = 0.48 * o.fps;
  std::printf("  picture change at the beat (%.0f frames) and its multiples: %.1f %%\n", beatFrames,
              100.0 * loopfig::periodicShare(change, beatFrames));

  reportCuts(o, change, frames);
  if (o.fps != kTicksPerSecond && o.loopFrames > 0) reportWrap(o, change);
  if (!o.series.empty()) {
    std::FILE* f = std::fopen(o.series.c_str(), "w");
    if (!f) {
      std::fprintf(stderr, "loop_figures: cannot write %s\n", o.series.c_str());
      return false;
    }
    std::fprintf(f, "# frame onset change-into-frame near-white\n");
    for (std::size_t i = 0; i < frames; ++i)
      std::fprintf(f, "%zu %.2f %.3f %.4f\n", i + 1, onset[i], arriving[i], white[i]);
    std::fclose(f);
  }

  return true;
}

// The music's stereo image, quietest stretch and sections.
bool reportMusic(const Options& o) {
  std::vector<std::int16_t> music;
  int musicRate = 0;
  const std::string path = o.music.empty() ? o.folder + "/audio.wav" : o.music;
  if (!readWav(path, &music, &musicRate)) {
    std::fprintf(stderr, "loop_figures: %s is not a 16-bit stereo WAV\n", path.c_str());
    return false;
  }
  const std::size_t musicFrames = music.size() / 2;
  std::printf("music: %s, %.2f s\n", o.music.empty() ? "audio.wav" : o.music.c_str(),
              double(musicFrames) / musicRate);
  std::printf("  stereo correlation %.3f; below 150 Hz %.3f\n", loopfig::stereoCorrelation(music, musicRate, 0),
              loopfig::stereoCorrelation(music, musicRate, 150.0));
  const loopfig::Dip dip =
      loopfig::quietestWindow(music, std::size_t(2 * musicRate), std::size_t(musicRate / 20));
  std::printf("  quietest 2 s: %.1f dB against the loop's RMS (%.1f dBFS), from %.2f s\n", dip.relativeDb,
              loopfig::rmsDbfs(music, 0, musicFrames), double(dip.startFrame) / musicRate);
  const std::size_t section = std::size_t(std::llround(o.sectionSeconds * musicRate));
  std::printf("  by section of %.2f s: RMS dBFS / spectral centroid Hz:\n   ", o.sectionSeconds);
  for (std::size_t s = 0; s + section <= musicFrames; s += section)
    std::printf(" %.1f/%.0f", loopfig::rmsDbfs(music, s, section),
                loopfig::spectralCentroidHz(music, musicRate, s, section));
  std::printf("\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: loop_figures [--fps N] [--start S] [--loop-frames L] [--section-seconds S] "
                 "[--music WAV] [--series FILE] [--cuts \"F ...\"] [FOLDER]\n");
    return 2;
  }
  if (!o.folder.empty() && !reportPicture(o)) return 1;
  return reportMusic(o) ? 0 : 1;
}


