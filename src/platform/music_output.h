// Music output: plays one tracker module from memory, looped, on the default
// audio device.
//
// The steps mirror how the demo starts its music: initialise the output, load
// the module from memory, start the output, then play the module from its
// beginning. Every step reports failure by its result and may be ignored:
// without a sound device the demo simply runs silently.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The rate the demo opens its music output at (and the capture renders the
// music at): 44100 stereo frames a second.
constexpr unsigned kMusicSampleRate = 44100;

// Where the music is: written by the audio thread, read by the clock.
// `frames` counts the module's frames the device has taken since the first
// play, never decreasing; `playing` says whether the latest block the device
// took held music. The other way, the clock that follows the position leaves
// in `shownFrames` the frame of the music its latest tick stands for (ticks
// × frames per tick, from where the music started playing), so that an
// output which opens a device anew starts the music again where the picture
// is.
struct MusicPosition {
  std::atomic<bool> playing{false};
  std::atomic<std::uint64_t> frames{0};
  mutable std::atomic<std::uint64_t> shownFrames{0};
};

class MusicOutput {
 public:
  // Opens the default output device at `frequency` Hz, paused.
  virtual bool init(unsigned frequency) = 0;
  // Loads a module (MO3, XM, IT, S3M, MOD ...) from memory; the bytes are
  // copied. `loop` repeats it forever. Returns a handle, 0 on failure.
  virtual std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) = 0;
  // Starts the device's output (silence until something plays).
  virtual bool start() = 0;
  // Plays the loaded module; `restart` rewinds it to its beginning first.
  virtual bool play(std::uint32_t handle, bool restart) = 0;
  // Before play(handle, false): moves the loaded module `frames` (at the
  // output's rate) into it, where it would stand had it played from its
  // start, rendered and thrown away rather than seeked, so that the notes
  // struck before then sound on. False when it could not.
  virtual bool cue(std::uint32_t handle, std::uint64_t frames) = 0;
  // The music's position for the clock to follow; null where nothing plays.
  virtual const MusicPosition* position() { return nullptr; }
  // Why the last init failed, in the system's words, on one line; empty when
  // the system gave none.
  virtual std::string initError() const { return std::string(); }

 protected:
  ~MusicOutput() = default;
};

// The system's music output, libopenmpt decoding the module: into an SDL audio
// device (sdl/), or into waveOut blocks on Windows (win32/).
MusicOutput& systemMusicOutput();
// Accepts everything and plays nothing (for programs that render offline).
MusicOutput& silentMusicOutput();

// Makes the module of these bytes ahead, on any thread, for the system
// music output: its next load of this very block (the same address and size,
// not released or written since) takes it instead of making it again. The
// next load takes or drops it, whatever it loads; so does
// dropPreparedModule, for a program whose output never loaded.
void prepareModule(const std::uint8_t* data, std::size_t size);
void dropPreparedModule();
