// The MO3 writer checked against libopenmpt, with the XM writer's file of the
// same model as the reference.
#include "mo3_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "module.h"
#include "openmpt_support.h"
#include "render.h"
#include "synth.h"
#include "xm_writer.h"

namespace {

using music::Cell;
using music::Module;
using music::SampleStorage;
using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian word; the caller makes sure that at + 3 is inside b. Each byte is widened
// to unsigned before its shift, so a top byte of 0x80 or more does not shift into a sign bit.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// Gives the instrument and its sample the same name. Loop, tuning, volume and envelope keep the
// model's defaults until the caller sets them through instruments.back().
music::Instrument instrument(const char* name, std::vector<std::int16_t> frames, int bits,
                             SampleStorage storage) {
  music::Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.frames = std::move(frames);
  ins.sample.bits = bits;
  ins.sample.storage = storage;
  return ins;
}

// Four channels, two 64-row patterns played 1, 0, 1, four instruments (8-
// and 16-bit, looped and one-shot, every storage kind, envelopes with
// sustain and with a loop, auto-vibrato) and a cell for every effect the writers translate.
Module smallSong() {
  // Several tests rely on the exact figures below: the refusal messages quote its 3 orders, 256
  // cells per pattern, 200 saw frames and 4 envelope points, and the duration test its 192 played
  // rows. Change them together.
  Module m;
  m.title = "writer test";
  // Set before the patterns are made, because emptyPattern sizes its cells by the channel count.
  m.channels = 4;
  m.orders = {1, 0, 1};
  m.patterns = {m.emptyPattern(64), m.emptyPattern(64)};

  std::vector<std::int16_t> square(64), sine(128), noise(3000), saw(200);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 12000 : -12000;
  for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = std::int16_t(20000 * std::sin(i * 6.283185307 / 128));
  music::Signal white = music::whiteNoise(noise.size(), 5);
  // The gain falls in a straight line from 25000 to 1/3000 of that at the last frame, so the
  // one-shot sample fades out instead of stopping abruptly.
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = std::int16_t(white[i] * 25000 * (1.0 - double(i) / double(noise.size())));
  // Rises from -16000 to -16000 + 199 * 160 = 15840, inside the 16-bit range.
  for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = std::int16_t(-16000 + int(i) * 160);

  // Cells name instruments by position counted from 1: square is 1, sine 2, noise 3 and saw 4.
  // Reordering these pushes changes what the patterns below play.
  m.instruments.push_back(instrument("square", square, 8, SampleStorage::Pcm));
  m.instruments.back().sample.loopLength = 64;
  m.instruments.push_back(instrument("sine", sine, 16, SampleStorage::Delta));
  m.instruments.back().sample.loopStart = 0;
  m.instruments.back().sample.loopLength = 128;
  m.instruments.back().sample.relativeNote = 12;
  m.instruments.back().sample.finetune = -20;
  m.instruments.back().volumeEnvelope.points = {{0, 0}, {4, 64}, {20, 40}, {60, 20}};
  // Points count from 0, so the sustain is held at {20, 40}.
  m.instruments.back().volumeEnvelope.sustainPoint = 2;
  m.instruments.back().fadeOut = 1024;
  m.instruments.back().vibrato = {0, 20, 4, 12};
  m.instruments.push_back(instrument("noise", noise, 16, SampleStorage::DeltaPrediction));
  m.instruments.back().sample.panning = 60;
  m.instruments.push_back(instrument("saw", saw, 8, SampleStorage::DeltaPrediction));
  // The loop ends at 100 + 100 = 200, exactly the sample's last frame; one frame more is what the
  // LoopPastTheEnd case expects to be refused.
  m.instruments.back().sample.loopStart = 100;
  m.instruments.back().sample.loopLength = 100;
  m.instruments.back().sample.volume = 40;
  m.instruments.back().volumeEnvelope.points = {{0, 64}, {8, 16}, {16, 64}, {30, 0}};
  m.instruments.back().volumeEnvelope.loopStart = 0;
  m.instruments.back().volumeEnvelope.loopEnd = 2;

  // A cell without a volume has to carry kNoVolume, as 0 is a real volume. Instrument 0 leaves the
  // cell without an instrument number.
  auto note = [](int n, int ins, int vol = music::kNoVolume) {
    Cell c;
    c.note = std::uint8_t(n);
    c.instrument = std::uint8_t(ins);
    c.volume = std::uint8_t(vol);
    return c;
  };
  // Works on a copy of the cell, so an effect can be put on a note or on an empty Cell() alike.
  auto fx = [](Cell c, int effect, int param) {
    c.effect = std::uint8_t(effect);
    c.param = std::uint8_t(param);
    return c;
  };
  for (int p = 0; p < 2; ++p) {
    music::Pattern& pat = m.patterns[std::size_t(p)];
    for (int r = 0; r < 64; r += 8) {
      // The pitch climbs a semitone every 8 rows and wraps after five: row 32 plays 53 and row 40
      // is back at 49. Pattern 1 lies 7 semitones higher, so the two patterns differ and a swapped
      // order list would show.
      pat.at(r, 0, 4) = note(49 + (r / 8) % 5 + 7 * p, 1, 40);
      // The last r is 56, so the key-off lands on row 62 at the latest, still inside the 64 rows.
      pat.at(r + 6, 0, 4).note = music::kKeyOff;
      pat.at(r + 4, 2, 4) = note(49, 3, 48 - r / 2);
    }
    pat.at(0, 1, 4) = note(37 + 3 * p, 2);
    pat.at(2, 1, 4) = fx(Cell(), 0x04, 0x46);       // vibrato
    pat.at(8, 1, 4) = fx(note(44, 2, 50), 0x00, 0x37);  // arpeggio
    pat.at(16, 1, 4) = fx(Cell(), 0x01, 0x08);      // portamento up
    pat.at(20, 1, 4) = fx(Cell(), 0x02, 0x10);      // portamento down
    // Tone portamento. (The MO3 loader moves 3x0 and 8x0 into an empty
    // volume column, where they play alike but read back apart from the XM.)
    pat.at(24, 1, 4) = fx(note(41, 0), 0x03, 0x24);
    pat.at(26, 1, 4) = fx(note(46, 0, 40), 0x03, 0x10);
    pat.at(28, 1, 4) = fx(Cell(), 0x0A, 0x04);      // volume slide down
    pat.at(32, 1, 4) = fx(Cell(), 0x08, 0x34);      // panning
    // For effect 0x0E the high digit of the parameter picks the sub-effect and the low digit is
    // its value: 0x13 is sub-effect 1 by 3, and 0xC2 further down is a cut on tick 2.
    pat.at(36, 1, 4) = fx(Cell(), 0x0E, 0x13);      // fine portamento up
    pat.at(40, 1, 4) = fx(Cell(), 0x10, 0x30);      // global volume
    pat.at(44, 1, 4) = fx(Cell(), 0x14, 0x03);      // key off on tick 3
    pat.at(48, 1, 4) = fx(note(49, 2, 64), 0x09, 0x01);  // sample offset
    // Puts the global volume back to its full 64 after the 0x30 of row 40. Without it the rest of
    // the song would stay quieter, as the setting outlasts the pattern.
    pat.at(52, 1, 4) = fx(Cell(), 0x10, 0x40);
    pat.at(56, 1, 4) = fx(Cell(), 0x0E, 0xC2);      // note cut
    // Notes on rows 0, 16, 32 and 48 with volumes 30, 34, 38 and 42; pattern 1 plays them an
    // octave lower.
    for (int r = 0; r < 64; r += 16) pat.at(r, 3, 4) = note(61 - 12 * p, 4, 30 + r / 4);
  }
  return m;
}

// EXPECT rather than ASSERT, because ASSERT may only stand in functions that return void. After a
// refusal the test is marked as failed but goes on with whatever is in out.
Bytes mo3Of(const Module& m) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(music::writeMo3(m, &out, &error)) << error;
  return out;
}

