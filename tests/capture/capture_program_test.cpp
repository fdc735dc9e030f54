// The capture program as users run it, in the build folder beside
// tamrik.qvo, on the test's display (or a private Xvfb of its own): its
// frames against a direct render in this process, its sound against
// libopenmpt, its mp4 through ffprobe, and its failures. An archive without
// playable music is captured in a folder of its own.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_output.h"
#include "app/options.h"
#include "app/shell.h"
#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "demo/demo.h"
#include "demo/demo_clock.h"
#include "demo/demo_entries.h"
#include "demo/demo_objects.h"
#include "platform/music_output.h"
#include "platform/periodic_timer.h"
#include "content_entries.h"
#include "temp_dir.h"

extern char** environ;

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 256;
constexpr const char* kProgram = QV_BINARY_DIR "/quorvindalex-capture";

struct CaptureRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string readText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The program run in `folder` (the build folder unless told), through the
// shell: `env` are shell words put before it (such as "env -u DISPLAY").
CaptureRun capture(const TempDir& logs, const std::string& env, const std::string& args,
                   const std::string& folder = QV_BINARY_DIR) {
  static int runs = 0;
  const std::string tag = std::to_string(++runs);
  const std::string out = logs.file("run" + tag + ".out");
  const std::string err = logs.file("run" + tag + ".err");
  const std::string command = "cd '" + folder + "' && " + env + " '" + kProgram + "' " + args + " > '" + out +
                              "' 2> '" + err + "'";
  CaptureRun run;
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readText(out);
  run.err = readText(err);
  return run;
}

std::string hashLine(const std::string& out) {
  const std::size_t at = out.find("raw stream hashes");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// RGB pixels of a PNG, top row first; empty when it does not read.
std::vector<std::uint8_t> readPng(const std::string& path, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = int(image.width);
  *height = int(image.height);
  return pixels;
}

std::string framePng(const std::string& folder, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05d.png", n);
  return folder + name;
}

// libopenmpt's own render of the module the archive holds, looped, without
// dither, in one read.
std::vector<std::uint8_t> directPcmBytes(std::size_t frames) {
  Archive archive;
  if (!archive.open(QV_BINARY_DIR "/tamrik.qvo")) return {};
  std::uint8_t* data = archive.extract(kMusicEntry);
  if (!data) return {};
  openmpt_module* m = openmpt_module_create_from_memory2(data, archive.entrySize(kMusicEntry), nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr);
  std::free(data);
  if (!m) return {};
  openmpt_module_set_repeat_count(m, -1);
  openmpt_module_ctl_set_integer(m, "dither", 0);
  std::vector<std::int16_t> samples(frames * 2);
  const std::size_t got = openmpt_module_read_interleaved_stereo(m, 44100, frames, samples.data());
  openmpt_module_destroy(m);
  if (got != frames) return {};
  std::vector<std::uint8_t> bytes;
  for (std::int16_t s : samples) {
    bytes.push_back(std::uint8_t(std::uint16_t(s)));
    bytes.push_back(std::uint8_t(std::uint16_t(s) >> 8));
  }
  return bytes;
}

class HandTickedClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned, unsigned, TickFunction function, std::uintptr_t) override {
    tick = function;
    return 1;
  }
  TickFunction tick = nullptr;
};

// The demo in this process, in the folder of its archive, as its main loop
// runs it with the program's options `arguments` but with the clock ticked
// by hand: a first frame at the clock's start (read into *first where
// given), then per frame one tick, one drawFrame, the frame read as
// composed (bottom row first), one swap.
std::vector<std::vector<std::uint8_t>> directFrames(const std::string& folder, int count,
                                                    std::vector<const char*> arguments = {},
                                                    std::vector<std::uint8_t>* first = nullptr) {
  std::vector<std::vector<std::uint8_t>> frames;
  arguments.insert(arguments.begin(), "quorvindalex");
  const ProgramOptions options = parseOptions(int(arguments.size()), arguments.data());
  if (options.action != ProgramOptions::Action::Play || chdir(folder.c_str()) != 0) return frames;
  playOptions = options.play;
  if (!openPlaybackWindow()) return frames;
  static HandTickedClock clock;
  useDemoServices(clock, silentMusicOutput());
  setupDemo(playOptions.demo);
  if (!clock.tick) return frames;
  drawFrame();
  if (first) {
    first->resize(std::size_t(kWidth) * kHeight * 3);
    readFrame(kWidth, kHeight, first->data());
  }
  platform().swapBuffers(windowDc);
  for (int n = 1; n <= count; ++n) {
    clock.tick(1, 0, 0, 0, 0);
    drawFrame();
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
    readFrame(kWidth, kHeight, pixels.data());
    platform().swapBuffers(windowDc);
    frames.push_back(pixels);
  }
  return frames;
}

std::vector<std::uint8_t> flipRows(const std::vector<std::uint8_t>& bottomUp) {
  std::vector<std::uint8_t> topDown(bottomUp.size());
  const std::size_t stride = std::size_t(kWidth) * 3;
  for (int y = 0; y < kHeight; ++y) {
    std::memcpy(topDown.data() + stride * std::size_t(y),
                bottomUp.data() + stride * std::size_t(kHeight - 1 - y), stride);
  }
  return topDown;
}

