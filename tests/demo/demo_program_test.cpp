// The real program with the real archive under Xvfb, its sound on SDL's disk
// audio driver: the picture appears and moves, the music is heard and
// changes, and Escape or a close request ends it with 0. Installed, it plays
// from any folder. Without its archive, or with one cut short or damaged, a
// message box and lines on the error stream say so, it plays on with what
// there is, and it ends with 3; the music alone missing is a line, no box.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "bytes.h"
#include "demo/demo.h"
#include "demo/demo_archive.h"
#include "demo/demo_entries.h"
#include "installed_prefix.h"
#include "program_runner.h"
#include "qvo_runner.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
struct Placement {
  int x = 0, y = 0;
};

class DemoProgramTest : public testing::Test {
 public:
  void SetUp() override {
    display = holdMotifHintsAtom();
    ASSERT_NE(display, nullptr) << "needs an X display: run under xvfb-run -a";
  }
  void TearDown() override { closeXDisplay(display); }

  void copyArchive() {
    std::filesystem::copy_file(QV_BINARY_DIR "/tamrik.qvo", folder.file("tamrik.qvo"));
  }

  std::string waitForDemoWindow(Program& program) {
    return program.waitForWindow([&] { return visibleWindowOf(program.pid(), "Quorvindalex"); });
  }

  Placement placementOf(const std::string& window) {
    std::string info = runCommand("xwininfo -id " + window);
    return {xwininfoValue(info, "Absolute upper-left X"), xwininfoValue(info, "Absolute upper-left Y")};
  }

  Bytes grab(const Placement& at) { return grabScreen(display, at.x, at.y, 512, 256); }

  // Escape, held until the program has seen it on a pass with an empty queue.
  int pressEscape(Program& program, const std::string& window) {
    runCommand("xdotool windowfocus --sync " + window);
    runCommand("xdotool keydown Escape");
    int code = program.waitForExit();
    runCommand("xdotool keyup Escape");
    return code;
  }

  // The program's window appears, the program keeps running for a second,
  // and Escape ends it with 0.
  void runASecondAndLeave(Program& program, int exitCode = 0) {
    std::string window = waitForDemoWindow(program);
    ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(program.running()) << program.log();
    EXPECT_EQ(pressEscape(program, window), exitCode) << program.log();
  }

  TempDir folder;
  void* display = nullptr;
};

bool uniform(const Bytes& rgb) {
  for (std::size_t i = 3; i < rgb.size(); ++i)
    if (rgb[i] != rgb[i % 3]) return false;
  return true;
}

double shareOfChangedPixels(const Bytes& a, const Bytes& b) {
  std::size_t changed = 0, pixels = a.size() / 3;
  for (std::size_t p = 0; p < pixels; ++p)
    if (std::abs(int(a[3 * p]) - b[3 * p]) + std::abs(int(a[3 * p + 1]) - b[3 * p + 1]) +
            std::abs(int(a[3 * p + 2]) - b[3 * p + 2]) > 24)
      ++changed;
  return pixels ? double(changed) / double(pixels) : 0.0;
}

// Loudness of 100 ms blocks of the disk driver's output (32-bit float stereo
// at 44100 Hz).
std::vector<double> blockLoudness(const std::string& path) {
  Bytes raw = readFileBytes(path);
  std::vector<double> blocks;
  const std::size_t frame = 2 * sizeof(float), block = 4410;
  std::size_t frames = raw.size() / frame;
  for (std::size_t start = 0; start + block <= frames; start += block) {
    double sum = 0;
    for (std::size_t i = 0; i < 2 * block; ++i) {
      float v;
      std::memcpy(&v, &raw[start * frame + i * sizeof(float)], sizeof v);
      sum += double(v) * v;
    }
    blocks.push_back(std::sqrt(sum / double(2 * block)));
  }
  return blocks;
}