Bytes xmOf(const Module& m) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(music::writeXm(m, &out, &error)) << error;
  return out;
}

// Plays the song once at 48000 Hz. The result is interleaved stereo, two values for each frame.
std::vector<std::int16_t> render(const Bytes& file) {
  music::Rendered pcm;
  std::string error;
  EXPECT_TRUE(music::renderModule(file, 48000, 1, &pcm, &error)) << error;
  return pcm.frames;
}

// Root mean square over both channels together; an empty render counts as 0, which avoids dividing
// by zero. The tests use it to tell that two equal renders are not just equal silence.
double rms(const std::vector<std::int16_t>& pcm) {
  double sum = 0;
  for (std::int16_t s : pcm) sum += double(s) * s;
  return pcm.empty() ? 0.0 : std::sqrt(sum / double(pcm.size()));
}

TEST(Mo3Compress, MatchesTheFormatNotesWorkedExample) {
  const std::string text = "ABABABABAB";
  // Ten bytes shrink to five. The packed bytes themselves are compared, so a different choice of
  // matches fails here even if it would unpack to the same text.
  EXPECT_EQ(music::mo3Compress(Bytes(text.begin(), text.end())), (Bytes{0x41, 0x61, 0x42, 0x01, 0x80}));
}

TEST(Mo3Writer, LibopenmptLoadsItFromMemoryWithTheModelsCounts) {
  const Module m = smallSong();
  const Bytes file = mo3Of(m);
  // The fixed header is 12 bytes long; stop here if it is short, since the next line takes
  // iterators into it.
  ASSERT_GE(file.size(), 12u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'M', 'O', '3', 5}));

  std::string error;
  LoadedModule mod = loadModule(file, &error);
  ASSERT_TRUE(mod) << error;
  EXPECT_EQ(metadata(mod.get(), "type"), "mo3");
  EXPECT_EQ(metadata(mod.get(), "originaltype"), "xm");
  EXPECT_EQ(metadata(mod.get(), "title"), "writer test");
  EXPECT_EQ(metadata(mod.get(), "warnings"), "");
  EXPECT_EQ(openmpt_module_get_num_channels(mod.get()), 4);
  EXPECT_EQ(openmpt_module_get_num_orders(mod.get()), 3);
  EXPECT_EQ(openmpt_module_get_num_patterns(mod.get()), 2);
  EXPECT_EQ(openmpt_module_get_num_instruments(mod.get()), 4);
  EXPECT_EQ(openmpt_module_get_num_samples(mod.get()), 4);
  // The order list starts with pattern 1, so a writer that ignored it and played 0, 1, 2 would be
  // caught.
  EXPECT_EQ(openmpt_module_get_order_pattern(mod.get(), 0), 1);
  // Three orders of 64 rows make 192 rows, and a row lasts 0.12 s at speed 6 and tempo 125: 192 *
  // 0.12 = 23.04. The loader's figure is allowed a millisecond, the model's own sum only rounding.
  EXPECT_NEAR(openmpt_module_get_duration_seconds(mod.get()), 23.04, 1e-3);
  EXPECT_NEAR(music::plainDurationSeconds(m), 23.04, 1e-9);
}

