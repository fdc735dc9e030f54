// Music through SDL audio: the module player renders inside SDL's audio
// callback, on SDL's audio thread.
#include <SDL.h>

#include <cstdlib>

#include "platform/module_player.h"
#include "platform/music_output.h"
#include "platform/sdl/quiet_stderr.h"

namespace {

class SdlMusicOutput final : public MusicOutput {
 public:
  bool init(unsigned frequency) override {
    if (device != 0) return true;
    // Whether a device opened is said once, by the caller.
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = int(frequency);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SdlMusicOutput::fill;
    wanted.userdata = this;
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) return false;
    // The music plays until the process ends; once exit has begun, stop
    // rendering so the audio thread never runs into libraries being torn down.
    std::atexit([] { static_cast<SdlMusicOutput&>(systemMusicOutput()).player.stopForExit(); });
    return true;
  }

  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) override {
    return player.load(data, size, loop);
  }

  bool start() override {
    if (device == 0) return false;
    SDL_PauseAudioDevice(device, 0);
    return true;
  }

  bool play(std::uint32_t handle, bool restart) override { return player.play(handle, restart); }
  const MusicPosition* position() override { return device ? &player.position() : nullptr; }

 private:
  static void SDLCALL fill(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SdlMusicOutput*>(userdata);
    std::size_t frames = std::size_t(length) / (2 * sizeof(float));
    self->player.render(self->obtained.freq, frames, reinterpret_cast<float*>(stream));
  }

  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec obtained{};
  ModulePlayer player;
};

}  // namespace

MusicOutput& systemMusicOutput() {
  static SdlMusicOutput output;
  return output;
}
