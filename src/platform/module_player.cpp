/*
 * Turns module bytes into stereo samples with libopenmpt. A module enters through load, which
 * takes the one prepareModule left or makes its own, and stays idle until play is given its
 * handle; cue may move it in between. The render calls then pull frames from it under the player's
 * lock and publish the count through atomics that the clock reads without locking. The prepared
 * module is shared by the whole process under a separate lock, which is never held together with a
 * player's.
 */
#include "platform/module_player.h"

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstring>

namespace {

// Logging and error callbacks are silenced, so a null result is the only sign that the bytes were
// refused.
openmpt_module* makeModule(const std::uint8_t* data, std::size_t size) {
  return openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                            openmpt_error_func_ignore, nullptr, nullptr, nullptr,
                                            nullptr);
}

// The module prepareModule made, and the block it made it from.
struct PreparedModule {
  // Only compared as an address, never read through this record.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Owned by this record until it is taken or replaced; null when the bytes were refused, and load
  // then tries them itself.
  openmpt_module* module = nullptr;
};
std::mutex preparedLock;
PreparedModule prepared;

// The prepared module when it was made from this block, else null; either
// way no module is prepared any more.
openmpt_module* takePreparedModule(const std::uint8_t* data, std::size_t size) {
  std::lock_guard<std::mutex> guard(preparedLock);
  openmpt_module* module = prepared.module;
  // Address and size must both match. A module made from another block is destroyed here, since
  // clearing the record would lose the last pointer to it.
  if (module && !(prepared.data == data && prepared.size == size)) {
    openmpt_module_destroy(module);
    module = nullptr;
  }
  prepared = PreparedModule();
  return module;
}

}  // namespace

// The module is made before the lock is taken, so a load on another thread does not wait for the
// decoding. A later call replaces an earlier one, even when its own bytes were refused.
void prepareModule(const std::uint8_t* data, std::size_t size) {
  openmpt_module* module = data && size > 0 ? makeModule(data, size) : nullptr;
  std::lock_guard<std::mutex> guard(preparedLock);
  if (prepared.module) openmpt_module_destroy(prepared.module);
  prepared = PreparedModule{data, size, module};
}

// Null and 0 match no prepared module, as prepareModule makes none from such a block, so whatever
// is there gets destroyed.
void dropPreparedModule() { takePreparedModule(nullptr, 0); }

std::uint32_t ModulePlayer::load(const std::uint8_t* data, std::size_t size, bool loop) {
  // Comes before the argument check so that a load that fails also uses up the prepared module.
  openmpt_module* loaded = takePreparedModule(data, size);
  if (!data || size == 0) return 0;
  if (!loaded) loaded = makeModule(data, size);
  if (!loaded) return 0;
  // -1 repeats forever; it is set while the audio thread cannot see the module yet.
  if (loop) openmpt_module_set_repeat_count(loaded, -1);
  openmpt_module* old = nullptr;
  std::uint32_t handle = 0;
  {
    // Only the swap happens under the lock. A load that failed above has left the current module
    // playing.
    std::lock_guard<std::mutex> guard(lock);
    old = module;
    module = loaded;
    playing = false;
    // Counting up makes earlier handles stale; the first load gives 1, which keeps 0 for failure.
    handle = ++loadedModules;
  }
  // No render can still be using it, because renderAs touches the module only under the lock and
  // now finds the new one.
  if (old) openmpt_module_destroy(old);
  return handle;
}

bool ModulePlayer::play(std::uint32_t handle, bool restart) {
  std::lock_guard<std::mutex> guard(lock);
  if (handle == 0 || handle != loadedModules || !module) return false;
  // Without restart the position and startFrames stay as cue left them.
  if (restart) {
    openmpt_module_set_position_seconds(module, 0.0);
    startFrames = 0;
  }
  playing = true;
  return true;
}

bool ModulePlayer::cue(std::uint32_t handle, std::uint64_t frames, int sampleRate) {
  std::lock_guard<std::mutex> guard(lock);
  if (handle == 0 || handle != loadedModules || !module || playing || exiting) return false;
  renderUpTo(frames, sampleRate);
  // Stored in full, not shortened by framesToRender, because restartAt adds its own frames to it.
  startFrames = frames;
  return true;
}

