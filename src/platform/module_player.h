// ModulePlayer: the tracker module a music output plays, shared by the audio
// backends. It loads a module from memory with libopenmpt (repeating forever
// when asked), starts it over, and renders it into interleaved stereo blocks
// on the audio thread, counting the module's frames it rendered. One mutex
// guards the module between the main thread and the audio thread; after
// stopForExit nothing is rendered any more, so the audio thread never uses
// libopenmpt while the process tears it down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/music_output.h"

struct openmpt_module;

// How many frames to render from a module's start to stand `frames` into it,
// where one pass of it lasts `passSeconds` and it repeats. Every pass after
// the first sounds the same (the first starts from silence, later ones carry
// the previous pass's last notes into their start), so where a pass is a
// whole number of frames, a position in any later pass is reached by the
// first pass and the way into the second; otherwise the whole way.
std::uint64_t framesToRender(std::uint64_t frames, double passSeconds, int sampleRate);

class ModulePlayer {
 public:
  // Replaces the module with one made from the bytes (copied); it plays only
  // after play. Returns its handle, 0 when libopenmpt refuses the bytes.
  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop);
  // Plays the module of `handle` (the latest load), from its start when
  // `restart` is set.
  bool play(std::uint32_t handle, bool restart);
  // Before play(handle, false): moves the module of `handle` `frames` into
  // it at `sampleRate`, where it would stand had it played from its start,
  // as restartAt does, so that it plays from there. Its position's count
  // stays where it was. False when `handle` is not the latest module, while
  // it plays, or once stopped for exit.
  bool cue(std::uint32_t handle, std::uint64_t frames, int sampleRate);
  void stopForExit();

  // Starts the module again `frames` after where it started playing (its
  // start, or where it was cued) at `sampleRate`, where it would stand had
  // it played on from there: rendered and thrown away, not seeked, so notes
  // struck before then sound on (see framesToRender). The frames passed
  // over are not counted as taken. False when nothing plays or once stopped
  // for exit.
  bool restartAt(std::uint64_t frames, int sampleRate);
  // The device no longer takes the music: the position says nothing plays
  // until the next block is rendered.
  void markSilent();

  // Fill `frames` stereo frames at `sampleRate`: music while playing, then
  // silence. False once stopped for exit (the block is silence then too).
  bool render(int sampleRate, std::size_t frames, float* out);
  bool render(int sampleRate, std::size_t frames, std::int16_t* out);

  // The frames of music rendered so far: the position the clock follows.
  const MusicPosition& position() const { return rendered; }

 private:
  template <typename Sample>
  bool renderAs(int sampleRate, std::size_t frames, Sample* out);
  // From the module's start to `frames` into it; the lock is held.
  void renderUpTo(std::uint64_t frames, int sampleRate);

  std::mutex lock;
  openmpt_module* module = nullptr;
  std::uint32_t loadedModules = 0;
  bool playing = false;
  bool exiting = false;
  std::uint64_t startFrames = 0;  // where the module started playing
  MusicPosition rendered;
};
