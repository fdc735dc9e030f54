// The system's music output a backend defines (music_output.h). As it
// stands no device opens, and the demo plays silently, saying so once.
#include "platform/module_player.h"
#include "platform/music_output.h"

namespace {

class TemplateMusicOutput final : public MusicOutput {
 public:
  // Opens the default output device at `frequency` Hz, stereo, paused. Its
  // callback (or a thread of the backend's) fills each block the device
  // takes with player.render, on the audio thread; the player counts the
  // frames it rendered.
  bool init(unsigned /*frequency*/) override { return false; }

  // The module, copied; the player does the work.
  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) override {
    return player.load(data, size, loop);
  }

  // Starts the device's output: silence until something plays.
  bool start() override { return false; }

  bool play(std::uint32_t handle, bool restart) override { return player.play(handle, restart); }

  // Moves the module before it plays, at the rate the device opened with.
  bool cue(std::uint32_t handle, std::uint64_t frames) override {
    return player.cue(handle, frames, kMusicSampleRate);
  }

  // The frames the device has taken, for the clock to follow (the player's
  // count, less what is rendered but still queued); null while no device is
  // open. Before the process ends, player.stopForExit() keeps the audio
  // thread away from libraries being torn down.
  const MusicPosition* position() override { return nullptr; }

 private:
  ModulePlayer player;
};

}  // namespace

MusicOutput& systemMusicOutput() {
  static TemplateMusicOutput output;
  return output;
}