// Every cell of the MO3 reads back as the XM's does, and notes as the model's
// (libopenmpt numbers C-0 as 1, the XM model as 1 from C-0 too, plus 12).
void expectSameCells(const Module& m, const Bytes& mo3, const Bytes& xm) {
  // A failing ASSERT leaves only this helper, not the test that called it.
  LoadedModule a = loadModule(mo3);
  LoadedModule b = loadModule(xm);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  ASSERT_EQ(openmpt_module_get_num_patterns(a.get()), int(m.patterns.size()));
  for (int p = 0; p < int(m.patterns.size()); ++p) {
    const music::Pattern& pat = m.patterns[std::size_t(p)];
    ASSERT_EQ(openmpt_module_get_pattern_num_rows(a.get(), p), pat.rows);
    for (int r = 0; r < pat.rows; ++r) {
      for (int c = 0; c < m.channels; ++c) {
        // Commands 0 to 5 are libopenmpt's note, instrument, volume effect, effect, volume and
        // parameter: all that a cell holds.
        for (int command = 0; command <= 5; ++command) {
          ASSERT_EQ(openmpt_module_get_pattern_row_channel_command(a.get(), p, r, c, command),
                    openmpt_module_get_pattern_row_channel_command(b.get(), p, r, c, command))
              << "pattern " << p << " row " << r << " channel " << c << " command " << command;
        }
        const Cell& cell = pat.at(r, c, m.channels);
        // The comparison with the XM cannot notice a mistake that both writers share, so the note
        // is also checked against the model. Note 49 must read back as 61, a key-off as 255 and an
        // empty cell as 0.
        const int expected = cell.note == music::kKeyOff ? 255 : cell.note == 0 ? 0 : cell.note + 12;
        ASSERT_EQ(openmpt_module_get_pattern_row_channel_command(a.get(), p, r, c, OPENMPT_MODULE_COMMAND_NOTE),
                  expected)
            << "pattern " << p << " row " << r << " channel " << c;
      }
    }
  }
}

