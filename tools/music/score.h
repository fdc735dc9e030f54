// Writing music into a Module in tracker terms: phrases of tokens, one per
// row, placed at a pattern, row and channel.
//
// Tokens, separated by spaces:
//   .        nothing in this row
//   ^        key off
//   A4 C#5 Bb3   a note (letter, optional # or b, octave 0..7; C4 is middle C)
//   x        the phrase's fixed note (drums), at the phrase volume
//   o        the fixed note at half the phrase volume
// Any note token may end in ":NN" to give its own volume 0..64, e.g. "E5:40".
#pragma once

#include <cstdint>
#include <string>

#include "module.h"

namespace music {

class Score {
 public:
  explicit Score(Module* module) : module_(module) {}

  // Writes the phrase from (pattern, row) down one channel. Notes carry the
  // instrument and the volume; with pan >= 0 every note also sets panning
  // (effect 8xx). `fixedNote` is what x and o play. False, and error() set,
  // for a bad token or a phrase running past the pattern's end.
  bool phrase(int pattern, int row, int channel, int instrument, int volume, const std::string& tokens,
              int fixedNote = 49, int pan = -1);

  // Sets one cell's effect column.
  bool effect(int pattern, int row, int channel, std::uint8_t effect, std::uint8_t param);

  const std::string& error() const { return error_; }

 private:
  bool place(int pattern, int row, int channel, Cell** cell);
  Module* module_;
  std::string error_;
};

// The XM note number of a name like "A4", "C#5" or "Bb3"; 0 if it is not one.
int parseNote(const std::string& name);

}  // namespace music
