// The music's position the clock follows: the module player counts the
// module's frames it renders while a module plays, and the SDL output (on
// SDL's disk driver) hands that count out while its device plays.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_player.h"
#include "platform/music_output.h"
#include "temp_dir.h"

namespace {

std::vector<std::uint8_t> builtJingle() { return readFileBytes(QV_BINARY_DIR "/content/jingle.mo3"); }

struct Position {
  bool playing;
  std::uint64_t frames;
  bool operator==(const Position& o) const { return playing == o.playing && frames == o.frames; }
};

Position positionOf(const ModulePlayer& player) {
  return {player.position().playing.load(), player.position().frames.load()};
}

TEST(ModulePlayer, CountsTheModulesFramesItRendersWhilePlaying) {
  const std::vector<std::uint8_t> jingle = builtJingle();
  ASSERT_FALSE(jingle.empty()) << "no content/jingle.mo3 in " QV_BINARY_DIR;
  // Held to the end, as the outputs hold theirs: a player keeps its module
  // until the process ends.
  static ModulePlayer player;
  std::vector<float> floats(2 * 1024);
  std::vector<std::int16_t> shorts(2 * 1000);
  // Nothing loaded, or bytes libopenmpt refuses: silence, no position.
  player.render(44100, 512, floats.data());
  const std::uint8_t junk[16] = {'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c'};
  EXPECT_EQ(player.load(junk, sizeof junk, true), 0u);
  EXPECT_FALSE(player.play(0, true));
  player.render(44100, 512, floats.data());
  EXPECT_EQ(positionOf(player), (Position{false, 0}));
  // Loaded but not yet playing.
  const std::uint32_t handle = player.load(jingle.data(), jingle.size(), true);
  ASSERT_NE(handle, 0u);
  player.render(44100, 512, floats.data());
  EXPECT_EQ(positionOf(player), (Position{false, 0}));
  // Playing: every rendered frame counts, whatever the sample type.
  ASSERT_TRUE(player.play(handle, true));
  player.render(44100, 1024, floats.data());
  EXPECT_EQ(positionOf(player), (Position{true, 1024}));
  player.render(44100, 1000, shorts.data());
  EXPECT_EQ(positionOf(player), (Position{true, 2024}));
  // A new module stops the music until it plays; the count never goes back.
  const std::uint32_t next = player.load(jingle.data(), jingle.size(), true);
  player.render(44100, 1024, floats.data());
  EXPECT_EQ(positionOf(player), (Position{false, 2024}));
  ASSERT_TRUE(player.play(next, true));
  player.render(44100, 1024, floats.data());
  EXPECT_EQ(positionOf(player), (Position{true, 3048}));
  // Once the process is ending nothing more is rendered.
  player.stopForExit();
  EXPECT_FALSE(player.render(44100, 1024, floats.data()));
  EXPECT_EQ(positionOf(player), (Position{false, 3048}));
}

TEST(MusicOutput, TheSystemOutputsPositionRunsWhileItsDevicePlays) {
  EXPECT_EQ(silentMusicOutput().position(), nullptr);
  const std::vector<std::uint8_t> jingle = builtJingle();
  ASSERT_FALSE(jingle.empty()) << "no content/jingle.mo3 in " QV_BINARY_DIR;
  TempDir dir;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
  MusicOutput& music = systemMusicOutput();
  EXPECT_EQ(music.position(), nullptr) << "no device yet";
  ASSERT_TRUE(music.init(44100));
  const MusicPosition* position = music.position();
  ASSERT_NE(position, nullptr);
  const std::uint32_t handle = music.load(jingle.data(), jingle.size(), true);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(music.start());
  EXPECT_EQ(position->frames.load(), 0u);
  ASSERT_TRUE(music.play(handle, true));
  // A quarter of a second of music taken by the device, however long that
  // takes here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (position->frames.load() < 11025 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(position->frames.load(), 11025u);
  EXPECT_TRUE(position->playing.load());
}

// Where a module stands once started again some frames into it: as far as
// its repeats allow, a whole pass at a time.
TEST(FramesToRender, SkipsWholeRepeatsOnlyWhereAPassIsWholeFrames) {
  const struct {
    std::uint64_t frames;
    double passSeconds;
    std::uint64_t render;
  } cases[] = {
      {1000, 2.0, 1000},                   // inside the first pass
      {88200 + 5, 2.0, 88200 + 5},         // into the second
      {3 * 88200 + 5, 2.0, 88200 + 5},     // a later pass sounds as the second
      {5 * 88200, 2.0, 88200},             // at the start of one
      {3 * 88200 + 5, 2.00001, 3 * 88200 + 5},  // no whole number of frames: all the way
      {77, 0.0, 77},                       // no pass known
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framesToRender(c.frames, c.passSeconds, 44100), c.render) << c.frames << " " << c.passSeconds;
  }
}