std::uint64_t framesToRender(std::uint64_t frames, double passSeconds, int sampleRate) {
  const double passFrames = passSeconds * double(sampleRate);
  const double wholeFrames = std::floor(passFrames + 0.5);
  // The tolerance absorbs floating-point error, and the test for at least one frame keeps the
  // modulo below from dividing by zero.
  if (wholeFrames >= 1.0 && std::fabs(passFrames - wholeFrames) < 1e-6) {
    const std::uint64_t pass = std::uint64_t(wholeFrames);
    // With a pass of 2 s at 44100 Hz, pass is 88200; 200000 frames become 88200 + 111800 % 88200 =
    // 111800, so less than two passes are rendered.
    if (frames >= pass) frames = pass + (frames - pass) % pass;
  }
  return frames;
}

void ModulePlayer::renderUpTo(std::uint64_t frames, int sampleRate) {
  openmpt_module_set_position_seconds(module, 0.0);
  std::uint64_t left =
      framesToRender(frames, openmpt_module_get_duration_seconds(module), sampleRate);
  float discarded[2 * 1024];
  while (left > 0 && !exiting) {
    // The buffer holds 1024 stereo frames, so 2500 frames go as 1024, 1024 and 452.
    const std::size_t step = left < 1024 ? std::size_t(left) : 1024;
    // Zero frames means the module has ended, as one that does not repeat will.
    if (openmpt_module_read_interleaved_float_stereo(module, sampleRate, step, discarded) == 0)
      break;
    left -= step;
  }
}

bool ModulePlayer::restartAt(std::uint64_t frames, int sampleRate) {
  std::lock_guard<std::mutex> guard(lock);
  if (!playing || !module || exiting) return false;
  // startFrames is not moved, so repeated calls count from the same origin: cued at 44100, a call
  // with 1000 lands on 45100.
  renderUpTo(startFrames + frames, sampleRate);
  return true;
}

// Takes no lock, so it does not wait for a render in progress; the frame count stays.
void ModulePlayer::markSilent() { rendered.playing.store(false, std::memory_order_release); }

void ModulePlayer::stopForExit() {
  // Taking the lock waits out a render that is already inside libopenmpt.
  std::lock_guard<std::mutex> guard(lock);
  playing = false;
  exiting = true;
}

namespace {

// libopenmpt's renderers for each sample type.
std::size_t readInterleaved(openmpt_module* module, int sampleRate, std::size_t frames,
                            float* out) {
  // Overloaded on the sample type so that renderAs picks the matching libopenmpt call at compile
  // time.
  return openmpt_module_read_interleaved_float_stereo(module, sampleRate, frames, out);
}
std::size_t readInterleaved(openmpt_module* module, int sampleRate, std::size_t frames,
                            std::int16_t* out) {
  return openmpt_module_read_interleaved_stereo(module, sampleRate, frames, out);
}

}  // namespace

template <typename Sample>
bool ModulePlayer::renderAs(int sampleRate, std::size_t frames, Sample* out) {
  std::size_t written = 0;
  bool running;
  {
    std::lock_guard<std::mutex> guard(lock);
    running = !exiting;
    if (playing && module) written = readInterleaved(module, sampleRate, frames, out);
  }
  // A frame is two samples: with 200 of 512 frames written, zeroing starts at sample 400 and
  // covers 624. Zero bytes are silence in both sample types.
  std::memset(out + 2 * written, 0, (frames - written) * 2 * sizeof(Sample));
  // The count first: a clock that sees `playing` sees this block's frames.
  if (written > 0) rendered.frames.fetch_add(written, std::memory_order_release);
  // Follows what was written, not the player's own flag, so a module that has run out reports that
  // nothing plays.
  rendered.playing.store(written > 0, std::memory_order_release);
  return running;
}

// `out` must have room for 2 * frames samples, since the block is always filled to its end.
bool ModulePlayer::render(int sampleRate, std::size_t frames, float* out) {
  return renderAs(sampleRate, frames, out);
}

bool ModulePlayer::render(int sampleRate, std::size_t frames, std::int16_t* out) {
  return renderAs(sampleRate, frames, out);
}