// Runs `path` in the test's folder and checks what a user sees and hears:
// the first frames are a picture, not an empty window; over a few seconds the
// scene moves and the strip scrolls; the music plays and changes; Escape
// ends it with 0; and every entry it asked for was found. *log gets its
// console lines.
void playAndLeave(DemoProgramTest& test, const std::string& path, const std::string& audio,
                  std::string* log) {
  Program program(path, test.folder.path(),
                  {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.c_str()}});
  std::string window = test.waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  Placement at = test.placementOf(window);

  Bytes first;
  std::string found = program.waitForWindow([&]() -> std::string {
    first = test.grab(at);
    return !first.empty() && !uniform(first) ? "drawn" : "";
  });
  ASSERT_EQ(found, "drawn") << program.log();

  double changed = 0;
  auto deadline = Clock::now() + kProgramPatience;
  while (changed < 0.05 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    changed = shareOfChangedPixels(first, test.grab(at));
  }
  EXPECT_GE(changed, 0.05) << "the picture did not change";

  // Let the music play a little longer, then leave.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(test.pressEscape(program, window), 0) << program.log();

  std::vector<double> loudness = blockLoudness(audio);
  ASSERT_GE(loudness.size(), 20u) << "less than two seconds of sound were written";
  double loudest = 0, quietest = 1e9;
  for (std::size_t i = 5; i < loudness.size(); ++i) {
    loudest = std::max(loudest, loudness[i]);
    quietest = std::min(quietest, loudness[i]);
  }
  EXPECT_GT(loudest, 0.02) << "the recorded sound is silent";
  EXPECT_GT(loudest - quietest, 0.005) << "the recorded sound does not change";

  *log = program.log();
  EXPECT_NE(log->find("Ladowanie pliku jingle.mo3 do pamieci zakonczone sukcesem."), std::string::npos);
  EXPECT_EQ(log->find("nie zostal odnaleziony"), std::string::npos) << *log;
}

TEST_F(DemoProgramTest, PlaysAMovingPictureAndMusicAndEscapeEndsItWithZero) {
  copyArchive();
  std::string log;
  playAndLeave(*this, QUORVINDALEX_PATH, folder.file("audio.raw"), &log);
}

// The module the build made, rendered by libopenmpt as the program plays it
// (float stereo at 44100 Hz, looped, 1024 frames at a time): the `count`
// frames from `from` on.
std::vector<float> renderedMusic(std::uint64_t from, std::size_t count) {
  const Bytes module = readFileBytes(QV_BINARY_DIR "/content/jingle.mo3");
  openmpt_module* music = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!music) return {};
  openmpt_module_set_repeat_count(music, -1);
  std::vector<float> block(2 * 1024);
  for (std::uint64_t done = 0; done < from;) {
    const std::size_t step = std::size_t(std::min<std::uint64_t>(1024, from - done));
    openmpt_module_read_interleaved_float_stereo(music, 44100, step, block.data());
    done += step;
  }
  std::vector<float> out;
  while (out.size() < 2 * count) {
    const std::size_t got = openmpt_module_read_interleaved_float_stereo(music, 44100, 1024, block.data());
    if (got == 0) break;
    out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(2 * got));
  }
  openmpt_module_destroy(music);
  out.resize(std::min(out.size(), 2 * count));
  return out;
}