TEST(Mo3Writer, CellsReadBackAsTheXmReferences) {
  const Module m = smallSong();
  expectSameCells(m, mo3Of(m), xmOf(m));
}

TEST(Mo3Writer, RendersTheSamePcmAsTheXmOfTheSameModel) {
  const Module m = smallSong();
  const std::vector<std::int16_t> a = render(mo3Of(m));
  const std::vector<std::int16_t> b = render(xmOf(m));
  ASSERT_EQ(a.size(), b.size());
  // At least 23 of the 23.04 seconds, times two channels. This and the level check below keep two
  // short or silent renders from passing as equal.
  EXPECT_GT(a.size(), std::size_t(2 * 48000 * 23));
  EXPECT_GT(rms(a), 300.0);
  // Both files describe the same module to the same player, so the samples must be equal without
  // any tolerance.
  EXPECT_TRUE(a == b);
}

// A long song whose song data exceeds 32000 bytes, with repeats near and far:
// the compressor uses all three match-length bonuses and repeat distances.
TEST(Mo3Writer, LongSongDataSurvivesCompressionAndShrinks) {
  // Keeps the title, channels and four instruments of the small song and replaces only its
  // patterns and orders.
  Module m = smallSong();
  m.patterns.clear();
  m.orders.clear();
  std::uint32_t seed = 1;
  auto next = [&seed]() {
    // A linear congruential generator with a fixed seed, so every run builds the same song. The
    // unsigned product wraps by definition, and bits 16 to 30 give a value from 0 to 32767.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // 120 patterns of 64 rows and 4 channels are 30720 cells, each pattern played once. That stays
  // within the 256 orders and the 256 rows a pattern that both formats take, so the XM can serve
  // as reference.
  for (int p = 0; p < 120; ++p) {
    music::Pattern pat = m.emptyPattern(64);
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 4; ++c) {
        // About two cells in three stay empty, which leaves repeats for the compressor among the
        // random notes.
        if (next() % 3 != 0) continue;
        Cell& cell = pat.at(r, c, 4);
        // The three ranges stay within what the writers accept: notes 1 to 96, instruments 1 to 4,
        // volumes 0 to 64. The draws share one sequence, so reordering them gives a different
        // song.
        cell.note = std::uint8_t(1 + next() % 96);
        cell.instrument = std::uint8_t(1 + next() % 4);
        cell.volume = std::uint8_t(next() % 65);
      }
    }
    m.patterns.push_back(pat);
    m.orders.push_back(p);
  }
  const Bytes file = mo3Of(m);
  // The header holds the size of the unpacked song data at offset 4 and its packed size at offset
  // 8.
  const std::uint32_t musicSize = le32(file, 4);
  const std::uint32_t compressedSize = le32(file, 8);
  EXPECT_GT(musicSize, 32000u);
  // Literals alone cost 9 bits a byte.
  EXPECT_LT(compressedSize, musicSize);
  // Reading every cell back shows that the packed data also unpacks correctly; the sizes alone
  // would not.
  expectSameCells(m, file, xmOf(m));
}

TEST(Mo3Writer, SongDataShrinksWellBelowLiteralCoding) {
  const Bytes file = mo3Of(smallSong());
  const std::uint32_t musicSize = le32(file, 4);
  const std::uint32_t compressedSize = le32(file, 8);
  // Packed to less than a third. Multiplying avoids the rounding of an integer division.
  EXPECT_LT(compressedSize * 3, musicSize) << musicSize << " bytes packed to " << compressedSize;
}

