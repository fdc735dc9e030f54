// The demo's song as the demo will play it: loaded by libopenmpt from memory
// and rendered at 44100 Hz, looping.
#include "jingle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "content_entries.h"
#include "loop_measures.h"
#include "mo3_writer.h"
#include "openmpt_support.h"
#include "render.h"
#include "temp_dir.h"
#include "xm_writer.h"

namespace {

constexpr int kRate = 44100;

class JingleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    song = new music::Module;
    ASSERT_TRUE(music::composeJingle(song, &error)) << error;
    // One pass of the song, which the picture's loop follows.
    loopSeconds = music::plainDurationSeconds(*song);
    loopFrames = std::size_t(std::llround(loopSeconds * kRate));
    mo3 = new Bytes;
    ASSERT_TRUE(music::writeMo3(*song, mo3, &error)) << error;
    twoLoops = new music::Rendered;
    ASSERT_TRUE(music::renderModule(*mo3, kRate, 2, twoLoops, &error)) << error;
    ASSERT_GE(twoLoops->frameCount(), 2 * loopFrames);
  }
  static void TearDownTestSuite() {
    delete song;
    delete mo3;
    delete twoLoops;
  }

  // Sample of channel ch (0 left, 1 right) at frame i of the two-loop render.
  static int at(std::size_t i, int ch) { return twoLoops->frames[2 * i + std::size_t(ch)]; }

  static double rmsOf(std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(at(i, 0)) * at(i, 0) + double(at(i, 1)) * at(i, 1);
    return std::sqrt(sum / double(2 * (to - from)));
  }

  static music::Module* song;
  static Bytes* mo3;
  static music::Rendered* twoLoops;
  static double loopSeconds;
  static std::size_t loopFrames;
};

music::Module* JingleTest::song = nullptr;
Bytes* JingleTest::mo3 = nullptr;
music::Rendered* JingleTest::twoLoops = nullptr;
double JingleTest::loopSeconds = 0;
std::size_t JingleTest::loopFrames = 0;

double dbfs(double level) { return 20.0 * std::log10(std::max(level, 1e-9) / 32768.0); }

TEST_F(JingleTest, LoadsFromMemoryWithTheModelsCountsAndTheSceneLoopsLength) {
  std::string error;
  LoadedModule mod = loadModule(*mo3, &error);
  ASSERT_TRUE(mod) << error;
  EXPECT_EQ(metadata(mod.get(), "type"), "mo3");
  EXPECT_EQ(metadata(mod.get(), "title"), song->title);
  EXPECT_EQ(metadata(mod.get(), "warnings"), "");
  EXPECT_EQ(openmpt_module_get_num_channels(mod.get()), song->channels);
  EXPECT_EQ(openmpt_module_get_num_orders(mod.get()), int(song->orders.size()));
  EXPECT_EQ(openmpt_module_get_num_patterns(mod.get()), int(song->patterns.size()));
  EXPECT_EQ(openmpt_module_get_num_instruments(mod.get()), int(song->instruments.size()));
  EXPECT_EQ(openmpt_module_get_num_samples(mod.get()), int(song->instruments.size()));
  EXPECT_GE(song->channels, 8);
  EXPECT_NEAR(openmpt_module_get_duration_seconds(mod.get()), loopSeconds, 1e-3);
  // The scene's loop, 882 samples a tick of the clock.
  const std::int32_t sceneFrames = builtLoopFrames();
  ASSERT_GT(sceneFrames, 0) << "no scene in the built archive";
  EXPECT_EQ(loopFrames, std::size_t(sceneFrames) * 882);
  EXPECT_NEAR(loopSeconds, sceneFrames * 0.02, 1e-9);
}

TEST_F(JingleTest, Mo3AndXmOfTheSongRenderIdenticalPcm) {
  Bytes xm;
  std::string error;
  ASSERT_TRUE(music::writeXm(*song, &xm, &error)) << error;
  music::Rendered a, b;
  ASSERT_TRUE(music::renderModule(*mo3, kRate, 1, &a, &error)) << error;
  ASSERT_TRUE(music::renderModule(xm, kRate, 1, &b, &error)) << error;
  ASSERT_EQ(a.frames.size(), b.frames.size());
  EXPECT_TRUE(a.frames == b.frames);
}