// --start 20: the music the device gets, once it plays, is the module from
// 20 s on, with what still sounds there (the whole way rendered, not
// seeked), not its beginning.
TEST_F(DemoProgramTest, AStartPlaysTheMusicFromThere) {
  copyArchive();
  const std::string audio = folder.file("audio.raw");
  Program program(QUORVINDALEX_PATH, {"--start", "20"}, folder.path(),
                  {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.c_str()}});
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  const auto deadline = Clock::now() + kProgramPatience;
  while (readFileBytes(audio).size() < 3 * 44100 * 8 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(pressEscape(program, window), 0) << program.log();

  // The device takes silence until the music plays, then the music.
  const Bytes raw = readFileBytes(audio);
  std::vector<float> heard(raw.size() / sizeof(float));
  std::memcpy(heard.data(), raw.data(), heard.size() * sizeof(float));
  std::size_t first = 0;
  while (first < heard.size() && heard[first] == 0.0f) ++first;
  first -= first % 2;
  constexpr std::size_t kCompared = 44100;  // a second
  ASSERT_GE(heard.size(), first + 2 * kCompared) << "less than a second of music was written";
  const std::vector<float> expected = renderedMusic(20 * 44100, kCompared);
  ASSERT_EQ(expected.size(), 2 * kCompared);
  // The silence before it is whole blocks of the device's.
  EXPECT_EQ(first % (2 * 1024), 0u) << "the music does not begin at a block of its own";
  float worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    worst = std::max(worst, std::fabs(heard[first + i] - expected[i]));
  }
  EXPECT_LT(worst, 1e-4f) << "not the music from 20 s on";
  const std::vector<float> beginning = renderedMusic(0, kCompared);
  float fromTheBeginning = 0;
  for (std::size_t i = 0; i < beginning.size(); ++i) {
    fromTheBeginning = std::max(fromTheBeginning, std::fabs(heard[first + i] - beginning[i]));
  }
  EXPECT_GT(fromTheBeginning, 0.01f) << "the music from its beginning";
}

// Installed (installed_prefix.h) and started in an empty folder, it opens
// the archive installed with it, names only that one, and plays.
TEST_F(DemoProgramTest, InstalledItPlaysFromAnEmptyFolder) {
  std::string error;
  const std::string prefix = installedPrefix(&error);
  ASSERT_FALSE(prefix.empty()) << error;
  TempDir sound;
  std::string log;
  playAndLeave(*this, prefix + "/" QV_INSTALL_BINDIR "/quorvindalex", sound.file("audio.raw"), &log);
  if (HasFatalFailure()) return;
  EXPECT_EQ(log.find("Inicjalizacja pliku " + prefix + "/" QV_INSTALL_DATADIR "/tamrik.qvo"
                     " zakonczona pomyslnie.\n"),
            0u)
      << log;
  EXPECT_EQ(log.find("Uwaga"), std::string::npos) << log;
}

TEST_F(DemoProgramTest, ACloseRequestEndsItWithZero) {
  copyArchive();
  Program program(QUORVINDALEX_PATH, folder.path(), {});
  std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  ASSERT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + window).c_str()), 0);
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(DemoProgramTest, FullScreenCoversTheScreenWithThePictureBetweenBlackBars) {
  copyArchive();
  Program program(QUORVINDALEX_PATH, {"--fullscreen"}, folder.path(), {});
  std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  const std::string info = runCommand("xwininfo -id " + window);
  const std::string root = runCommand("xwininfo -root");
  const int width = xwininfoValue(root, "Width");
  const int height = xwininfoValue(root, "Height");
  EXPECT_EQ(xwininfoValue(info, "Absolute upper-left X"), 0) << info;
  EXPECT_EQ(xwininfoValue(info, "Absolute upper-left Y"), 0) << info;
  EXPECT_EQ(xwininfoValue(info, "Width"), width) << info;
  EXPECT_EQ(xwininfoValue(info, "Height"), height) << info;

  // The picture keeps its 2:1 shape across the screen's width (the test
  // screen is taller than that); the rows above and below it are black.
  ASSERT_LE(width / 2, height);
  const int bar = (height - width / 2) / 2;
  Bytes above, middle, below;
  std::string found = program.waitForWindow([&]() -> std::string {
    middle = grabScreen(display, 0, bar, width, width / 2);
    return !middle.empty() && !uniform(middle) ? "drawn" : "";
  });
  ASSERT_EQ(found, "drawn") << program.log();
  above = grabScreen(display, 0, 0, width, bar);
  below = grabScreen(display, 0, bar + width / 2, width, height - bar - width / 2);
  ASSERT_FALSE(above.empty());
  ASSERT_FALSE(below.empty());
  EXPECT_TRUE(uniform(above) && above[0] == 0 && above[1] == 0 && above[2] == 0) << "bar above";
  EXPECT_TRUE(uniform(below) && below[0] == 0 && below[1] == 0 && below[2] == 0) << "bar below";
  // The picture's own top and bottom rows are not part of the bars.
  EXPECT_FALSE(uniform(grabScreen(display, 0, bar, width, 4)));
  EXPECT_FALSE(uniform(grabScreen(display, 0, bar + width / 2 - 4, width, 4)));

  EXPECT_EQ(pressEscape(program, window), 0) << program.log();
}