TEST(CaptureProgram, PngFramesAreTheDemosFramesAndTheWavIsItsMusic) {
  TempDir dir;
  const int frames = 24;
  const std::string folder = dir.file("frames");
  const CaptureRun run = capture(dir, "", "--png -n " + std::to_string(frames) + " -o '" + folder + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("24 frames (0.48 s)"), std::string::npos) << run.out;

  // Every frame equals the demo's own frame n, made in this process by the
  // same sequence of ticks and drawFrame calls.
  const std::vector<std::vector<std::uint8_t>> direct = directFrames(QV_BINARY_DIR, frames);
  ASSERT_EQ(int(direct.size()), frames) << "the direct render could not set the demo up";
  std::vector<std::uint8_t> first;
  for (int n = 1; n <= frames; ++n) {
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> captured = readPng(framePng(folder, n), &w, &h);
    ASSERT_EQ(w, kWidth) << "frame " << n;
    ASSERT_EQ(h, kHeight) << "frame " << n;
    ASSERT_TRUE(captured == flipRows(direct[std::size_t(n - 1)])) << "frame " << n << " differs";
    if (n == 1) first = captured;
  }
  EXPECT_FALSE(exists(framePng(folder, frames + 1)));
  // The scene moves: the last frame is not the first.
  int w = 0;
  int h = 0;
  EXPECT_FALSE(readPng(framePng(folder, frames), &w, &h) == first);

  // Exactly 882 sample pairs per frame, equal to libopenmpt's direct render.
  const std::vector<std::uint8_t> wav = readFileBytes(folder + "/audio.wav");
  ASSERT_EQ(wav.size(), 44u + std::size_t(frames) * 882 * 4);
  const std::vector<std::uint8_t> pcm(wav.begin() + 44, wav.end());
  const std::vector<std::uint8_t> expected = directPcmBytes(std::size_t(frames) * 882);
  ASSERT_EQ(expected.size(), pcm.size());
  EXPECT_TRUE(pcm == expected);

  // No temporary names are left.
  EXPECT_FALSE(exists(folder + "/audio.wav.part"));
  EXPECT_FALSE(exists(framePng(folder, 1) + ".part"));
}

std::string probe(const std::string& file, const std::string& stream, const std::string& entries);
double probedNumber(const std::string& text, const std::string& key);

std::vector<std::uint8_t> pcmOf(const std::string& folder) {
  const std::vector<std::uint8_t> wav = readFileBytes(folder + "/audio.wav");
  return wav.size() < 44 ? wav : std::vector<std::uint8_t>(wav.begin() + 44, wav.end());
}

// A capture that starts later shows what a capture from the beginning shows
// then, with its sound; a month on it shows what it shows as far into the
// picture's repeat (the scene's loop, which the music shares, and the
// strip's 56 s, 2800 ticks, come round together), pixel for pixel and
// sample for sample.
TEST(CaptureProgram, AStartLaterShowsAndPlaysWhatTheDemoDoesThen) {
  TempDir dir;
  const CaptureRun fromZero = capture(dir, "", "--png -n 103 -o '" + dir.file("zero") + "'");
  ASSERT_EQ(fromZero.exitCode, 0) << fromZero.err;
  const std::vector<std::uint8_t> zeroPcm = pcmOf(dir.file("zero"));
  ASSERT_EQ(zeroPcm.size(), 103u * 882 * 4);
  // Whole seconds, and a start in hundredths (a section of the music begins
  // every 7.68 s, so a content author starts on one).
  for (const auto& [start, ticks] : {std::pair<const char*, int>{"2", 100}, {"1.5", 75}}) {
    SCOPED_TRACE(start);
    const std::string folder = dir.file(std::string("later") + start);
    const CaptureRun later = capture(dir, "", std::string("--png -n 3 --start ") + start + " -o '" + folder + "'");
    ASSERT_EQ(later.exitCode, 0) << later.err;
    for (int n = 1; n <= 3; ++n) {
      EXPECT_TRUE(readFileBytes(framePng(folder, n)) == readFileBytes(framePng(dir.file("zero"), ticks + n)))
          << "frame " << n;
    }
    EXPECT_TRUE(pcmOf(folder) == std::vector<std::uint8_t>(zeroPcm.begin() + ticks * 882 * 4,
                                                          zeroPcm.begin() + (ticks + 3) * 882 * 4));
  }

  const std::uint64_t loop = std::uint64_t(builtLoopFrames());
  ASSERT_GT(loop, 0u) << "no scene in the built archive";
  const std::uint64_t repeat = loop / std::gcd(loop, std::uint64_t(2800)) * 2800;  // in ticks
  const std::uint64_t month = 2592000;
  const std::uint64_t same = month * 50 % repeat;
  ASSERT_EQ(same % 50, 0u) << "a month into the repeat is not a whole second";
  const CaptureRun minutes = capture(dir, "", "--png -n 3 --start " + std::to_string(same / 50) + " -o '" +
                                                   dir.file("minutes") + "'");
  ASSERT_EQ(minutes.exitCode, 0) << minutes.err;
  const CaptureRun aMonthOn = capture(dir, "", "--png -n 3 --start " + std::to_string(month) + " -o '" +
                                                  dir.file("month") + "'");
  ASSERT_EQ(aMonthOn.exitCode, 0) << aMonthOn.err;
  EXPECT_NE(hashLine(aMonthOn.out), "");
  EXPECT_EQ(hashLine(aMonthOn.out), hashLine(minutes.out));
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(readFileBytes(framePng(dir.file("month"), n)) ==
                readFileBytes(framePng(dir.file("minutes"), n)))
        << "frame " << n;
  }
}

