// The tracker module model the music tools build and the writers store.
//
// It describes an XM-style song: channels, an order list, patterns of cells,
// and instruments that each own one sample and a volume envelope. Notes and
// effects use the XM numbering, so a cell reads like a tracker row:
// note 49 is C-4, effect 0x0F with param 0x06 is "F06".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

// How a writer stores a sample's waveform in the MO3 file. XM always stores
// plain deltas, whatever is chosen here.
enum class SampleStorage { Pcm, Delta, DeltaPrediction };

struct Sample {
  std::string name;
  // Mono frames at full 16-bit scale. An 8-bit sample keeps the high byte.
  std::vector<std::int16_t> frames;
  int bits = 16;                 // 8 or 16
  std::uint32_t loopStart = 0;   // in frames
  std::uint32_t loopLength = 0;  // 0: no loop
  std::uint8_t volume = 64;      // 0..64
  std::uint8_t panning = 128;    // 0..255, 128 = centre
  std::int8_t relativeNote = 0;  // semitones; 0 plays C-4 at 8363 Hz
  std::int8_t finetune = 0;      // 1/128 semitone
  SampleStorage storage = SampleStorage::Pcm;
};

struct EnvelopePoint {
  std::uint16_t tick = 0;
  std::uint8_t value = 0;  // 0..64
};

// Enabled when it has points. Node indices are -1 when unused.
struct Envelope {
  std::vector<EnvelopePoint> points;
  int sustainPoint = -1;
  int loopStart = -1;
  int loopEnd = -1;
};

struct AutoVibrato {
  std::uint8_t type = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
  std::uint8_t sweep = 0;
  std::uint8_t depth = 0;  // 0..15
  std::uint8_t rate = 0;   // 0..63
};

struct Instrument {
  std::string name;
  Sample sample;
  Envelope volumeEnvelope;
  std::uint16_t fadeOut = 0;  // 0..4095
  AutoVibrato vibrato;
};

constexpr std::uint8_t kNoNote = 0;
constexpr std::uint8_t kKeyOff = 97;  // notes 1..96 are C-0..B-7
constexpr std::uint8_t kNoVolume = 0xFF;
constexpr std::uint8_t kNoEffect = 0xFF;

struct Cell {
  std::uint8_t note = kNoNote;
  std::uint8_t instrument = 0;  // 1-based, 0 = none
  std::uint8_t volume = kNoVolume;  // 0..64 in the volume column
  std::uint8_t effect = kNoEffect;  // XM effect number, 0x00..0x23
  std::uint8_t param = 0;

  bool empty() const {
    return note == kNoNote && instrument == 0 && volume == kNoVolume && effect == kNoEffect;
  }
  bool operator==(const Cell& o) const {
    return note == o.note && instrument == o.instrument && volume == o.volume &&
           effect == o.effect && param == o.param;
  }
  bool operator!=(const Cell& o) const { return !(*this == o); }
};

struct Pattern {
  int rows = 64;
  std::vector<Cell> cells;  // rows * channels, row-major

  Cell& at(int row, int channel, int channels) { return cells[std::size_t(row) * channels + channel]; }
  const Cell& at(int row, int channel, int channels) const {
    return cells[std::size_t(row) * channels + channel];
  }
};

struct Module {
  std::string title;
  int channels = 4;
  int speed = 6;    // ticks per row
  int tempo = 125;  // beats per minute; one tick lasts 2.5 / tempo seconds
  int restartPosition = 0;
  std::vector<int> orders;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;

  // A pattern of the given length with every cell empty.
  Pattern emptyPattern(int rows) const {
    Pattern p;
    p.rows = rows;
    p.cells.assign(std::size_t(rows > 0 ? rows : 0) * std::size_t(channels > 0 ? channels : 0), Cell());
    return p;
  }
};

// What a file format can hold; the writers refuse a model beyond these.
struct FormatLimits {
  const char* format;  // "MO3" or "XM", the first word of every error
  int maxChannels;
  int maxRows;
  int maxPatterns;
  int maxOrders;
  int maxInstruments;
  std::size_t maxTitleLength;
  std::size_t maxNameLength;
  std::uint32_t maxSampleFrames;
  std::size_t maxEnvelopePoints;
};

// True when every field of the model is inside the limits and the model is
// consistent (pattern sizes, order and instrument references, loops,
// envelopes, supported effects). Otherwise false with one clear sentence in
// *error naming the first offending place, e.g.
// "MO3: pattern 2 has 2000 rows; a pattern holds 1 to 1024 rows".
bool checkModule(const Module& module, const FormatLimits& limits, std::string* error);

// Seconds the order list takes to play once, for songs without speed or tempo
// effects: rows * speed * 2.5 / tempo.
double plainDurationSeconds(const Module& module);

}  // namespace music
