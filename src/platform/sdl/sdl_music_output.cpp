// Music through SDL audio: libopenmpt renders the module inside SDL's audio
// callback, on SDL's audio thread. The main thread only touches the module
// with the device locked.
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdlib>
#include <cstring>

#include "platform/music_output.h"

namespace {

class SdlMusicOutput final : public MusicOutput {
 public:
  bool init(unsigned frequency) override {
    if (device != 0) return true;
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
    std::atexit([] {
      SdlMusicOutput& self = static_cast<SdlMusicOutput&>(systemMusicOutput());
      self.lock();
      self.playing = false;
      self.unlock();
    });
    return true;
  }

  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) override {
    if (!data || size == 0) return 0;
    openmpt_module* loaded = openmpt_module_create_from_memory2(
        data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr,
        nullptr, nullptr);
    if (!loaded) return 0;
    if (loop) openmpt_module_set_repeat_count(loaded, -1);
    lock();
    openmpt_module* old = module;
    module = loaded;
    playing = false;
    unlock();
    if (old) openmpt_module_destroy(old);
    return ++loadedModules;
  }

  bool start() override {
    if (device == 0) return false;
    SDL_PauseAudioDevice(device, 0);
    return true;
  }

  bool play(std::uint32_t handle, bool restart) override {
    if (handle == 0 || handle != loadedModules || !module) return false;
    lock();
    if (restart) openmpt_module_set_position_seconds(module, 0.0);
    playing = true;
    unlock();
    return true;
  }

 private:
  void lock() {
    if (device != 0) SDL_LockAudioDevice(device);
  }
  void unlock() {
    if (device != 0) SDL_UnlockAudioDevice(device);
  }

  static void SDLCALL fill(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SdlMusicOutput*>(userdata);
    std::size_t frames = std::size_t(length) / (2 * sizeof(float));
    auto* out = reinterpret_cast<float*>(stream);
    std::size_t written = 0;
    if (self->playing && self->module) {
      written = openmpt_module_read_interleaved_float_stereo(self->module, self->obtained.freq,
                                                               frames, out);
    }
    std::memset(out + 2 * written, 0, (frames - written) * 2 * sizeof(float));
  }

  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec obtained{};
  openmpt_module* module = nullptr;
  bool playing = false;
  std::uint32_t loadedModules = 0;
};

}  // namespace

MusicOutput& systemMusicOutput() {
  static SdlMusicOutput output;
  return output;
}