// 4 blocks of 1024 frames `skipFrames` into the module, from a fresh player:
// played there in blocks of 1024 (as restartAt renders), or started again
// there by restartAt after a block.
std::vector<float> blocksAfter(ModulePlayer& player, const std::vector<std::uint8_t>& jingle,
                               std::uint64_t skipFrames, bool byRestart) {
  const std::uint32_t handle = player.load(jingle.data(), jingle.size(), true);
  if (handle == 0 || !player.play(handle, true)) return {};
  std::vector<float> block(2 * 1024);
  if (byRestart) {
    player.render(44100, 1024, block.data());  // it played a little first
    if (!player.restartAt(skipFrames, 44100)) return {};
  } else {
    for (std::uint64_t done = 0; done < skipFrames; done += 1024) player.render(44100, 1024, block.data());
  }
  std::vector<float> out;
  for (int i = 0; i < 4; ++i) {
    player.render(44100, 1024, block.data());
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// Started again where the picture is after a device came back, the module
// sounds as it would have, had it played on: rendered, not seeked, so the
// notes sound on; a position passes on sounds as one pass on. The
// frames passed over are not counted as taken, and a silent mark holds until
// the next block.
TEST(ModulePlayer, StartsAgainWhereItWouldStandHadItPlayedOn) {
  const std::vector<std::uint8_t> jingle = builtJingle();
  ASSERT_FALSE(jingle.empty()) << "no content/jingle.mo3 in " QV_BINARY_DIR;
  static ModulePlayer straight, restarted, passesOn, onePassOn;
  const std::uint64_t into = 40 * 1024;
  const std::vector<float> expected = blocksAfter(straight, jingle, into, false);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(blocksAfter(restarted, jingle, into, true), expected);
  EXPECT_EQ(restarted.position().frames.load(), 5u * 1024) << "the skipped frames were counted";

  // The module repeats every pass: three passes on sounds as one pass on.
  const std::uint64_t pass = 1354752;  // 30.72 s at 44100 Hz
  const std::vector<float> later = blocksAfter(passesOn, jingle, 3 * pass + into, true);
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later, blocksAfter(onePassOn, jingle, pass + into, true));

  restarted.markSilent();
  EXPECT_FALSE(restarted.position().playing.load());
  std::vector<float> block(2 * 1024);
  restarted.render(44100, 1024, block.data());
  EXPECT_TRUE(restarted.position().playing.load());
}

// Cued before it plays (the demo's --start), the module plays from there,
// counting only what it plays; started again after a lost device, it goes
// on from where the picture is counted from the cue. Cueing is refused for
// a module that plays or is not the latest.
TEST(ModulePlayer, CuedItPlaysFromThereAndStartsAgainFromThere) {
  const std::vector<std::uint8_t> jingle = builtJingle();
  ASSERT_FALSE(jingle.empty()) << "no content/jingle.mo3 in " QV_BINARY_DIR;
  static ModulePlayer straight, furtherOn, cued;
  const std::uint64_t cueFrames = 30 * 1024;
  const std::uint64_t playedFrames = 10 * 1024;
  const std::vector<float> expected = blocksAfter(straight, jingle, cueFrames, false);
  const std::vector<float> expectedLater = blocksAfter(furtherOn, jingle, cueFrames + playedFrames, false);
  ASSERT_FALSE(expected.empty());

  const std::uint32_t handle = cued.load(jingle.data(), jingle.size(), true);
  ASSERT_NE(handle, 0u);
  EXPECT_FALSE(cued.cue(handle + 1, cueFrames, 44100)) << "not the latest module";
  ASSERT_TRUE(cued.cue(handle, cueFrames, 44100));
  ASSERT_TRUE(cued.play(handle, false));
  EXPECT_FALSE(cued.cue(handle, cueFrames, 44100)) << "cued while it plays";
  std::vector<float> block(2 * 1024), heard;
  for (int i = 0; i < 4; ++i) {
    cued.render(44100, 1024, block.data());
    heard.insert(heard.end(), block.begin(), block.end());
  }
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(cued.position().frames.load(), 4u * 1024) << "the cued frames were counted";

  ASSERT_TRUE(cued.restartAt(playedFrames, 44100));
  heard.clear();
  for (int i = 0; i < 4; ++i) {
    cued.render(44100, 1024, block.data());
    heard.insert(heard.end(), block.begin(), block.end());
  }
  EXPECT_EQ(heard, expectedLater);
}

}  // namespace