// The program's own --start: its clock and frames from there are the
// capture's with the same --start, frame for frame, and the picture it
// shows before its first tick is the capture's at that moment (frame 50 of
// a capture that starts a second earlier).
TEST(CaptureProgram, ThePlayersStartShowsTheFramesTheCapturesStartShows) {
  TempDir dir;
  const int frames = 6;
  const CaptureRun later = capture(dir, "", "--png -n 6 --start 20 -o '" + dir.file("later") + "'");
  ASSERT_EQ(later.exitCode, 0) << later.err;
  const CaptureRun before = capture(dir, "", "--png -n 50 --start 19 -o '" + dir.file("before") + "'");
  ASSERT_EQ(before.exitCode, 0) << before.err;
  std::vector<std::uint8_t> first;
  const std::vector<std::vector<std::uint8_t>> direct =
      directFrames(QV_BINARY_DIR, frames, {"--start", "20"}, &first);
  ASSERT_EQ(int(direct.size()), frames) << "the direct render could not set the demo up";
  EXPECT_EQ(clockTicks(), 20u * 50 + frames);
  int w = 0;
  int h = 0;
  EXPECT_TRUE(readPng(framePng(dir.file("before"), 50), &w, &h) == flipRows(first))
      << "the first picture is not the one at 20 s";
  for (int n = 1; n <= frames; ++n) {
    const std::vector<std::uint8_t> captured = readPng(framePng(dir.file("later"), n), &w, &h);
    ASSERT_EQ(w, kWidth) << "frame " << n;
    EXPECT_TRUE(captured == flipRows(direct[std::size_t(n - 1)])) << "frame " << n << " differs";
  }
}

// The pixels of columns [from, to) of a picture: the left part shows only
// the scene (through the glow layer) under the overlay, the right part the
// greetings strip.
std::vector<std::uint8_t> columns(const std::vector<std::uint8_t>& picture, int from, int to) {
  std::vector<std::uint8_t> area;
  for (int y = 0; y < kHeight && !picture.empty(); ++y) {
    const auto row = picture.begin() + std::ptrdiff_t(y) * kWidth * 3;
    area.insert(area.end(), row + from * 3, row + to * 3);
  }
  return area;
}

// At 60 frames per second every frame shows a new moment of the scene and
// of the strip, the
// frames at whole ticks (every 6th, at every 5th frame of 50 per second)
// are the 50-per-second capture's, and the sound is the same samples, 735
// per frame.
TEST(CaptureProgram, AtSixtyFramesASecondEveryFrameMovesAndWholeTicksMatch) {
  TempDir dir;
  const CaptureRun sixty = capture(dir, "", "--png --fps 60 -n 12 --start 40 -o '" + dir.file("sixty") + "'");
  ASSERT_EQ(sixty.exitCode, 0) << sixty.err;
  EXPECT_NE(sixty.out.find("12 frames (0.20 s) of 512x256 at 60 fps"), std::string::npos) << sixty.out;
  const CaptureRun fifty = capture(dir, "", "--png -n 10 --start 40 -o '" + dir.file("fifty") + "'");
  ASSERT_EQ(fifty.exitCode, 0) << fifty.err;
  std::vector<std::uint8_t> sceneBefore;
  std::vector<std::uint8_t> stripBefore;
  for (int n = 1; n <= 12; ++n) {
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> picture = readPng(framePng(dir.file("sixty"), n), &w, &h);
    ASSERT_EQ(picture.size(), std::size_t(kWidth) * kHeight * 3) << "frame " << n;
    const std::vector<std::uint8_t> scene = columns(picture, 0, 240);
    const std::vector<std::uint8_t> strip = columns(picture, 280, 480);
    if (n > 1) {
      EXPECT_FALSE(scene == sceneBefore) << "frame " << n << " shows the scene as frame " << n - 1;
      EXPECT_FALSE(strip == stripBefore) << "frame " << n << " shows the strip as frame " << n - 1;
    }
    sceneBefore = scene;
    stripBefore = strip;
    if (n % 6 == 0) {
      EXPECT_TRUE(picture == readPng(framePng(dir.file("fifty"), n / 6 * 5), &w, &h)) << "frame " << n;
    }
  }
  EXPECT_TRUE(pcmOf(dir.file("sixty")) == pcmOf(dir.file("fifty")));
  EXPECT_EQ(pcmOf(dir.file("sixty")).size(), 12u * 735 * 4);

  const std::string mp4 = dir.file("sixty.mp4");
  const CaptureRun encoded = capture(dir, "", "--fps 60 -n 12 -o '" + mp4 + "'");
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  const std::string video = probe(mp4, "v", "r_frame_rate,nb_frames");
  EXPECT_NE(video.find("r_frame_rate=60/1"), std::string::npos) << video;
  EXPECT_EQ(probedNumber(video, "nb_frames"), 12) << video;
}

