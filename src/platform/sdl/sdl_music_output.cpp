// Music through SDL audio: the module player renders inside SDL's audio
// callback, on SDL's audio thread.
//
// A thread of ours watches the device once it has started. When SDL says the
// device is gone (its status turns to stopped: unplugged, or the sound server
// went away; SDL then goes on calling the callback on a timer of its own,
// for nobody) or the callback has not been called for kQuietDeviceNs, the
// device is lost: a line says so, the position says nothing plays (the clock
// goes on by the time), and every kRetryNs the audio subsystem is started
// anew (a sound server that came back needs a new connection) and the
// default device opened. Once one opens, the module goes on from where the
// picture is (MusicPosition::shownFrames) and a line says so.
//
// Each device has a slot of its own as the callback's user data; a slot
// given up is retired under the device's lock and its callback, should it
// ever run again, plays silence. A device whose thread is stuck cannot be
// closed without waiting for it, so closing it (with the subsystem) is left
// to the watcher, which may wait there.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/module_player.h"
#include "platform/music_output.h"
#include "platform/sdl/quiet_stderr.h"
#include "platform/tick_pacer.h"

namespace {

// A device whose callback has not run for this long has stopped taking the
// music.
constexpr std::int64_t kQuietDeviceNs = 3000000000;
// How often a lost device is looked for again, and the watcher's look.
constexpr std::int64_t kRetryNs = 3000000000;
constexpr auto kWatchStep = std::chrono::milliseconds(250);

class SdlMusicOutput;

struct DeviceSlot {
  SdlMusicOutput* owner = nullptr;
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec obtained{};
  std::atomic<bool> retired{false};
  std::atomic<std::int64_t> lastFill{0};
};

class SdlMusicOutput final : public MusicOutput {
 public:
  bool init(unsigned frequency) override {
    if (slot) return true;
    // Whether a device opened is said once, by the caller.
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    rate = int(frequency);
    slot = openDevice();
    if (!slot) {
      error = SDL_GetError();
      rate = 0;
      return false;
    }
    // The music plays until the process ends; once exit has begun, stop
    // rendering so the audio thread never runs into libraries being torn down,
    // and stop looking after the device.
    std::atexit([] {
      SdlMusicOutput& self = static_cast<SdlMusicOutput&>(systemMusicOutput());
      self.exiting.store(true);
      self.player.stopForExit();
    });
    return true;
  }

  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) override {
    return player.load(data, size, loop);
  }

  bool start() override {
    if (!slot) return false;
    slot->lastFill.store(steadyClockNs());
    SDL_PauseAudioDevice(slot->id, 0);
    if (!watching) {
      watching = true;
      std::thread([this] { watch(); }).detach();
    }
    return true;
  }

  bool play(std::uint32_t handle, bool restart) override { return player.play(handle, restart); }
  // At the device's rate; without a device, at the rate asked for.
  bool cue(std::uint32_t handle, std::uint64_t frames) override {
    return player.cue(handle, frames, slot ? slot->obtained.freq : int(kMusicSampleRate));
  }
  const MusicPosition* position() override { return rate > 0 ? &player.position() : nullptr; }
  std::string initError() const override { return error; }

 private:
  static void SDLCALL fill(void* userdata, Uint8* stream, int length) {
    auto* slot = static_cast<DeviceSlot*>(userdata);
    if (slot->retired.load()) {
      SDL_memset(stream, 0, std::size_t(length));
      return;
    }
    slot->lastFill.store(steadyClockNs());
    std::size_t frames = std::size_t(length) / (2 * sizeof(float));
    slot->owner->player.render(slot->obtained.freq, frames, reinterpret_cast<float*>(stream));
  }

  // The default device, opened paused; null when none opens.
  DeviceSlot* openDevice() {
    auto* opened = new DeviceSlot;
    opened->owner = this;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SdlMusicOutput::fill;
    wanted.userdata = opened;
    opened->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &opened->obtained, 0);
    if (opened->id == 0) {
      delete opened;
      return nullptr;
    }
    return opened;
  }

  // Looks after the started device until the process ends.
  void watch() {
    bool lost = false;
    std::int64_t nextTry = 0;
    while (!exiting.load()) {
      std::this_thread::sleep_for(kWatchStep);
      if (exiting.load()) return;
      const std::int64_t now = steadyClockNs();
      if (!lost) {
        const char* why = nullptr;
        if (SDL_GetAudioDeviceStatus(slot->id) == SDL_AUDIO_STOPPED) {
          why = "it is gone";
        } else if (now - slot->lastFill.load() > kQuietDeviceNs) {
          why = "it stopped taking the music";
        }
        if (!why) continue;
        retire(slot);
        consoleErrorPrint(
            "quorvindalex: the audio device was lost (%s); the picture plays on, and a "
            "device is looked for every %d s\n",
            why, int(kRetryNs / 1000000000));
        lost = true;
        nextTry = now;
      }
      if (now < nextTry) continue;
      nextTry = now + kRetryNs;
      if (reopen()) {
        lost = false;
        consoleErrorPrint(
            "quorvindalex: an audio device opened again; the music goes on from where "
            "the picture is\n");
      }
    }
  }

  // The slot's callback plays silence from now on, and the position says
  // nothing plays. The device's lock waits for a callback that is running.
  void retire(DeviceSlot* old) {
    SDL_LockAudioDevice(old->id);
    old->retired.store(true);
    player.markSilent();
    SDL_UnlockAudioDevice(old->id);
  }

  // The audio subsystem started anew (closing every device, which waits for
  // a stuck one), then the default device, and the module moved to where the
  // picture is before the device plays. True once it plays.
  bool reopen() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The closed devices' callbacks have ended.
    delete slot;
    slot = nullptr;
    if (exiting.load()) return false;
    DeviceSlot* opened = nullptr;
    {
      // The sound libraries' own complaints about a server that is not
      // there yet would come at every try.
      QuietStandardError quiet;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) opened = openDevice();
    }
    if (!opened) return false;
    player.restartAt(player.position().shownFrames.load(std::memory_order_acquire),
                     opened->obtained.freq);
    opened->lastFill.store(steadyClockNs());
    slot = opened;
    SDL_PauseAudioDevice(opened->id, 0);
    return true;
  }

  std::string error;           // SDL's words for why init failed
  int rate = 0;                // the rate asked for, once a device opened
  DeviceSlot* slot = nullptr;  // the device that plays, or the one lost
  bool watching = false;
  std::atomic<bool> exiting{false};
  ModulePlayer player;
};

}  // namespace

MusicOutput& systemMusicOutput() {
  // Never destroyed: SDL's audio thread and the watcher may use it until the
  // process ends.
  static SdlMusicOutput& output = *new SdlMusicOutput;
  return output;
}