// Every beat (0.48 s) of the loop carries sound, and nothing clips.
TEST_F(JingleTest, IsNeverSilentAndNeverClips) {
  const std::size_t beat = std::size_t(0.48 * kRate);
  double quietest = 1e9;
  for (std::size_t b = 0; (b + 1) * beat <= loopFrames; ++b) quietest = std::min(quietest, rmsOf(b * beat, (b + 1) * beat));
  EXPECT_GT(dbfs(quietest), -40.0);
  EXPECT_GT(dbfs(rmsOf(0, loopFrames)), -26.0);
  int peak = 0;
  for (std::size_t i = 0; i < 2 * loopFrames; ++i) peak = std::max({peak, std::abs(at(i, 0)), std::abs(at(i, 1))});
  EXPECT_LT(dbfs(peak), -1.0);
}

// Across the loop point there is neither a gap nor a step: the last and the
// first milliseconds carry sound, and the sample-to-sample jump from the last
// frame of one loop to the first of the next is no larger than the jumps in
// the millisecond on either side.
TEST_F(JingleTest, LoopJoinsWithoutAClick) {
  const std::size_t ms = kRate / 1000;
  const std::size_t seam = loopFrames;
  EXPECT_GT(dbfs(rmsOf(seam - 10 * ms, seam)), -40.0);
  EXPECT_GT(dbfs(rmsOf(seam, seam + 10 * ms)), -40.0);
  for (int ch = 0; ch < 2; ++ch) {
    int around = 0;
    for (std::size_t i = seam - ms; i <= seam + ms; ++i) {
      if (i != seam) around = std::max(around, std::abs(at(i, ch) - at(i - 1, ch)));
    }
    EXPECT_LE(std::abs(at(seam, ch) - at(seam - 1, ch)), around) << "channel " << ch;
  }
}

// Once the tails of the first pass have died away, the second pass plays the
// same song (up to the mixer's rounding).
TEST_F(JingleTest, SecondLoopRepeatsTheFirst) {
  int largest = 0;
  for (std::size_t i = 3 * kRate; i < loopFrames; ++i) {
    for (int ch = 0; ch < 2; ++ch) largest = std::max(largest, std::abs(at(i, ch) - at(loopFrames + i, ch)));
  }
  EXPECT_LE(largest, 2);
}

// The mix as a listener hears it, on the second pass (the tails of the end
// ringing into the start): wide, with the bass below 150 Hz in the middle
// only; never falling into a hole (no two seconds more than 10 dB under the
// loop's level); and the climax the loudest section, clearly so.
TEST_F(JingleTest, MixIsWideOverAMonoBassWithoutHolesAndPeaksAtTheClimax) {
  const std::vector<std::int16_t> pass(twoLoops->frames.begin() + std::ptrdiff_t(2 * loopFrames),
                                       twoLoops->frames.begin() + std::ptrdiff_t(4 * loopFrames));
  EXPECT_LE(loopfig::stereoCorrelation(pass, kRate, 0), 0.85);
  EXPECT_GE(loopfig::stereoCorrelation(pass, kRate, 150.0), 0.95);
  EXPECT_GE(loopfig::quietestWindow(pass, 2 * kRate, kRate / 20).relativeDb, -10.0);
  const std::size_t section = loopFrames / music::kJingleSections;
  const double climax = loopfig::rmsDbfs(pass, music::kClimax * section, section);
  for (int s = 0; s < music::kJingleSections; ++s) {
    if (s == music::kClimax) continue;
    EXPECT_GT(climax, loopfig::rmsDbfs(pass, std::size_t(s) * section, section) + 1.0) << music::jingleSectionName(s);
  }
}

// The build packs exactly what a fresh composition writes.
TEST_F(JingleTest, BuildOutputIsTheComposedSong) {
  EXPECT_EQ(readFileBytes(std::string(QV_BINARY_DIR) + "/content/jingle.mo3"), *mo3);
  const Bytes wav = readFileBytes(std::string(QV_BINARY_DIR) + "/content/jingle.wav");
  EXPECT_EQ(wav.size(), 44 + 4 * loopFrames);
}

}  // namespace
