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

}  // namespace
