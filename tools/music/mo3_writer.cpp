// Layout of the file written here (all integers little-endian):
//   "MO3", version 5, u32 song-data size, u32 compressed size,
//   the compressed song data, then each sample's waveform back to back.
// Song data: title\0, message\0, a 422-byte header, the order list, the
// pattern-to-track table, the row counts, the tracks, 826-byte instrument
// records and 41-byte sample records (each after its name\0 and filename\0).
#include "mo3_writer.h"

#include "byte_writer.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace music {

namespace {

using Bytes = std::vector<std::uint8_t>;


// Track command codes.
constexpr std::uint8_t kCmdNote = 0x01;
constexpr std::uint8_t kCmdInstrument = 0x02;
constexpr std::uint8_t kCmdVolume = 0x0F;

// XM effect number -> track command; 0 where none exists.
std::uint8_t effectCommand(std::uint8_t effect) {
  switch (effect) {
    case 0x00: return 0x03;
    case 0x01: return 0x04;
    case 0x02: return 0x05;
    case 0x03: return 0x06;
    case 0x04: return 0x07;
    case 0x08: return 0x0B;
    case 0x09: return 0x0C;
    case 0x0A: return 0x0D;
    case 0x0B: return 0x0E;
    case 0x0D: return 0x10;
    case 0x0E: return 0x11;
    case 0x0F: return 0x12;
    case 0x10: return 0x16;
    case 0x14: return 0x18;
    default: return 0;
  }
}

// The commands of one cell. The volume goes after note and instrument and
// before the effect, so it always lands in the volume column.
Bytes cellCommands(const Cell& c) {
  Bytes cmd;
  if (c.note == kKeyOff) {
    cmd.insert(cmd.end(), {kCmdNote, 0xFF});
  } else if (c.note != kNoNote) {
    cmd.insert(cmd.end(), {kCmdNote, std::uint8_t(c.note - 1)});
  }
  if (c.instrument != 0) cmd.insert(cmd.end(), {kCmdInstrument, std::uint8_t(c.instrument - 1)});
  if (c.volume != kNoVolume) cmd.insert(cmd.end(), {kCmdVolume, c.volume});
  // Effect 0 with parameter 0 is an empty effect column in XM.
  if (c.effect != kNoEffect && !(c.effect == 0 && c.param == 0))
    cmd.insert(cmd.end(), {effectCommand(c.effect), c.param});
  return cmd;
}

// One pattern column as events: runs of up to 15 equal cells, trailing empty
// rows left out, ended by a zero byte.
Bytes encodeTrack(const Pattern& p, int channel, int channels) {
  int last = p.rows - 1;
  while (last >= 0 && p.at(last, channel, channels).empty()) --last;
  Bytes track;
  int row = 0;
  while (row <= last) {
    const Cell& cell = p.at(row, channel, channels);
    int run = 1;
    while (run < 15 && row + run <= last && p.at(row + run, channel, channels) == cell) ++run;
    Bytes cmd = cellCommands(cell);
    put8(track, unsigned(run << 4) | unsigned(cmd.size() / 2));
    track.insert(track.end(), cmd.begin(), cmd.end());
    row += run;
  }
  put8(track, 0);
  return track;
}

void putEnvelope(Bytes& b, const Envelope& env) {
  const std::size_t start = b.size();
  b.resize(start + 106, 0);
  if (env.points.empty()) return;
  std::uint8_t flags = 0x01;
  if (env.sustainPoint >= 0) flags |= 0x02;
  if (env.loopStart >= 0) flags |= 0x04;
  b[start] = flags;
  b[start + 1] = std::uint8_t(env.points.size());
  // XM keeps one sustain point: start and end name the same node.
  b[start + 2] = std::uint8_t(std::max(env.sustainPoint, 0));
  b[start + 3] = std::uint8_t(std::max(env.sustainPoint, 0));
  b[start + 4] = std::uint8_t(std::max(env.loopStart, 0));
  b[start + 5] = std::uint8_t(std::max(env.loopEnd, 0));
  for (std::size_t i = 0; i < env.points.size(); ++i) {
    std::size_t at = start + 6 + i * 4;
    b[at] = std::uint8_t(env.points[i].tick);
    b[at + 1] = std::uint8_t(env.points[i].tick >> 8);
    b[at + 2] = env.points[i].value;
    b[at + 3] = 0;
  }
}

void putInstrument(Bytes& b, const Instrument& ins, std::size_t sampleIndex) {
  putString(b, ins.name);
  putString(b, "");
  put32(b, 0);  // flags
  for (unsigned note = 0; note < 120; ++note) {
    put16(b, note);
    put16(b, unsigned(sampleIndex));
  }
  putEnvelope(b, ins.volumeEnvelope);
  putEnvelope(b, Envelope());  // panning
  putEnvelope(b, Envelope());  // pitch
  put8(b, ins.vibrato.type);
  put8(b, ins.vibrato.sweep);
  put8(b, ins.vibrato.depth);
  put8(b, ins.vibrato.rate);
  put16(b, ins.fadeOut);
  put8(b, 0);  // MIDI channel
  put8(b, 0);  // MIDI bank
  put8(b, 0);  // MIDI program
  put8(b, 0);  // pitch-bend range
  put8(b, 128);  // global volume
  put16(b, 0xFFFF);  // panning: not set
  b.insert(b.end(), 11, 0);  // new-note action .. filter resonance
}

// The two delta codecs: per frame, the (predicted) difference d is mapped to
// v = 2d+1 or -2d-2, sent as a high part in continue-bit groups followed by
// `width` low bits; width follows the size of recent values.
class BitWriter {
 public:
  void bit(unsigned b) {
    if (used_ == 0) bytes.push_back(0);
    if (b) bytes.back() = std::uint8_t(bytes.back() | (0x80u >> used_));
    used_ = (used_ + 1) & 7;
  }
  Bytes bytes;