// A waveform that drives the delta coders through every state: small steps
// (narrow widths), silence, full-range noise, the largest possible jumps.
std::vector<std::int16_t> hardWave() {
  // The parts add up to 3000 + 800 + 1500 + 300 + 2000 + 2 + 100 = 7702 frames.
  std::vector<std::int16_t> w;
  for (int i = 0; i < 3000; ++i) w.push_back(std::int16_t(300 * std::sin(i * 0.05)));
  w.insert(w.end(), 800, 0);
  music::Signal noise = music::whiteNoise(1500, 99);
  for (double v : noise) w.push_back(std::int16_t(std::lround(v * 32767)));
  // Neighbouring frames lie 65535 apart, more than a signed 16-bit difference can hold, so the
  // delta coders have to wrap around.
  for (int i = 0; i < 300; ++i) w.push_back(i % 2 ? 32767 : -32768);
  // A ramp with a constant step of 30, ending at -30000 + 1999 * 30 = 29970.
  for (int i = 0; i < 2000; ++i) w.push_back(std::int16_t(-30000 + i * 30));
  w.push_back(32767);
  w.push_back(-32768);
  w.insert(w.end(), 100, 0);
  return w;
}

struct StorageCase {
  const char* name;
  int bits;
  SampleStorage storage;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class SampleStorageTest : public testing::TestWithParam<StorageCase> {};

// Packs the hard waveform in one storage kind and listens to it: with one output frame for each
// sample frame, a wrongly decoded frame shows up in the PCM. The XM of the same model is the
// reference.
TEST_P(SampleStorageTest, EveryFrameComesBackAsStored) {
  Module m;
  m.title = "storage";
  m.channels = 1;
  m.orders = {0};
  // 16 rows last 1.92 s, or 92160 frames at 48000 Hz, ample for the 7702 frames of the sample.
  m.patterns = {m.emptyPattern(16)};
  m.instruments.push_back(instrument("wave", hardWave(), GetParam().bits, GetParam().storage));
  // At C-4 the sample plays at 48000 Hz, one frame per output frame.
  music::tuneSample(&m.instruments[0].sample, 48000.0, music::noteFrequency(49));
  m.patterns[0].at(0, 0, 1).note = 49;
  m.patterns[0].at(0, 0, 1).instrument = 1;

  const Bytes file = mo3Of(m);
  // The same module with plain samples. Its file has to differ, otherwise a writer that ignored
  // the storage field and stored PCM each time would pass the whole test.
  Module pcm = m;
  pcm.instruments[0].sample.storage = SampleStorage::Pcm;
  if (GetParam().storage != SampleStorage::Pcm) {
    EXPECT_NE(file, mo3Of(pcm));
  }

  const std::vector<std::int16_t> got = render(file);
  EXPECT_GT(rms(got), 300.0);
  EXPECT_TRUE(got == render(xmOf(m)));
  LoadedModule mod = loadModule(file);
  ASSERT_TRUE(mod);
  EXPECT_EQ(metadata(mod.get(), "warnings"), "");
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllVariants, SampleStorageTest,
                         testing::Values(StorageCase{"Pcm8", 8, SampleStorage::Pcm},
                                         StorageCase{"Pcm16", 16, SampleStorage::Pcm},
                                         StorageCase{"Delta8", 8, SampleStorage::Delta},
                                         StorageCase{"Delta16", 16, SampleStorage::Delta},
                                         StorageCase{"Prediction8", 8, SampleStorage::DeltaPrediction},
                                         StorageCase{"Prediction16", 16, SampleStorage::DeltaPrediction}),
                         [](const testing::TestParamInfo<StorageCase>& info) { return info.param.name; });

// Pattern lengths at the format's bounds load with the right row counts.
TEST(Mo3Writer, PatternsOfOneAnd1024RowsLoad) {
  Module m = smallSong();
  // Replaces both patterns, so the note set below is the only one in the song. It sits on row
  // 1023, the last one, to show that the long pattern is read to its end.
  m.patterns = {m.emptyPattern(1), m.emptyPattern(1024)};
  m.patterns[1].at(1023, 0, 4).note = 49;
  m.patterns[1].at(1023, 0, 4).instrument = 1;
  m.orders = {0, 1};
  LoadedModule mod = loadModule(mo3Of(m));
  ASSERT_TRUE(mod);
  EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod.get(), 0), 1);
  EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod.get(), 1), 1024);
  EXPECT_EQ(openmpt_module_get_pattern_row_channel_command(mod.get(), 1, 1023, 0, OPENMPT_MODULE_COMMAND_NOTE), 61);
}