TEST_F(DemoProgramTest, ScaleTwoShowsABorderlessCentredWindowTwiceTheSize) {
  copyArchive();
  Program program(QUORVINDALEX_PATH, {"--scale", "2"}, folder.path(), {});
  std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  const std::string info = runCommand("xwininfo -id " + window);
  const std::string root = runCommand("xwininfo -root");
  EXPECT_EQ(xwininfoValue(info, "Width"), 1024) << info;
  EXPECT_EQ(xwininfoValue(info, "Height"), 512) << info;
  EXPECT_EQ(xwininfoValue(info, "Absolute upper-left X"), xwininfoValue(root, "Width") / 2 - 512);
  EXPECT_EQ(xwininfoValue(info, "Absolute upper-left Y"), xwininfoValue(root, "Height") / 2 - 256);
  EXPECT_EQ(runCommand("xprop -id " + window + " _MOTIF_WM_HINTS"),
            "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n");
  const Placement at = placementOf(window);
  Bytes picture;
  std::string found = program.waitForWindow([&]() -> std::string {
    picture = grabScreen(display, at.x, at.y, 1024, 512);
    return !picture.empty() && !uniform(picture) ? "drawn" : "";
  });
  EXPECT_EQ(found, "drawn") << program.log();
  ASSERT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + window).c_str()), 0);
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// The window's place and size as X has it.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};
Geometry geometryOf(const std::string& window) {
  const std::string info = runCommand("xwininfo -id " + window);
  return {xwininfoValue(info, "Absolute upper-left X"), xwininfoValue(info, "Absolute upper-left Y"),
          xwininfoValue(info, "Width"), xwininfoValue(info, "Height")};
}
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << " at " << g.x << "," << g.y;
}

// Alt+Enter makes the playing window cover the screen, F11 puts it back at
// its size and place; the picture moves throughout (the music and clock go
// on, nothing is reloaded), and Escape from full screen ends it with 0.
TEST_F(DemoProgramTest, AltEnterAndF11SwitchBetweenTheWindowAndFullScreen) {
  copyArchive();
  Program program(QUORVINDALEX_PATH, folder.path(), {});
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  const std::string root = runCommand("xwininfo -root");
  const Geometry screen{0, 0, xwininfoValue(root, "Width"), xwininfoValue(root, "Height")};
  const Geometry windowed{screen.width / 2 - 256, screen.height / 2 - 128, 512, 256};
  ASSERT_EQ(geometryOf(window), windowed);

  // Waits until the window has the geometry, then until its picture (the
  // middle 512 × 256 of it) changes.
  auto expectShownAt = [&](const Geometry& expected) {
    Geometry seen;
    const std::string placed = program.waitForWindow([&]() -> std::string {
      seen = geometryOf(window);
      return seen == expected ? "placed" : "";
    });
    ASSERT_EQ(placed, "placed") << "the window is " << seen << ", not " << expected << "\n" << program.log();
    const Placement middle{expected.x + expected.width / 2 - 256, expected.y + expected.height / 2 - 128};
    const Bytes first = grab(middle);
    double changed = 0;
    program.waitForWindow([&]() -> std::string {
      changed = shareOfChangedPixels(first, grab(middle));
      return changed >= 0.05 && !uniform(grab(middle)) ? "moving" : "";
    });
    EXPECT_GE(changed, 0.05) << "the picture did not change at " << expected;
  };
  expectShownAt(windowed);

  runCommand("xdotool windowfocus --sync " + window);
  runCommand("xdotool key alt+Return");
  expectShownAt(screen);
  runCommand("xdotool windowfocus --sync " + window);
  runCommand("xdotool key F11");
  expectShownAt(windowed);
  runCommand("xdotool windowfocus --sync " + window);
  runCommand("xdotool key F11");
  expectShownAt(screen);
  EXPECT_EQ(pressEscape(program, window), 0) << program.log();
  EXPECT_EQ(program.log().find("quorvindalex:"), std::string::npos) << program.log();
  // Loaded once: the switches made no new set-up.
  const std::string log = program.log();
  const std::string loaded = "Ladowanie pliku jingle.mo3 do pamieci zakonczone sukcesem.";
  EXPECT_EQ(log.find(loaded), log.rfind(loaded)) << log;
}

