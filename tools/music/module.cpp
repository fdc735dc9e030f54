/*
 * Checks a song model against one file format's limits before a writer encodes it, and works out
 * its playing time. checkModule goes from the song settings to orders, instruments and then
 * pattern cells, handing each instrument to checkInstrument, which ends in checkEnvelope. The
 * first broken rule stops the walk: fail builds one sentence for *error and returns false, which
 * is passed up. The cell walk relies on the channel and cell counts having been confirmed first.
 * plainDurationSeconds stands apart and does its own range tests.
 */
#include "module.h"

#include <cstdarg>
#include <cstdio>

namespace music {

namespace {

// Declared apart from its definition because GCC takes this attribute on a declaration; with it
// the compiler checks the variadic arguments against the format.
bool fail(std::string* error, const FormatLimits& limits, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

bool fail(std::string* error, const FormatLimits& limits, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A null error is allowed; the caller then gets just the false result.
  if (error) *error = std::string(limits.format) + ": " + text;
  return false;
}

// The effects both writers translate; the rest of the XM set has no tested
// MO3 command behind it.
bool supportedEffect(std::uint8_t effect) {
  // This list has to match the cases of effectCommand in mo3_writer.cpp: a number accepted here
  // without a case there would be stored as command 0.
  switch (effect) {
    case 0x00:  // arpeggio
    case 0x01:  // portamento up
    case 0x02:  // portamento down
    case 0x03:  // tone portamento
    case 0x04:  // vibrato
    case 0x08:  // set panning
    case 0x09:  // sample offset
    case 0x0A:  // volume slide
    case 0x0B:  // position jump
    case 0x0D:  // pattern break
    case 0x0E:  // extended
    case 0x0F:  // speed / tempo
    case 0x10:  // global volume
    case 0x14:  // key off
      return true;
    default:
      return false;
  }
}

// index counts from 0 and messages add 1, matching the instrument numbers in cells; envelope
// points are reported from 0.
bool checkEnvelope(const Envelope& env, const FormatLimits& limits, std::size_t index,
                   std::string* error) {
  const std::size_t n = env.points.size();
  if (n > limits.maxEnvelopePoints)
    return fail(error, limits, "instrument %zu has %zu envelope points; at most %zu fit", index + 1, n,
                limits.maxEnvelopePoints);
  for (std::size_t i = 0; i < n; ++i) {
    if (env.points[i].value > 64)
      return fail(error, limits, "instrument %zu envelope point %zu has value %u; values are 0 to 64",
                  index + 1, i, unsigned(env.points[i].value));
    if (i > 0 && env.points[i].tick <= env.points[i - 1].tick)
      return fail(error, limits, "instrument %zu envelope ticks must rise (point %zu)", index + 1, i);
  }
  if (n > 0 && env.points[0].tick != 0)
    return fail(error, limits, "instrument %zu envelope must start at tick 0", index + 1);
  // A signed count lets the tests below compare with -1, which means unset. Without points the
  // count is 0, so -1 is the only sustain point accepted.
  const int count = int(n);
  if (env.sustainPoint < -1 || env.sustainPoint >= count)
    return fail(error, limits, "instrument %zu sustain point %d is not one of its %d points", index + 1,
                env.sustainPoint, count);
  // Both ends are set or both are -1. The last test also refuses -1..-5, where both are negative;
  // a loop of one point such as 2..2 passes.
  if ((env.loopStart < 0) != (env.loopEnd < 0) || env.loopStart < -1 || env.loopEnd >= count ||
      env.loopStart > env.loopEnd)
    return fail(error, limits, "instrument %zu envelope loop %d..%d is not a range of its %d points",
                index + 1, env.loopStart, env.loopEnd, count);
  return true;
}

bool checkInstrument(const Instrument& ins, const FormatLimits& limits, std::size_t index,
                     std::string* error) {
  const Sample& s = ins.sample;
  if (ins.name.size() > limits.maxNameLength || s.name.size() > limits.maxNameLength)
    return fail(error, limits, "instrument %zu name is longer than %zu characters", index + 1,
                limits.maxNameLength);
  // The MO3 writer stores names with a terminating zero, so an inner NUL would end the name early
  // and shift the fields read after it.
  if (ins.name.find('\0') != std::string::npos || s.name.find('\0') != std::string::npos)
    return fail(error, limits, "instrument %zu name holds a NUL character", index + 1);
  if (s.bits != 8 && s.bits != 16)
    return fail(error, limits, "instrument %zu sample has %d bits; samples have 8 or 16", index + 1, s.bits);
  if (s.frames.size() > limits.maxSampleFrames)
    return fail(error, limits, "instrument %zu sample has %zu frames; at most %u fit", index + 1,
                s.frames.size(), unsigned(limits.maxSampleFrames));
  // A length of 0 means no loop, and the start is then ignored. The sum is made in 64 bits so
  // large values cannot wrap to a small end; start 10 and length 90 just fit 100 frames.
  if (s.loopLength > 0 && std::uint64_t(s.loopStart) + s.loopLength > s.frames.size())
    return fail(error, limits, "instrument %zu sample loop %u+%u runs past its %zu frames", index + 1,
                unsigned(s.loopStart), unsigned(s.loopLength), s.frames.size());
  if (s.volume > 64)
    return fail(error, limits, "instrument %zu sample volume %u is above 64", index + 1, unsigned(s.volume));
  if (ins.fadeOut > 4095)
    return fail(error, limits, "instrument %zu fade-out %u is above 4095", index + 1, unsigned(ins.fadeOut));
  if (ins.vibrato.type > 3 || ins.vibrato.depth > 15 || ins.vibrato.rate > 63)
    return fail(error, limits, "instrument %zu auto-vibrato is out of range", index + 1);
  return checkEnvelope(ins.volumeEnvelope, limits, index, error);
}

}  // namespace

bool checkModule(const Module& m, const FormatLimits& limits, std::string* error) {
  if (m.title.size() > limits.maxTitleLength || m.title.find('\0') != std::string::npos)
    return fail(error, limits, "the title must be at most %zu characters without NUL",
                limits.maxTitleLength);
  if (m.channels < 1 || m.channels > limits.maxChannels)
    return fail(error, limits, "%d channels; a module holds 1 to %d", m.channels, limits.maxChannels);
  if (m.speed < 1 || m.speed > 31)
    return fail(error, limits, "speed %d; the speed is 1 to 31 ticks per row", m.speed);
  if (m.tempo < 32 || m.tempo > 255)
    return fail(error, limits, "tempo %d; the tempo is 32 to 255", m.tempo);
  if (m.patterns.empty() || int(m.patterns.size()) > limits.maxPatterns)
    return fail(error, limits, "%zu patterns; a module holds 1 to %d", m.patterns.size(), limits.maxPatterns);
  if (m.orders.empty() || int(m.orders.size()) > limits.maxOrders)
    return fail(error, limits, "%zu orders; a module holds 1 to %d", m.orders.size(), limits.maxOrders);
  for (std::size_t i = 0; i < m.orders.size(); ++i) {
    if (m.orders[i] < 0 || m.orders[i] >= int(m.patterns.size()))
      return fail(error, limits, "order %zu names pattern %d, which does not exist", i, m.orders[i]);
  }
  // The order list is known to be non-empty here, so position 0 is always accepted.
  if (m.restartPosition < 0 || m.restartPosition >= int(m.orders.size()))
    return fail(error, limits, "restart position %d is outside the %zu orders", m.restartPosition,
                m.orders.size());
  if (m.instruments.empty() || int(m.instruments.size()) > limits.maxInstruments)
    return fail(error, limits, "%zu instruments; a module holds 1 to %d", m.instruments.size(),
                limits.maxInstruments);
  for (std::size_t i = 0; i < m.instruments.size(); ++i) {
    if (!checkInstrument(m.instruments[i], limits, i, error)) return false;
  }
  for (std::size_t p = 0; p < m.patterns.size(); ++p) {
    const Pattern& pat = m.patterns[p];
    if (pat.rows < 1 || pat.rows > limits.maxRows)
      return fail(error, limits, "pattern %zu has %d rows; a pattern holds 1 to %d rows", p, pat.rows,
                  limits.maxRows);
    // The loops below visit rows × channels cells, so the count must be exact before the first
    // read.
    if (pat.cells.size() != std::size_t(pat.rows) * std::size_t(m.channels))
      return fail(error, limits, "pattern %zu has %zu cells; %d rows of %d channels need %d", p,
                  pat.cells.size(), pat.rows, m.channels, pat.rows * m.channels);
    for (int r = 0; r < pat.rows; ++r) {
      for (int c = 0; c < m.channels; ++c) {
        const Cell& cell = pat.at(r, c, m.channels);
        if (cell.note > kKeyOff)
          return fail(error, limits, "pattern %zu row %d channel %d: note %u is not a note or key-off", p, r,
                      c, unsigned(cell.note));
        // Cells number instruments from 1 and 0 means none, so a value equal to the count names
        // the last one.
        if (cell.instrument > m.instruments.size())
          return fail(error, limits, "pattern %zu row %d channel %d: instrument %u does not exist", p, r, c,
                      unsigned(cell.instrument));
        if (cell.volume != kNoVolume && cell.volume > 64)
          return fail(error, limits, "pattern %zu row %d channel %d: volume %u is above 64", p, r, c,
                      unsigned(cell.volume));
        if (cell.effect != kNoEffect && !supportedEffect(cell.effect))
          return fail(error, limits, "pattern %zu row %d channel %d: effect %02X is not supported", p, r, c,
                      unsigned(cell.effect));
      }
    }
  }
  return true;
}

// Each valid order counts once with all its rows at the initial speed and tempo; jumps, breaks and
// speed effects in the cells are not followed. compose_music cuts its loop at this length, so a
// song whose effects change its length would be cut at the wrong frame.
double plainDurationSeconds(const Module& m) {
  long long rows = 0;
  for (int order : m.orders) {
    // Models that have not passed checkModule are accepted too: orders naming no pattern add
    // nothing.
    if (order >= 0 && order < int(m.patterns.size())) rows += m.patterns[std::size_t(order)].rows;
  }
  if (m.tempo <= 0) return 0.0;
  // A tick lasts 2.5 / tempo seconds and a row lasts speed ticks: 64 rows at speed 6 and tempo 125
  // are 384 ticks of 0.02 s, or 7.68 s.
  return double(rows) * m.speed * 2.5 / m.tempo;
}

}  // namespace music