 private:
  unsigned used_ = 0;
};

int highestBit(std::uint32_t v) {
  int i = 0;
  while (v >> (i + 1)) ++i;
  return i;
}

Bytes encodeDeltaSample(const std::vector<int>& values, int bits, bool prediction) {
  BitWriter out;
  const int range = 1 << bits;
  const int minValue = -(range / 2);
  const int maxValue = range / 2 - 1;
  auto wrap = [&](int v) {
    v &= range - 1;
    return v > maxValue ? v - range : v;
  };
  int width = bits == 8 ? 4 : 8;
  int prev = 0;
  int pred = 0;
  for (int s : values) {
    const int d = wrap(s - (prediction ? pred : prev));
    const std::uint32_t v = d >= 0 ? std::uint32_t(2 * d + 1) : std::uint32_t(-2 * d - 2);
    const std::uint32_t high = v >> width;
    if (bits == 8 || width >= 5) {
      int digits = high ? highestBit(high) + 1 : 1;
      for (int i = digits - 1; i >= 0; --i) {
        out.bit((high >> i) & 1);
        out.bit(i > 0 ? 1 : 0);
      }
    } else {
      int digits = high ? highestBit(high) + 1 : 1;
      if (digits & 1) ++digits;
      for (int i = digits - 2; i >= 0; i -= 2) {
        out.bit((high >> (i + 1)) & 1);
        out.bit((high >> i) & 1);
        out.bit(i > 0 ? 1 : 0);
      }
    }
    for (int i = width - 1; i >= 0; --i) out.bit((v >> i) & 1);
    const int c = v < 4 ? 1 : highestBit(v);
    width = (width + c) >> 1;
    if (prediction) {
      int next = 2 * s + (d >> 1) - prev;
      pred = std::min(std::max(next, minValue), maxValue);
    }
    prev = s;
  }
  return out.bytes;
}

std::vector<int> sampleValues(const Sample& s) {
  std::vector<int> values;
  values.reserve(s.frames.size());
  for (std::int16_t f : s.frames) values.push_back(s.bits == 8 ? (f >> 8) : f);
  return values;
}

// The stored waveform of one sample and the compressed size for its record
// (0 for plain PCM).
Bytes sampleData(const Sample& s, std::int32_t* compressedSize, std::uint16_t* codecFlag) {
  const std::vector<int> values = sampleValues(s);
  *compressedSize = 0;
  *codecFlag = 0;
  if (values.empty()) return Bytes();
  if (s.storage == SampleStorage::Pcm) {
    Bytes data;
    for (int v : values) {
      if (s.bits == 8) {
        put8(data, unsigned(v) & 0xFF);
      } else {
        put16(data, unsigned(v) & 0xFFFF);
      }
    }
    return data;
  }
  const bool prediction = s.storage == SampleStorage::DeltaPrediction;
  Bytes data = encodeDeltaSample(values, s.bits, prediction);
  *compressedSize = std::int32_t(data.size());
  *codecFlag = prediction ? 0x4000 : 0x2000;
  return data;
}

void putSampleRecord(Bytes& b, const Sample& s, std::int32_t compressedSize, std::uint16_t codecFlag) {
  putString(b, s.name);
  putString(b, "");
  put32(b, std::uint32_t(s.finetune + 128));
  put8(b, std::uint8_t(s.relativeNote));
  put8(b, s.volume);
  put16(b, s.panning);
  put32(b, std::uint32_t(s.frames.size()));
  const bool loop = s.loopLength > 0;
  put32(b, loop ? s.loopStart : 0);
  put32(b, loop ? s.loopStart + s.loopLength : 0);
  std::uint16_t flags = codecFlag;
  if (s.bits == 16) flags |= 0x0001;
  if (loop) flags |= 0x0010;
  put16(b, flags);
  b.insert(b.end(), 4, 0);  // auto-vibrato: the instrument's counts in XM
  put8(b, 64);              // global volume
  put32(b, 0);              // sustain loop
  put32(b, 0);
  put32(b, std::uint32_t(compressedSize));
  put16(b, 0);  // encoder delay
}

void putHeader(Bytes& b, const Module& m, std::size_t tracks) {
  put8(b, unsigned(m.channels));
  put16(b, unsigned(m.orders.size()));
  put16(b, unsigned(m.restartPosition));
  put16(b, unsigned(m.patterns.size()));
  put16(b, unsigned(tracks));
  put16(b, unsigned(m.instruments.size()));
  put16(b, unsigned(m.instruments.size()));
  put8(b, unsigned(m.speed));
  put8(b, unsigned(m.tempo));
  put32(b, 0x00020001);  // XM original, linear frequency slides
  put8(b, 128);          // global volume
  put8(b, 128);          // pan separation
  put8(b, std::uint8_t(std::int8_t(-4)));  // sample pre-amp 48, the usual mix level
  b.insert(b.end(), 64, 64);   // channel volumes
  b.insert(b.end(), 64, 128);  // channel panning
  b.insert(b.end(), 16 + 256, 0);  // no MIDI macros
}

}  // namespace

