/*
 * Turns text tokens into cells of a Module the caller owns. Each write goes through place, which
 * checks the position and hands back the cell, or sets error_ and stops the caller. phrase takes
 * one token per row and resolves names with parseNote. Rows written before a failing token stay
 * written.
 */
#include "score.h"

#include <cstdlib>
#include <sstream>

namespace music {

int parseNote(const std::string& name) {
  static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (name.size() < 2 || name.size() > 3) return 0;
  const char letter = name[0];
  if (letter < 'A' || letter > 'G') return 0;
  int semitone = kSemitone[letter - 'A'];
  std::size_t at = 1;
  if (name[at] == '#' || name[at] == 'b') {
    semitone += name[at] == '#' ? 1 : -1;
    ++at;
  }
  if (at + 1 != name.size() || name[at] < '0' || name[at] > '7') return 0;
  // C4 gives 4 * 12 + 0 + 1 = 49 and Bb3 gives 36 + 10 + 1 = 47. Cb0 comes to 0 and B#7 to 97,
  // which is the key-off value, so the range check turns both away.
  const int note = (name[at] - '0') * 12 + semitone + 1;
  return note >= 1 && note <= 96 ? note : 0;
}

bool Score::place(int pattern, int row, int channel, Cell** cell) {
  if (pattern < 0 || pattern >= int(module_->patterns.size()) || channel < 0 ||
      channel >= module_->channels) {
    error_ = "pattern " + std::to_string(pattern) + " channel " + std::to_string(channel) + " does not exist";
    return false;
  }
  Pattern& p = module_->patterns[std::size_t(pattern)];
  if (row < 0 || row >= p.rows) {
    error_ = "row " + std::to_string(row) + " is outside pattern " + std::to_string(pattern);
    return false;
  }
  *cell = &p.at(row, channel, module_->channels);
  return true;
}

bool Score::phrase(int pattern, int row, int channel, int instrument, int volume, const std::string& tokens,
                   int fixedNote, int pan) {
  std::istringstream in(tokens);
  std::string token;
  for (int r = row; in >> token; ++r) {
    Cell* cell = nullptr;
    if (!place(pattern, r, channel, &cell)) return false;
    // A rest leaves the cell as it was, yet it has already passed place, so trailing rests past
    // the pattern's end fail too.
    if (token == ".") continue;
    if (token == "^") {
      *cell = Cell();
      cell->note = kKeyOff;
      continue;
    }
    int noteVolume = volume;
    std::string name = token;
    const std::size_t colon = token.find(':');
    if (colon != std::string::npos) {
      name = token.substr(0, colon);
      const std::string digits = token.substr(colon + 1);
      char* end = nullptr;
      const long v = std::strtol(digits.c_str(), &end, 10);
      // end must reach the terminator, so "E5:4x" is refused as well as "E5:" and "E5:65".
      if (digits.empty() || *end != '\0' || v < 0 || v > 64) {
        error_ = "bad volume in token \"" + token + "\"";
        return false;
      }
      noteVolume = int(v);
    }
    int note = 0;
    if (name == "x") {
      note = fixedNote;
    } else if (name == "o") {
      note = fixedNote;
      // Integer halving: volume 45 gives 22. An explicit ":NN" wins over it.
      if (colon == std::string::npos) noteVolume = volume / 2;
    } else {
      note = parseNote(name);
    }
    if (note == 0) {
      error_ = "\"" + token + "\" is not a note";
      return false;
    }
    *cell = Cell();
    cell->note = std::uint8_t(note);
    cell->instrument = std::uint8_t(instrument);
    cell->volume = std::uint8_t(noteVolume);
    // The cell was reset first, so a note wipes any earlier effect; call effect() after phrase().
    if (pan >= 0) {
      cell->effect = 0x08;
      cell->param = std::uint8_t(pan);
    }
  }
  return true;
}

bool Score::effect(int pattern, int row, int channel, std::uint8_t effect, std::uint8_t param) {
  Cell* cell = nullptr;
  if (!place(pattern, row, channel, &cell)) return false;
  cell->effect = effect;
  cell->param = param;
  return true;
}

}  // namespace music