// Around a cut and around the loop's wrap, at 60 frames per second: the
// frames at whole ticks (50 pairs at each place) are the 50-per-second
// capture's, pixel for pixel; the cut shows in one step, never as the
// in-between of its two shots spread over two; and across the wrap the
// scene moves on at its pace.
TEST(CaptureProgram, AtSixtyFramesASecondCutsShowInOneStepAndWholeTicksMatch) {
  const std::int32_t loop = builtLoopFrames();
  const std::vector<std::int32_t> cuts = builtCuts();
  ASSERT_GT(loop, 0) << "no scene in the built archive";
  ASSERT_FALSE(cuts.empty()) << "the built scene has no cut";
  // Two seconds before the first cut past two seconds in, and before the
  // wrap. The shot beginning at frame c is first seen at tick c + 1.
  std::int32_t cut = cuts.front();
  for (std::int32_t c : cuts)
    if (c > 100) {
      cut = c;
      break;
    }
  struct Place {
    const char* name;
    std::int32_t tick;  // the first tick of the new pose
  } places[] = {{"a cut", cut + 1}, {"the wrap", loop + 1}};
  TempDir dir;
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    // 103 ticks ahead: 60 frames a second then put frame 123 half-way
    // between the two poses before the new one (tick place - 0.5), where an
    // in-between would show, and frame 124 the first past it.
    const std::int32_t lead = 103;
    const std::int32_t startTick = place.tick - lead;
    char start[32];
    std::snprintf(start, sizeof start, "%d.%02d", startTick / 50, startTick % 50 * 2);
    const std::string sixtyDir = dir.file(std::string("sixty-") + std::to_string(place.tick));
    const std::string fiftyDir = dir.file(std::string("fifty-") + std::to_string(place.tick));
    const CaptureRun sixty = capture(dir, "", std::string("--png --fps 60 -n 300 --start ") + start + " -o '" + sixtyDir + "'");
    ASSERT_EQ(sixty.exitCode, 0) << sixty.err;
    const CaptureRun fifty = capture(dir, "", std::string("--png -n 250 --start ") + start + " -o '" + fiftyDir + "'");
    ASSERT_EQ(fifty.exitCode, 0) << fifty.err;
    std::vector<double> steps;  // steps[n]: mean change of the scene from frame n to n + 1
    std::vector<std::uint8_t> before;
    int pairs = 0;
    for (int n = 1; n <= 300; ++n) {
      int w = 0, h = 0;
      const std::vector<std::uint8_t> picture = readPng(framePng(sixtyDir, n), &w, &h);
      ASSERT_EQ(picture.size(), std::size_t(kWidth) * kHeight * 3) << "frame " << n;
      const std::vector<std::uint8_t> scene = columns(picture, 10, 250);
      if (n > 1) {
        double sum = 0;
        for (std::size_t i = 0; i < scene.size(); ++i) sum += std::abs(int(scene[i]) - int(before[i]));
        steps.push_back(sum / double(scene.size()));
      }
      before = scene;
      if (n % 6 == 0) {
        EXPECT_TRUE(picture == readPng(framePng(fiftyDir, n / 6 * 5), &w, &h)) << "frame " << n;
        ++pairs;
      }
    }
    EXPECT_EQ(pairs, 50);
    // Frame n shows tick startTick + n * 50 / 60: the first frame at or past
    // the place's tick shows the new pose, the step into it the change.
    const int first = (lead * 60 + 49) / 50;  // the first n with n * 50 / 60 >= lead
    const double into = steps[std::size_t(first - 2)];
    const double beforeIt = steps[std::size_t(first - 3)], afterIt = steps[std::size_t(first - 1)];
    std::vector<double> others(steps.begin(), steps.begin() + first - 12);
    std::sort(others.begin(), others.end());
    const double usual = others[others.size() / 2];
    if (place.tick == cut + 1) {
      EXPECT_GT(into, 4.0 * usual) << "the cut does not show";
      EXPECT_LT(std::max(beforeIt, afterIt), 0.5 * into) << "the cut is spread over two frames";
    } else {
      for (double step : {beforeIt, into, afterIt}) {
        EXPECT_GT(step, 0.7 * usual);
        EXPECT_LT(step, 1.5 * usual);
      }
    }
  }
}

TEST(CaptureProgram, WithoutADisplayItRendersTheSameFramesOnItsOwnXvfb) {
  TempDir dir;
  const CaptureRun shown = capture(dir, "", "--png -n 3 -o '" + dir.file("shown") + "'");
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const CaptureRun headless = capture(dir, "env -u DISPLAY", "--png -n 3 -o '" + dir.file("headless") + "'");
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display);
  EXPECT_EQ(shown.out.find(std::string("on display ") + display + ";"), shown.out.find("on display "))
      << shown.out;
  EXPECT_EQ(headless.out.find(std::string("on display ") + display + ";"), std::string::npos)
      << headless.out;
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(readFileBytes(framePng(dir.file("shown"), n)) ==
                readFileBytes(framePng(dir.file("headless"), n)))
        << "frame " << n;
  }
  EXPECT_EQ(hashLine(shown.out), hashLine(headless.out));
  EXPECT_NE(hashLine(shown.out), "");
}

std::string probe(const std::string& file, const std::string& stream, const std::string& entries) {
  FILE* pipe = popen(("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entries +
                      " -of default=noprint_wrappers=1 '" + file + "'")
                         .c_str(),
                     "r");
  if (!pipe) return "";
  std::string text;
  char buffer[256];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

double probedNumber(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key + "=");
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size() + 1);
}