const FormatLimits& mo3Limits() {
  // Orders are bytes, so 256 patterns are reachable; instrument counts stay
  // below 256; the header keeps settings for 64 channels.
  static const FormatLimits limits = {"MO3", 64, 1024, 256, 256, 255, 255, 255, 0x10000000u, 12};
  return limits;
}

bool writeMo3(const Module& m, std::vector<std::uint8_t>* out, std::string* error) {
  if (!checkModule(m, mo3Limits(), error)) return false;

  std::map<Bytes, std::size_t> trackIndex;
  std::vector<const Bytes*> tracks;
  std::vector<std::size_t> table;
  for (const Pattern& p : m.patterns) {
    for (int c = 0; c < m.channels; ++c) {
      auto inserted = trackIndex.emplace(encodeTrack(p, c, m.channels), tracks.size());
      if (inserted.second) tracks.push_back(&inserted.first->first);
      table.push_back(inserted.first->second);
    }
  }
  if (tracks.size() > 0xFFFF) {
    if (error) *error = "MO3: the patterns need more than 65535 distinct tracks";
    return false;
  }

  Bytes music;
  putString(music, m.title);
  putString(music, "");
  putHeader(music, m, tracks.size());
  for (int order : m.orders) put8(music, unsigned(order));
  for (std::size_t t : table) put16(music, unsigned(t));
  for (const Pattern& p : m.patterns) put16(music, unsigned(p.rows));
  for (const Bytes* t : tracks) {
    put32(music, std::uint32_t(t->size()));
    music.insert(music.end(), t->begin(), t->end());
  }
  for (std::size_t i = 0; i < m.instruments.size(); ++i) putInstrument(music, m.instruments[i], i);

  Bytes samples;
  for (const Instrument& ins : m.instruments) {
    std::int32_t compressedSize = 0;
    std::uint16_t codecFlag = 0;
    Bytes data = sampleData(ins.sample, &compressedSize, &codecFlag);
    putSampleRecord(music, ins.sample, compressedSize, codecFlag);
    samples.insert(samples.end(), data.begin(), data.end());
  }

  const Bytes packed = mo3Compress(music);
  Bytes file = {'M', 'O', '3', 5};
  put32(file, std::uint32_t(music.size()));
  put32(file, std::uint32_t(packed.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  file.insert(file.end(), samples.begin(), samples.end());
  out->swap(file);
  return true;
}

}  // namespace music
