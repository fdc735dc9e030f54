#include "offline_music.h"

#include <libopenmpt/libopenmpt.h>

#include <cstring>
#include <vector>

#include "platform/module_player.h"

struct OfflineMusicState {
  openmpt_module* module = nullptr;
};

OfflineMusic::~OfflineMusic() {
  if (state && state->module) openmpt_module_destroy(state->module);
  delete state;
}

bool OfflineMusic::open(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return false;
  openmpt_module* loaded = openmpt_module_create_from_memory2(
      data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr,
      nullptr, nullptr);
  if (!loaded) return false;
  // As the demo's player: repeat forever, from the beginning.
  openmpt_module_set_repeat_count(loaded, -1);
  openmpt_module_set_position_seconds(loaded, 0.0);
  // The default dither draws on a random generator; plain rounding keeps
  // every capture of the same module identical.
  openmpt_module_ctl_set_integer(loaded, "dither", 0);
  if (!state) state = new OfflineMusicState;
  if (state->module) openmpt_module_destroy(state->module);
  state->module = loaded;
  return true;
}

std::size_t OfflineMusic::render(std::int16_t* out, std::size_t frames) {
  std::size_t done = 0;
  if (state && state->module) {
    // The library may hand back less than asked; ask again until it stops.
    while (done < frames) {
      std::size_t got = openmpt_module_read_interleaved_stereo(
          state->module, kCaptureSampleRate, frames - done, out + 2 * done);
      if (got == 0) break;
      done += got;
    }
  }
  std::memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(std::int16_t));
  return done;
}

void OfflineMusic::skip(std::uint64_t frames) {
  if (!state || !state->module || frames == 0) return;
  frames = framesToRender(frames, openmpt_module_get_duration_seconds(state->module), kCaptureSampleRate);
  // In the capture's own blocks: libopenmpt's output can depend on how much
  // is asked for at a time.
  std::vector<std::int16_t> discarded(kSamplesPerVideoFrame * 2);
  while (frames > 0) {
    const std::size_t step = frames < kSamplesPerVideoFrame ? std::size_t(frames) : kSamplesPerVideoFrame;
    if (render(discarded.data(), step) == 0) break;
    frames -= step;
  }
}