// One change to a fresh smallSong() and the exact message expected from each writer.
struct RefusalCase {
  const char* name;
  std::function<void(Module&)> change;
  const char* mo3Error;  // nullptr: MO3 holds it
  const char* xmError;   // nullptr: XM holds it
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, WritersRefuseWhatTheirFormatCannotHold) {
  Module m = smallSong();
  GetParam().change(m);
  // Both writers have the same signature, so one loop can hold each to its own expected message.
  const std::pair<const char*, bool (*)(const Module&, Bytes*, std::string*)> writers[] = {
      {GetParam().mo3Error, music::writeMo3}, {GetParam().xmError, music::writeXm}};
  for (const auto& w : writers) {
    // The output starts with known bytes to prove that a refusing writer leaves it untouched,
    // while an accepting one replaces it with a real file.
    Bytes out = {1, 2, 3};
    std::string error;
    const bool ok = w.second(m, &out, &error);
    if (w.first) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, w.first);
      EXPECT_EQ(out, (Bytes{1, 2, 3}));
    } else {
      EXPECT_TRUE(ok) << error;
      EXPECT_GT(out.size(), 3u);
    }
  }
}


// The messages count patterns, rows, channels, orders and envelope points from 0 but instruments
// from 1: instruments[3] is reported as instrument 4. Most changes go just past a limit, and where
// MO3 allows more than XM, a case between the two limits shows that only XM refuses.
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusalTest,
    testing::Values(
        RefusalCase{"ZeroRows", [](Module& m) { m.patterns[1] = m.emptyPattern(0); },
                    "MO3: pattern 1 has 0 rows; a pattern holds 1 to 1024 rows",
                    "XM: pattern 1 has 0 rows; a pattern holds 1 to 256 rows"},
        RefusalCase{"Rows1025", [](Module& m) { m.patterns[0] = m.emptyPattern(1025); },
                    "MO3: pattern 0 has 1025 rows; a pattern holds 1 to 1024 rows",
                    "XM: pattern 0 has 1025 rows; a pattern holds 1 to 256 rows"},
        RefusalCase{"Rows257OnlyXmRefuses", [](Module& m) { m.patterns[0] = m.emptyPattern(257); }, nullptr,
                    "XM: pattern 0 has 257 rows; a pattern holds 1 to 256 rows"},
        RefusalCase{"ZeroChannels",
                    [](Module& m) {
                      // The patterns are made again after the channel count changes, so that their
                      // cells match it. Otherwise the module would have a second error, the wrong
                      // number of cells, next to the one under test.
                      m.channels = 0;
                      m.patterns = {m.emptyPattern(64), m.emptyPattern(64)};
                    },
                    "MO3: 0 channels; a module holds 1 to 64", "XM: 0 channels; a module holds 1 to 32"},
        RefusalCase{"Channels33OnlyXmRefuses",
                    [](Module& m) {
                      // One above XM's 32 channels and well inside MO3's 64.
                      m.channels = 33;
                      m.patterns = {m.emptyPattern(64), m.emptyPattern(64)};
                    },
                    nullptr, "XM: 33 channels; a module holds 1 to 32"},
        RefusalCase{"Channels65",
                    [](Module& m) {
                      // One above the larger of the two limits, so both writers refuse.
                      m.channels = 65;
                      m.patterns = {m.emptyPattern(64), m.emptyPattern(64)};
                    },
                    "MO3: 65 channels; a module holds 1 to 64", "XM: 65 channels; a module holds 1 to 32"},
        RefusalCase{"CellsDoNotMatchRows", [](Module& m) { m.patterns[0].cells.pop_back(); },
                    "MO3: pattern 0 has 255 cells; 64 rows of 4 channels need 256",
                    "XM: pattern 0 has 255 cells; 64 rows of 4 channels need 256"},
        RefusalCase{"MissingPattern", [](Module& m) { m.orders.push_back(2); },
                    "MO3: order 3 names pattern 2, which does not exist",
                    "XM: order 3 names pattern 2, which does not exist"},
        RefusalCase{"NoOrders", [](Module& m) { m.orders.clear(); }, "MO3: 0 orders; a module holds 1 to 256",
                    "XM: 0 orders; a module holds 1 to 256"},
        RefusalCase{"Instruments129",
                    [](Module& m) { m.instruments.resize(129, m.instruments[0]); }, nullptr,
                    "XM: 129 instruments; a module holds 1 to 128"},
        RefusalCase{"Instruments256",
                    [](Module& m) { m.instruments.resize(256, m.instruments[0]); },
                    "MO3: 256 instruments; a module holds 1 to 255",
                    "XM: 256 instruments; a module holds 1 to 128"},
        RefusalCase{"MissingInstrument", [](Module& m) { m.patterns[0].at(3, 2, 4).instrument = 5; },
                    "MO3: pattern 0 row 3 channel 2: instrument 5 does not exist",
                    "XM: pattern 0 row 3 channel 2: instrument 5 does not exist"},
        RefusalCase{"LoudVolume", [](Module& m) { m.patterns[1].at(5, 0, 4).volume = 65; },
                    "MO3: pattern 1 row 5 channel 0: volume 65 is above 64",
                    "XM: pattern 1 row 5 channel 0: volume 65 is above 64"},
        RefusalCase{"NotANote", [](Module& m) { m.patterns[1].at(5, 0, 4).note = 98; },
                    "MO3: pattern 1 row 5 channel 0: note 98 is not a note or key-off",
                    "XM: pattern 1 row 5 channel 0: note 98 is not a note or key-off"},
        RefusalCase{"UnsupportedEffect", [](Module& m) { m.patterns[0].at(9, 3, 4).effect = 0x07; },
                    "MO3: pattern 0 row 9 channel 3: effect 07 is not supported",
                    "XM: pattern 0 row 9 channel 3: effect 07 is not supported"},
        RefusalCase{"LoopPastTheEnd", [](Module& m) { m.instruments[3].sample.loopLength = 101; },
                    "MO3: instrument 4 sample loop 100+101 runs past its 200 frames",
                    "XM: instrument 4 sample loop 100+101 runs past its 200 frames"},
        RefusalCase{"SampleBits", [](Module& m) { m.instruments[0].sample.bits = 12; },
                    "MO3: instrument 1 sample has 12 bits; samples have 8 or 16",
                    "XM: instrument 1 sample has 12 bits; samples have 8 or 16"},
        RefusalCase{"EnvelopeTicksFall", [](Module& m) { m.instruments[1].volumeEnvelope.points[2].tick = 4; },
                    "MO3: instrument 2 envelope ticks must rise (point 2)",
                    "XM: instrument 2 envelope ticks must rise (point 2)"},
        RefusalCase{"SustainOutsideEnvelope", [](Module& m) { m.instruments[1].volumeEnvelope.sustainPoint = 4; },
                    "MO3: instrument 2 sustain point 4 is not one of its 4 points",
                    "XM: instrument 2 sustain point 4 is not one of its 4 points"},
        RefusalCase{"ThirteenEnvelopePoints",
                    [](Module& m) {
                      // The envelope has 4 points ending at tick 60; nine more follow at 65, 70
                      // and so on up to 105. The ticks keep rising, so the count of 13 is the only
                      // thing to refuse.
                      auto& points = m.instruments[1].volumeEnvelope.points;
                      while (points.size() < 13) points.push_back({std::uint16_t(points.back().tick + 5), 10});
                    },
                    "MO3: instrument 2 has 13 envelope points; at most 12 fit",
                    "XM: instrument 2 has 13 envelope points; at most 12 fit"},
        RefusalCase{"LongTitleOnlyXmRefuses", [](Module& m) { m.title = "a title of 21 letters"; }, nullptr,
                    "XM: the title must be at most 20 characters without NUL"},
        RefusalCase{"TempoTooSlow", [](Module& m) { m.tempo = 31; }, "MO3: tempo 31; the tempo is 32 to 255",
                    "XM: tempo 31; the tempo is 32 to 255"},
        RefusalCase{"RestartOutsideOrders", [](Module& m) { m.restartPosition = 3; },
                    "MO3: restart position 3 is outside the 3 orders",
                    "XM: restart position 3 is outside the 3 orders"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
