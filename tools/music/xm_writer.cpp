// Layout written here: the 60-byte identification and the song header with
// its 256-entry order table, then each pattern (9-byte header and packed
// cells), then each instrument (263-byte header, one 40-byte sample header,
// the sample's delta-coded waveform).
#include "xm_writer.h"

#include "byte_writer.h"

#include <algorithm>
#include <cstddef>

namespace music {

namespace {

using Bytes = std::vector<std::uint8_t>;


// Packed cell: a flag byte (0x80 | which fields follow) then the fields.
void putCell(Bytes& b, const Cell& c) {
  std::uint8_t flags = 0x80;
  const bool hasEffect = c.effect != kNoEffect && !(c.effect == 0 && c.param == 0);
  if (c.note != kNoNote) flags |= 0x01;
  if (c.instrument != 0) flags |= 0x02;
  if (c.volume != kNoVolume) flags |= 0x04;
  if (hasEffect) flags |= 0x08 | 0x10;
  put8(b, flags);
  if (c.note != kNoNote) put8(b, c.note);
  if (c.instrument != 0) put8(b, c.instrument);
  if (c.volume != kNoVolume) put8(b, 0x10u + c.volume);
  if (hasEffect) {
    put8(b, c.effect);
    put8(b, c.param);
  }
}

void putEnvelopePoints(Bytes& b, const Envelope& env) {
  for (std::size_t i = 0; i < 12; ++i) {
    if (i < env.points.size()) {
      put16(b, env.points[i].tick);
      put16(b, env.points[i].value);
    } else {
      put32(b, 0);
    }
  }
}

void putInstrument(Bytes& b, const Instrument& ins) {
  const Sample& s = ins.sample;
  const Envelope& env = ins.volumeEnvelope;
  put32(b, 263);  // instrument header size
  putFixed(b, ins.name, 22);
  put8(b, 0);   // type
  put16(b, 1);  // one sample
  put32(b, 40);  // sample header size
  b.insert(b.end(), 96, 0);  // every note plays sample 0
  putEnvelopePoints(b, env);
  putEnvelopePoints(b, Envelope());
  put8(b, unsigned(env.points.size()));
  put8(b, 0);  // panning points
  put8(b, unsigned(std::max(env.sustainPoint, 0)));
  put8(b, unsigned(std::max(env.loopStart, 0)));
  put8(b, unsigned(std::max(env.loopEnd, 0)));
  b.insert(b.end(), 3, 0);  // panning sustain and loop
  std::uint8_t volumeType = 0;
  if (!env.points.empty()) {
    volumeType = 0x01;
    if (env.sustainPoint >= 0) volumeType |= 0x02;
    if (env.loopStart >= 0) volumeType |= 0x04;
  }
  put8(b, volumeType);
  put8(b, 0);  // panning envelope off
  put8(b, ins.vibrato.type);
  put8(b, ins.vibrato.sweep);
  put8(b, ins.vibrato.depth);
  put8(b, ins.vibrato.rate);
  put16(b, ins.fadeOut);
  b.insert(b.end(), 22, 0);  // reserved, up to the 263 bytes

  const std::uint32_t bytesPerFrame = s.bits == 16 ? 2 : 1;
  const bool loop = s.loopLength > 0;
  put32(b, std::uint32_t(s.frames.size()) * bytesPerFrame);
  put32(b, loop ? s.loopStart * bytesPerFrame : 0);
  put32(b, loop ? s.loopLength * bytesPerFrame : 0);
  put8(b, s.volume);
  put8(b, std::uint8_t(s.finetune));
  put8(b, (loop ? 0x01u : 0u) | (s.bits == 16 ? 0x10u : 0u));
  put8(b, s.panning);
  put8(b, std::uint8_t(s.relativeNote));
  put8(b, 0);  // plain deltas
  putFixed(b, s.name, 22);

  // XM stores each frame as the difference to the one before.
  int previous = 0;
  for (std::int16_t f : s.frames) {
    int v = s.bits == 8 ? (f >> 8) : f;
    if (s.bits == 8) {
      put8(b, unsigned(v - previous) & 0xFF);
    } else {
      put16(b, unsigned(v - previous) & 0xFFFF);
    }
    previous = v;
  }
}

}  // namespace

const FormatLimits& xmLimits() {
  static const FormatLimits limits = {"XM", 32, 256, 256, 256, 128, 20, 22, 0x10000000u, 12};
  return limits;
}

bool writeXm(const Module& m, std::vector<std::uint8_t>* out, std::string* error) {
  if (!checkModule(m, xmLimits(), error)) return false;
  Bytes b;
  const std::string id = "Extended Module: ";
  b.insert(b.end(), id.begin(), id.end());
  putFixed(b, m.title, 20);
  put8(b, 0x1A);
  putFixed(b, "Quorvindalex music", 20);
  put16(b, 0x0104);
  put32(b, 276);  // header size, counted from this field
  put16(b, unsigned(m.orders.size()));
  put16(b, unsigned(m.restartPosition));
  put16(b, unsigned(m.channels));
  put16(b, unsigned(m.patterns.size()));
  put16(b, unsigned(m.instruments.size()));
  put16(b, 1);  // linear frequency table
  put16(b, unsigned(m.speed));
  put16(b, unsigned(m.tempo));
  for (std::size_t i = 0; i < 256; ++i) put8(b, i < m.orders.size() ? unsigned(m.orders[i]) : 0);

  for (const Pattern& p : m.patterns) {
    Bytes packed;
    for (int r = 0; r < p.rows; ++r) {
      for (int c = 0; c < m.channels; ++c) putCell(packed, p.at(r, c, m.channels));
    }
    // At most 256 rows of 32 six-byte cells: always below 64 KiB.
    put32(b, 9);
    put8(b, 0);
    put16(b, unsigned(p.rows));
    put16(b, unsigned(packed.size()));
    b.insert(b.end(), packed.begin(), packed.end());
  }
  for (const Instrument& ins : m.instruments) putInstrument(b, ins);
  out->swap(b);
  return true;
}

}  // namespace music