// --size 1920x1080: 1920 × 1080 pictures, the demo's frame at three times
// (1536 × 768) in the middle, sharp, black around it; with --fill 1920 × 960
// of it, between 60 black rows above and below. The hashes are the frame's,
// as without --size, and an mp4 has the size asked for.
TEST(CaptureProgram, ASizeOfItsOwnHoldsTheFrameSharpOrFilledOnBlack) {
  TempDir dir;
  const CaptureRun plain = capture(dir, "", "--png -n 3 -o '" + dir.file("plain") + "'");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const CaptureRun sharp = capture(dir, "", "--png -n 3 --size 1920x1080 -o '" + dir.file("sharp") + "'");
  ASSERT_EQ(sharp.exitCode, 0) << sharp.err;
  const CaptureRun filled = capture(dir, "", "--png -n 3 --size 1920x1080 --fill -o '" + dir.file("filled") + "'");
  ASSERT_EQ(filled.exitCode, 0) << filled.err;
  EXPECT_NE(sharp.out.find("3 frames (0.06 s) of 1920x1080"), std::string::npos) << sharp.out;
  EXPECT_NE(hashLine(plain.out), "");
  EXPECT_EQ(hashLine(sharp.out), hashLine(plain.out));
  EXPECT_EQ(hashLine(filled.out), hashLine(plain.out));

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    int w = 0, h = 0;
    const std::vector<std::uint8_t> frame = readPng(framePng(dir.file("plain"), n), &w, &h);
    ASSERT_EQ(w, kWidth);
    const std::vector<std::uint8_t> big = readPng(framePng(dir.file("sharp"), n), &w, &h);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    long wrong = 0;
    for (int y = 0; y < 1080; ++y) {
      for (int x = 0; x < 1920; ++x) {
        const bool inside = x >= 192 && x < 192 + 1536 && y >= 156 && y < 156 + 768;
        for (int c = 0; c < 3; ++c) {
          const int expected =
              inside ? frame[(std::size_t((y - 156) / 3) * kWidth + std::size_t((x - 192) / 3)) * 3 + std::size_t(c)]
                     : 0;
          wrong += big[(std::size_t(y) * 1920 + std::size_t(x)) * 3 + std::size_t(c)] != expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "not the frame at three times, centred on black";

    const std::vector<std::uint8_t> fill = readPng(framePng(dir.file("filled"), n), &w, &h);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    const std::size_t row = 1920 * 3;
    EXPECT_TRUE(std::vector<std::uint8_t>(fill.begin(), fill.begin() + std::ptrdiff_t(60 * row)) ==
                std::vector<std::uint8_t>(60 * row, 0))
        << "the bar above";
    EXPECT_TRUE(std::vector<std::uint8_t>(fill.end() - std::ptrdiff_t(60 * row), fill.end()) ==
                std::vector<std::uint8_t>(60 * row, 0))
        << "the bar below";
    // The picture fills the width: its first and last columns are the
    // frame's, not black, in every row between the bars.
    long blackEdges = 0;
    for (int y = 60; y < 1020; ++y) {
      for (int x : {0, 1919}) {
        const std::uint8_t* at = &fill[std::size_t(y) * row + std::size_t(x) * 3];
        blackEdges += at[0] == 0 && at[1] == 0 && at[2] == 0;
      }
    }
    EXPECT_LT(blackEdges, 960) << "the picture does not reach the sides";
    // The top-left pixel of the picture is the frame's (its edge is
    // clamped, at 3.75 times).
    const std::uint8_t* corner = &fill[60 * row];
    EXPECT_TRUE(std::equal(corner, corner + 3, frame.begin())) << "the corner is not the frame's";
  }

  const std::string mp4 = dir.file("large.mp4");
  const CaptureRun video = capture(dir, "", "-n 3 --size 3840x2160 --fill -o '" + mp4 + "'");
  ASSERT_EQ(video.exitCode, 0) << video.err;
  EXPECT_EQ(hashLine(video.out), hashLine(plain.out)) << "not the frames' own streams";
  const std::string probed = probe(mp4, "v", "width,height,nb_frames");
  EXPECT_NE(probed.find("width=3840\nheight=2160"), std::string::npos) << probed;
}

TEST(CaptureProgram, Mp4sProbeAsH264AndAacAt50FpsAndTwoCapturesHashEqual) {
  TempDir dir;
  const int frames = 30;
  const std::string plain = dir.file("plain.mp4");
  const std::string large = dir.file("large.mp4");
  const CaptureRun a = capture(dir, "", "-n " + std::to_string(frames) + " -o '" + plain + "' --still 30");
  ASSERT_EQ(a.exitCode, 0) << a.err;
  const CaptureRun b = capture(dir, "", "-n " + std::to_string(frames) + " -s 2 -o '" + large + "'");
  ASSERT_EQ(b.exitCode, 0) << b.err;
  // The raw picture and sound streams, before scaling and encoding, agree.
  EXPECT_NE(hashLine(a.out), "");
  EXPECT_EQ(hashLine(a.out), hashLine(b.out));

  const double seconds = frames / 50.0;
  for (const std::string& file : {plain, large}) {
    SCOPED_TRACE(file);
    const std::string video = probe(file, "v", "codec_name,width,height,r_frame_rate,nb_frames,duration");
    EXPECT_NE(video.find("codec_name=h264"), std::string::npos) << video;
    EXPECT_NE(video.find("r_frame_rate=50/1"), std::string::npos) << video;
    EXPECT_EQ(probedNumber(video, "nb_frames"), frames) << video;
    EXPECT_NEAR(probedNumber(video, "duration"), seconds, 1e-6) << video;
    const std::string audio = probe(file, "a", "codec_name,sample_rate,channels,duration");
    EXPECT_NE(audio.find("codec_name=aac"), std::string::npos) << audio;
    EXPECT_EQ(probedNumber(audio, "sample_rate"), 44100) << audio;
    EXPECT_EQ(probedNumber(audio, "channels"), 2) << audio;
    // AAC works in blocks of 1024 samples; the track may round to one.
    EXPECT_NEAR(probedNumber(audio, "duration"), seconds, 1024.0 / 44100) << audio;
    EXPECT_FALSE(exists(file + ".part"));
  }
  const std::string plainVideo = probe(plain, "v", "width,height");
  EXPECT_NE(plainVideo.find("width=512\nheight=256"), std::string::npos) << plainVideo;
  const std::string largeVideo = probe(large, "v", "width,height");
  EXPECT_NE(largeVideo.find("width=1024\nheight=512"), std::string::npos) << largeVideo;

  // The mp4's last frame, decoded, is the still of frame 30 up to the
  // encoder's loss: the picture is upright, its colours in their places and
  // no frame was dropped or repeated before it.
  int w = 0;
  int h = 0;
  const std::vector<std::uint8_t> still = readPng(dir.file("plain-frame00030.png"), &w, &h);
  ASSERT_EQ(still.size(), std::size_t(kWidth) * kHeight * 3);
  // Raw RGB out of ffmpeg: a PNG from it would carry colour chunks that a
  // reader may act on.
  auto decodedFrame = [&](int index) {
    const std::string path = dir.file("decoded" + std::to_string(index) + ".rgb");
    const std::string command = "ffmpeg -v error -y -i '" + plain + "' -vf 'select=eq(n\\," +
                                std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" +
                                path + "'";
    return std::system(command.c_str()) == 0 ? readFileBytes(path) : std::vector<std::uint8_t>();
  };
  const std::vector<std::uint8_t> decoded = decodedFrame(29);
  ASSERT_EQ(decoded.size(), still.size());
  double difference = 0;
  for (std::size_t i = 0; i < still.size(); ++i) difference += std::abs(int(decoded[i]) - int(still[i]));
  EXPECT_LT(difference / double(still.size()), 6.0);
  const std::vector<std::uint8_t> earlier = decodedFrame(28);
  ASSERT_EQ(earlier.size(), still.size());
  double fromPrevious = 0;
  for (std::size_t i = 0; i < still.size(); ++i) fromPrevious += std::abs(int(earlier[i]) - int(still[i]));
  // Frame 29 is further from the still than the encoder's loss.
  EXPECT_GT(fromPrevious, difference * 1.1);
}

// A FIFO under the archive's name is no archive: refused at once, never
// waited on, and the capture ends saying what it is.
TEST(CaptureProgram, AFifoNamedAsTheArchiveIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("tamrik.qvo").c_str(), 0600), 0);
  const CaptureRun run = capture(dir, "", "-n 5 -o '" + dir.file("demo.mp4") + "'", dir.path());
  EXPECT_EQ(run.exitCode, 1);
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  EXPECT_NE(run.err.find("quorvindalex-capture: tamrik.qvo could not be opened (" + folder +
                         "/tamrik.qvo: it is a FIFO, not a regular file)\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(exists(dir.file("demo.mp4")));
}

TEST(CaptureProgram, WithoutFfmpegItSaysSoAndWritesNothing) {
  TempDir dir;
  const std::string mp4 = dir.file("demo.mp4");
  // A PATH with no ffmpeg on it.
  const CaptureRun run = capture(dir, "PATH='" + dir.path() + "'", "-n 5 -o '" + mp4 + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ffmpeg was not found on PATH"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Debian package ffmpeg"), std::string::npos) << run.err;
  EXPECT_FALSE(exists(mp4));
  EXPECT_FALSE(exists(mp4 + ".part"));
}

TEST(CaptureProgram, WhenFfmpegFailsTheOldFileStaysAndItsReasonIsShown) {
  TempDir dir;
  // ffmpeg cannot write where the temporary name is taken by a folder.
  const std::string mp4 = dir.file("demo.mp4");
  dir.write("demo.mp4", {'o', 'l', 'd'});
  ASSERT_EQ(mkdir((mp4 + ".part").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((mp4 + ".part/x").c_str(), 0777), 0);  // not empty: cannot be replaced
  const CaptureRun run = capture(dir, "", "-n 20 -o '" + mp4 + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ffmpeg failed (exit code"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("demo.mp4 was not written"), std::string::npos) << run.err;
  EXPECT_EQ(readText(mp4), "old");

  // A folder that does not exist: ffmpeg's own words come through.
  const CaptureRun missing = capture(dir, "", "-n 20 -o '" + dir.file("no/such/folder.mp4") + "'");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

TEST(CaptureProgram, WhenItsOwnFilesFailTheirReasonIsShownAndNoMp4IsLeft) {
  TempDir dir;
  // A still cannot be made where its temporary name is taken by a folder.
  // ffmpeg is then stopped by the capture, and how it ended is no reason.
  const std::string mp4 = dir.file("stills.mp4");
  ASSERT_EQ(mkdir(dir.file("stills-frame00003.png.part").c_str(), 0777), 0);
  const CaptureRun still = capture(dir, "", "-n 10 --still 3 -o '" + mp4 + "'");
  EXPECT_EQ(still.exitCode, 1);
  EXPECT_NE(still.err.find("cannot create " + dir.file("stills-frame00003.png.part")), std::string::npos)
      << still.err;
  EXPECT_EQ(still.err.find("ffmpeg failed"), std::string::npos) << still.err;
  EXPECT_NE(still.err.find("stills.mp4 was not written"), std::string::npos) << still.err;
  EXPECT_FALSE(exists(mp4));
  EXPECT_FALSE(exists(mp4 + ".part"));

  // The mp4's own name is a folder with something in it: the finished file
  // cannot be renamed into place, and goes.
  const std::string taken = dir.file("taken.mp4");
  ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
  dir.write("taken.mp4/x", {'x'});
  const CaptureRun rename = capture(dir, "", "-n 10 -o '" + taken + "'");
  EXPECT_EQ(rename.exitCode, 1);
  EXPECT_NE(rename.err.find("cannot rename " + taken + ".part to " + taken + ": "), std::string::npos)
      << rename.err;
  EXPECT_FALSE(exists(taken + ".part"));
  EXPECT_EQ(readText(taken + "/x"), "x");
}

// At 10 frames a second or fewer the encoder holds back more than a second
// of pictures, and ffmpeg reads no more sound until it has the last of them:
// the capture must end the picture's input before it waits for the sound.
// A capture that hangs is killed after two minutes and fails here. At some
// rates (119, 239) ffmpeg, left to guess the output's rate, rounds it to a
// common one and repeats or drops pictures to fill it: the rate is given.
struct RateCase {
  const char* name;
  int fps;
};

class Mp4AtARate : public testing::TestWithParam<RateCase> {};

TEST_P(Mp4AtARate, EndsWithThreeSecondsOfPicturesAndSound) {
  const int fps = GetParam().fps;
  const int frames = 3 * fps;
  TempDir dir;
  const std::string mp4 = dir.file("low.mp4");
  const CaptureRun run = capture(dir, "timeout -s KILL 120",
                                 "--fps " + std::to_string(fps) + " -n " + std::to_string(frames) + " -o '" +
                                     mp4 + "'");
  ASSERT_NE(run.exitCode, 128 + SIGKILL) << "the capture hung:\n" << run.err;
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string video = probe(mp4, "v", "r_frame_rate,nb_frames,duration");
  EXPECT_NE(video.find("r_frame_rate=" + std::to_string(fps) + "/1"), std::string::npos) << video;
  EXPECT_EQ(probedNumber(video, "nb_frames"), frames) << video;
  EXPECT_NEAR(probedNumber(video, "duration"), 3.0, 1e-6) << video;
  const std::string audio = probe(mp4, "a", "duration");
  EXPECT_NEAR(probedNumber(audio, "duration"), 3.0, 1024.0 / 44100) << audio;
  EXPECT_FALSE(exists(mp4 + ".part"));
}

INSTANTIATE_TEST_SUITE_P(Rates, Mp4AtARate,
                         testing::Values(RateCase{"one_per_second", 1}, RateCase{"five_per_second", 5},
                                         RateCase{"ten_per_second", 10}, RateCase{"119_per_second", 119},
                                         RateCase{"239_per_second", 239}),
                         [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

// A process's command line, or "" when it has gone: a process can end between
// the listing of /proc and the read, and the read then fails with ESRCH.
std::string commandLineOf(const std::string& procEntry) {
  std::string text;
  const int fd = open((procEntry + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  close(fd);
  return got < 0 ? std::string() : text;
}

// Whether any process's command line names `path` (ffmpeg's names its output).
bool aProcessNames(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string cmdline = commandLineOf(entry.path().string());
    if (cmdline.find(path) != std::string::npos && cmdline.find("ffmpeg") != std::string::npos) return true;
  }
  return false;
}

struct InterruptCase {
  const char* name;
  int signal;
  int fps;  // at 5 the sound's thread runs far ahead and waits on a full pipe
};

class InterruptedCapture : public testing::TestWithParam<InterruptCase> {};

// A stop signal ends the capture soon, however its threads stand: ffmpeg is
// stopped, nothing is left under the mp4's names, a line says why, and the
// exit code is the shell's for the signal.
TEST_P(InterruptedCapture, EndsSoonLeavingNoFileAndExitsWithTheSignalsCode) {
  const InterruptCase& c = GetParam();
  TempDir dir;
  const std::string mp4 = dir.file("long.mp4");
  const std::string err = dir.file("long.err");
  const std::string command = std::string("cd '" QV_BINARY_DIR "' && exec '") + kProgram + "' --fps " +
                              std::to_string(c.fps) + " -n 100000 -o '" + mp4 + "' > /dev/null 2> '" + err +
                              "'";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  // Wait for the encoder's temporary file: the capture is under way.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!exists(mp4 + ".part") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const bool started = exists(mp4 + ".part");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, c.signal);
  // Generous for a loaded machine; a capture that ignores the signal runs on.
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(started) << readText(err);
  ASSERT_EQ(ended, pid) << "the capture did not stop:\n" << readText(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << readText(err);
  EXPECT_NE(readText(err).find("quorvindalex-capture: interrupted\n"), std::string::npos) << readText(err);
  EXPECT_NE(readText(err).find("long.mp4 was not written"), std::string::npos) << readText(err);
  EXPECT_FALSE(exists(mp4));
  EXPECT_FALSE(exists(mp4 + ".part"));
  EXPECT_FALSE(aProcessNames(mp4 + ".part")) << "ffmpeg runs on";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCapture,
                         testing::Values(InterruptCase{"sigint", SIGINT, 50},
                                         InterruptCase{"sigterm_at_five_per_second", SIGTERM, 5}),
                         [](const testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

// tamrik.qvo as built, in `dir`, with its music left out or, when `music` is
// given, replaced by those bytes. Empty when it cannot be made.
std::string archiveWithMusic(const TempDir& dir, const std::vector<std::uint8_t>* music) {
  Archive built;
  if (!built.open(QV_BINARY_DIR "/tamrik.qvo")) return "";
  ArchiveWriter writer;
  std::string error;
  for (const Archive::EntryInfo& entry : built.listEntries()) {
    if (entry.name == kMusicEntry) continue;
    std::uint8_t* data = built.extract(entry.name.c_str());
    if (!data) return "";
    const std::vector<std::uint8_t> content(data, data + entry.uncompressedSize);
    std::free(data);
    if (!writer.add(entry.name, content, &error)) return "";
  }
  if (music && !writer.add(kMusicEntry, *music, &error)) return "";
  const std::string path = dir.file("tamrik.qvo");
  return writer.write(path, &error) ? path : "";
}

// FNV-1a (64-bit) of `count` zero bytes, as the hash line prints it.
std::string zeroHash(std::size_t count) {
  std::uint64_t value = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < count; ++i) value *= 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

struct SilentCase {
  const char* name;
  bool brokenMusic;  // "jingle.mo3" is there but is no module; else it is missing
  const char* says;  // the line's account of the music
};

class CaptureWithoutMusic : public testing::TestWithParam<SilentCase> {};

// The demo plays such an archive silently; the capture shows its frames with
// silence of the same length, and one line says there is no music.
TEST_P(CaptureWithoutMusic, GivesTheDemosFramesAndSilenceOfTheRightLength) {
  const SilentCase& c = GetParam();
  TempDir dir;
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c'};
  ASSERT_NE(archiveWithMusic(dir, c.brokenMusic ? &junk : nullptr), "");
  const int frames = 12;
  const CaptureRun png = capture(dir, "", "--png -n 12 -o frames", dir.path());
  ASSERT_EQ(png.exitCode, 0) << png.err;
  const CaptureRun mp4 = capture(dir, "", "-n 12 -o silent.mp4", dir.path());
  ASSERT_EQ(mp4.exitCode, 0) << mp4.err;
  for (const CaptureRun* run : {&png, &mp4}) {
    const std::string line = std::string("quorvindalex-capture: no music: ") + c.says;
    const std::size_t at = run->err.find(line);
    EXPECT_NE(at, std::string::npos) << run->err;
    EXPECT_EQ(run->err.find("no music", at + line.size()), std::string::npos) << "said twice:\n" << run->err;
  }

  // The frames are the demo's own with this archive.
  const std::vector<std::vector<std::uint8_t>> direct = directFrames(dir.path(), frames);
  ASSERT_EQ(int(direct.size()), frames) << "the direct render could not set the demo up";
  for (int n = 1; n <= frames; ++n) {
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> captured = readPng(framePng(dir.file("frames"), n), &w, &h);
    ASSERT_TRUE(captured == flipRows(direct[std::size_t(n - 1)])) << "frame " << n << " differs";
  }

  // 882 sample pairs of silence per frame.
  const std::size_t soundBytes = std::size_t(frames) * 882 * 4;
  const std::vector<std::uint8_t> wav = readFileBytes(dir.file("frames/audio.wav"));
  ASSERT_EQ(wav.size(), 44 + soundBytes);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  std::size_t loud = 0;
  for (std::size_t i = 44; i < wav.size(); ++i) loud += wav[i] != 0;
  EXPECT_EQ(loud, 0u);

  // The mp4's raw streams are the same pictures and the same silence, and
  // its sound track lasts as long as its pictures.
  EXPECT_NE(hashLine(png.out).find("audio " + zeroHash(soundBytes)), std::string::npos) << png.out;
  EXPECT_EQ(hashLine(mp4.out), hashLine(png.out));
  const std::string audio = probe(dir.file("silent.mp4"), "a", "codec_name,duration");
  EXPECT_NE(audio.find("codec_name=aac"), std::string::npos) << audio;
  EXPECT_NEAR(probedNumber(audio, "duration"), frames / 50.0, 1024.0 / 44100) << audio;
}

const SilentCase kSilentCases[] = {
    {"missing", false, "tamrik.qvo holds no \"jingle.mo3\""},
    {"not_a_module", true, "\"jingle.mo3\" in tamrik.qvo does not load"},
};

INSTANTIATE_TEST_SUITE_P(Music, CaptureWithoutMusic, testing::ValuesIn(kSilentCases),
                         [](const testing::TestParamInfo<SilentCase>& info) { return info.param.name; });

}  // namespace