// With no sound device to open (an SDL audio driver that does not exist,
// ALSA pointed at a configuration that does not exist), the error stream
// holds one line: that no device opened, the system's reason, and that
// --mute plays without looking for one; none of the sound library's own
// lines show, and the demo plays on and ends with 0.
TEST_F(DemoProgramTest, WithoutAnAudioDeviceOneLineSaysWhyAndNamesMute) {
  copyArchive();
  const std::string missingConfig = folder.file("no-such-alsa.conf");
  const struct {
    std::vector<EnvChange> env;
    const char* why;
  } cases[] = {
      {{{"SDL_AUDIODRIVER", "nonexistent"}}, "Audio target 'nonexistent' not available"},
      {{{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", missingConfig.c_str()}},
       "ALSA: Couldn't open audio device: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Program program(QUORVINDALEX_PATH, {}, folder.path(), c.env, Streams::apart);
    runASecondAndLeave(program);
    if (HasFatalFailure()) return;
    EXPECT_EQ(program.errors(), std::string("quorvindalex: no audio device could be opened (") + c.why +
                                    "); the demo plays without music (--mute plays without looking "
                                    "for one)\n");
  }
}

// Lines the program writes once each, counted in its log.
std::size_t countOf(const std::string& log, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

// The sound server goes away while the demo plays and comes back (a
// PulseAudio of the test's own, with a null sink): the loss is said once, the
// picture plays on meanwhile, and once the server is back the music is heard
// again and a line says so. (The music once stayed away for good, unsaid.)
TEST_F(DemoProgramTest, WhenTheSoundServerRestartsTheMusicComesBackAndItIsSaid) {
  if (!SoundServer::installed()) {
    GTEST_SKIP() << "needs pulseaudio and parec (Debian: pulseaudio, pulseaudio-utils)";
  }
  copyArchive();
  TempDir serverFolder;
  SoundServer server(serverFolder.path());
  ASSERT_TRUE(server.start()) << server.log();
  const std::string address = server.address();
  Program program(QUORVINDALEX_PATH, folder.path(),
                  {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", address.c_str()}});
  std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  Placement at = placementOf(window);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_GT(loudest(server.record(1.0)), 1000) << "no music before the restart\n" << program.log();

  server.stop();
  const std::string lost = "quorvindalex: the audio device was lost (it is gone); the picture plays on, and "
                           "a device is looked for every 3 s\n";
  auto waitForLine = [&](const std::string& line) {
    return program.waitForWindow([&] { return program.log().find(line) != std::string::npos ? "said" : ""; });
  };
  EXPECT_EQ(waitForLine(lost), "said") << program.log();
  const Bytes before = grab(at);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_GT(shareOfChangedPixels(before, grab(at)), 0.02) << "the picture stood while the sound was gone";

  ASSERT_TRUE(server.start()) << server.log();
  const std::string back = "quorvindalex: an audio device opened again; the music goes on from where the "
                           "picture is\n";
  EXPECT_EQ(waitForLine(back), "said") << program.log();
  EXPECT_GT(loudest(server.record(1.5)), 1000) << "no music after the restart\n" << program.log();

  EXPECT_EQ(pressEscape(program, window), 0) << program.log();
  const std::string log = program.log();
  EXPECT_EQ(countOf(log, lost), 1u) << log;
  EXPECT_EQ(countOf(log, back), 1u) << log;
  EXPECT_EQ(log.find("ALSA"), std::string::npos) << log;
}

// The built archive with its scene replaced by a file that once made lib3ds
// insert a node under itself until the stack overflowed: the scene is
// refused with its line, the box and lines say so, and the rest of the demo
// plays and ends with 3.
TEST_F(DemoProgramTest, ASceneThatWouldCrashIsLeftOutAndTheRestPlays) {
  TempDir entries;
  ToolRun list = runQvo(QVO_PATH, "list '" QV_BINARY_DIR "/tamrik.qvo'");
  ASSERT_EQ(list.exitCode, 0) << list.output;
  std::string names;
  std::istringstream lines(list.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    std::string name = line.substr(0, line.find(' '));
    if (name.empty()) continue;
    names += " '" + name + "'";
    ToolRun got = runQvo(QVO_PATH, "extract '" QV_BINARY_DIR "/tamrik.qvo' '" + name + "' '" + name + "'",
                         entries.path());
    ASSERT_EQ(got.exitCode, 0) << got.output;
  }
  ASSERT_NE(names.find("'tamrik.3ds'"), std::string::npos) << list.output;
  std::filesystem::copy_file(QV_SOURCE_DIR "/fuzz/crashers/scene/node-insert-recursion.3ds",
                             entries.file("tamrik.3ds"), std::filesystem::copy_options::overwrite_existing);
  ToolRun packed = runQvo(QVO_PATH, "pack '" + folder.file("tamrik.qvo") + "'" + names, entries.path());
  ASSERT_EQ(packed.exitCode, 0) << packed.output;

  Program program(QUORVINDALEX_PATH, folder.path(), {});
  const std::string box = program.waitForWindow([] { return windowNamed("quorvindalex"); });
  ASSERT_TRUE(closeWindowById(SEND_CLOSE_PATH, box)) << "no message box:\n" << program.log();
  runASecondAndLeave(program, kExitContentUnreadable);
  if (HasFatalFailure()) return;
  const std::string log = program.log();
  EXPECT_NE(log.find("Ladowanie pliku tamrik.3ds do pamieci zakonczone sukcesem.\n"
                     "Scena tamrik.3ds odrzucona: plik 3DS jest uszkodzony.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("quorvindalex:   tamrik.3ds: not a 3DS scene the demo can read\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Ladowanie pliku jingle.mo3 do pamieci zakonczone sukcesem."), std::string::npos)
      << log;
}

// ---------------------------------------------------------------------------
// Content that cannot be read.

using Entries = std::vector<std::pair<std::string, Bytes>>;

// The built archive's entries in the order the set-up reads them, the
// scene's pictures after the scene, then the rest.
Entries entriesInSetUpOrder() {
  Archive archive;
  Entries all;
  testing::internal::CaptureStdout();
  if (archive.open(QV_BINARY_DIR "/tamrik.qvo")) {
    for (const Archive::EntryInfo& info : archive.listEntries()) {
      std::uint8_t* bytes = archive.extract(info.name.c_str());
      if (bytes) all.emplace_back(info.name, Bytes(bytes, bytes + info.uncompressedSize));
      std::free(bytes);
    }
  }
  testing::internal::GetCapturedStdout();
  auto isLayerOrMusic = [](const std::string& name) {
    for (const char* entry : {kSceneCopyEntry, kGreetingsEntry, kFrameOverlayEntry, kMusicEntry})
      if (name == entry) return true;
    return false;
  };
  Entries ordered;
  for (const char* name : kDemoEntries) {
    if (isLayerOrMusic(name)) continue;
    for (const auto& entry : all)
      if (entry.first == name) ordered.push_back(entry);
  }
  for (const auto& entry : all) {
    bool named = false;
    for (const char* name : kDemoEntries) named = named || entry.first == name;
    if (!named) ordered.push_back(entry);
  }
  for (const char* name : {kSceneCopyEntry, kGreetingsEntry, kFrameOverlayEntry, kMusicEntry})
    for (const auto& entry : all)
      if (entry.first == name) ordered.push_back(entry);
  return ordered;
}

// The archive's bytes, and where the stored data of entry `name` lies in them.
Bytes archiveBytes(const Entries& entries, const std::string& name, std::size_t* dataStart,
                   std::size_t* dataSize) {
  TempDir scratch;
  ArchiveWriter writer;
  std::string error;
  for (const auto& entry : entries) writer.add(entry.first, entry.second, &error);
  writer.write(scratch.file("t.qvo"), &error);
  Archive archive;
  testing::internal::CaptureStdout();
  archive.open(scratch.file("t.qvo").c_str());
  std::size_t offset = 29;
  for (const Archive::EntryInfo& info : archive.listEntries()) {
    if (info.name == name) {
      *dataStart = offset + 136;
      *dataSize = info.compressedSize;
    }
    offset += 136 + info.compressedSize;
  }
  testing::internal::GetCapturedStdout();
  return readFileBytes(scratch.file("t.qvo"));
}

std::string canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

const char kIncomplete[] =
    " could not be read: the demo plays without them, so its picture is incomplete.\n";
const char kWholeCopy[] =
    "quorvindalex: the archive is damaged or not the one made for this version of the demo: put a "
    "whole copy of tamrik.qvo in its place.\n";
const char kCutBefore[] = "not found: the archive is cut short before its last entries";

// The lines for a name in the working directory that is no archive.
std::string notAnArchive(const std::string& folder, const std::string& problem) {
  return "quorvindalex: tamrik.qvo, which holds everything the demo shows and plays, could not be "
         "opened: the demo plays with nothing to show and no music.\n"
         "quorvindalex:   " + folder + "/tamrik.qvo (the working directory): " + problem + "\n"
         "quorvindalex: start the demo in a folder that holds tamrik.qvo.\n";
}

struct ContentCase {
  const char* name;
  // Puts what the case needs in the folder; returns the error stream's
  // lines, given the folder's full path.
  std::string (*prepare)(const std::string& folder);
  bool box;
  std::vector<const char*> polish;  // console lines the reader writes, as always
};

class UnreadableContent : public DemoProgramTest, public testing::WithParamInterface<ContentCase> {};

TEST_P(UnreadableContent, IsToldInABoxAndLinesAndEndsWithThree) {
  const ContentCase& c = GetParam();
  const std::string expected = c.prepare(canonical(folder.path()));
  Program program(QUORVINDALEX_PATH, {}, folder.path(), {}, Streams::apart);
  if (c.box) {
    const std::string box = program.waitForWindow([] { return windowNamed("quorvindalex"); });
    ASSERT_FALSE(box.empty()) << "no message box appeared:\n" << program.errors();
    EXPECT_EQ(program.errors(), expected) << "the lines come before the box";
    ASSERT_TRUE(closeWindowById(SEND_CLOSE_PATH, box));
  }
  // It plays on: the window is there, and with the box closed (or none
  // shown) the set-up ends and frames are drawn.
  const std::string window = waitForDemoWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.errors();
  const Placement at = placementOf(window);
  Bytes first;
  const std::string drawn = program.waitForWindow([&]() -> std::string {
    first = grab(at);
    return !first.empty() && !uniform(first) ? "drawn" : "";
  });
  if (!c.box) {
    EXPECT_EQ(drawn, "drawn") << "with the music alone missing the picture is whole";
  }
  EXPECT_EQ(windowNamed("quorvindalex"), "") << "no second box";
  EXPECT_EQ(pressEscape(program, window), kExitContentUnreadable) << program.errors();
  EXPECT_EQ(program.errors(), expected);
  const std::string console = program.log();
  for (const char* line : c.polish) EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, UnreadableContent,
    testing::Values(
        ContentCase{"NoArchiveAnywhere",
                    [](const std::string& folder) {
                      const std::string installed = installedArchivePath(canonical(QV_BINARY_DIR) + "/");
                      return "quorvindalex: tamrik.qvo, which holds everything the demo shows and plays, "
                             "could not be opened: the demo plays with nothing to show and no music.\n"
                             "quorvindalex:   " + folder + "/tamrik.qvo (the working directory): there is "
                             "no such file\n"
                             "quorvindalex:   " + installed + " (installed with the program): there is no "
                             "such file\n"
                             "quorvindalex: start the demo in a folder that holds tamrik.qvo, or put "
                             "tamrik.qvo where the installed one belongs (" + installed + ").\n";
                    },
                    true,
                    {"Uwaga, plik tamrik.qvo nie istnieje lub nie moze zostac otworzony!\n",
                     "Plik jingle.mo3 nie zostal odnaleziony w archiwum.\n"}},
        // No regular file under the archive's name: refused at once (a FIFO
        // once held the set-up, the window open and deaf to Escape, waiting
        // for a writer); it stands for the archive, so the installed one is
        // not looked for.
        ContentCase{"AFifoNamedAsTheArchive",
                    [](const std::string& folder) {
                      mkfifo((folder + "/tamrik.qvo").c_str(), 0600);
                      return notAnArchive(folder, "it is a FIFO, not a regular file");
                    },
                    true, {"Uwaga, plik tamrik.qvo nie istnieje lub nie moze zostac otworzony!\n"}},
        ContentCase{"AFolderNamedAsTheArchive",
                    [](const std::string& folder) {
                      std::filesystem::create_directory(folder + "/tamrik.qvo");
                      return notAnArchive(folder, "it is a folder, not a regular file");
                    },
                    true, {"Uwaga, plik tamrik.qvo nie istnieje lub nie moze zostac otworzony!\n"}},
        ContentCase{"CutShortInsideAnEntry",
                    [](const std::string& folder) {
                      std::size_t start = 0, size = 0;
                      Bytes bytes = archiveBytes(entriesInSetUpOrder(), kGreetingsEntry, &start, &size);
                      bytes.resize(start + size / 2);
                      writeFile(folder + "/tamrik.qvo", bytes);
                      return "quorvindalex: parts of " + folder + "/tamrik.qvo" + kIncomplete +
                             "quorvindalex:   greet.png: cut short: the archive ends inside it\n"
                             "quorvindalex:   ramka.png: " + kCutBefore + "\n"
                             "quorvindalex:   jingle.mo3: " + kCutBefore + " (no music)\n" + kWholeCopy;
                    },
                    true,
                    {"Plik greet.png w archiwum jest uszkodzony.\n",
                     "Plik ramka.png nie zostal odnaleziony w archiwum.\n"}},
        ContentCase{"ABitFlippedEntry",
                    [](const std::string& folder) {
                      std::size_t start = 0, size = 0;
                      Bytes bytes = archiveBytes(entriesInSetUpOrder(), kFrameOverlayEntry, &start, &size);
                      bytes[start + size / 2] ^= 0x10;
                      writeFile(folder + "/tamrik.qvo", bytes);
                      return "quorvindalex: parts of " + folder + "/tamrik.qvo" + kIncomplete +
                             "quorvindalex:   ramka.png: damaged in the archive\n" + kWholeCopy;
                    },
                    true, {"Plik ramka.png w archiwum jest uszkodzony.\n"}},
        ContentCase{"WithoutTheMusic",
                    [](const std::string& folder) {
                      Entries entries = entriesInSetUpOrder();
                      entries.pop_back();  // the music comes last
                      std::size_t start = 0, size = 0;
                      writeFile(folder + "/tamrik.qvo", archiveBytes(entries, "", &start, &size));
                      return "quorvindalex: jingle.mo3 in " + folder + "/tamrik.qvo could not be read (not "
                             "in the archive): the demo plays without music.\n";
                    },
                    false, {"Plik jingle.mo3 nie zostal odnaleziony w archiwum.\n"}}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

}  // namespace
