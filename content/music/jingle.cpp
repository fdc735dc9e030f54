// "jingle" — the demo's music.
//
// A minor, 125 BPM, four bars of four beats per 64-row pattern (one row is a
// sixteenth note), 16 bars in all: 256 rows at speed 6 = 30.72 s, exactly
// one turn of the scene's 1536-frame animation. The song loops to its start.
//
//   pattern 0  intro   pad swells and a soft pluck arpeggio; bass, hats and a
//                      noise riser come in during the second half
//   pattern 1  build   four-on-the-floor kick, bouncing bass, hats, snare
//                      roll and riser in the last bar
//   pattern 2  main A  crash, full beat, the lead melody with its echo
//   pattern 3  main B  the melody climbs, the harmony turns to E major and a
//                      snare fill drops back into the intro's A minor
//
// Chords, one per bar:   Am F C G | Am F C G | Am F C G | Am F G E
//
// To change the music: edit the phrases below (one token per row, see
// tools/music/score.h), rebuild, and listen to content/jingle.wav in the
// build folder.
#include "jingle.h"

#include <cmath>
#include <utility>

#include "score.h"
#include "synth.h"

namespace music {

namespace {

constexpr double kRate = 44100.0;

// Channels.
enum { kKick, kSnare, kHats, kBass, kArp, kPad1, kPad2, kPad3, kLead, kEcho, kCrash, kRiser, kChannels };

// Instruments (1-based, as in the pattern cells).
enum { iKick = 1, iSnare, iHat, iOpenHat, iBass, iPluck, iPad, iLead, iCrash, iRiser };

constexpr int C4 = 49;  // XM note number of middle C

std::size_t frames(double seconds) { return std::size_t(seconds * kRate); }

// A drum or effect: plays at 44100 Hz on C-4.
Instrument drum(const char* name, const Signal& signal, int bits, SampleStorage storage, int pan = 128) {
  Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.frames = toFrames(signal, 0.95);
  ins.sample.bits = bits;
  ins.sample.storage = storage;
  ins.sample.panning = std::uint8_t(pan);
  tuneSample(&ins.sample, kRate, noteFrequency(C4));
  return ins;
}

Instrument kick() {
  Signal body = sweptSine(kRate, frames(0.40), 170.0, 46.0, 0.035);
  decay(&body, kRate, 0.0005, 0.16);
  Signal click = whiteNoise(frames(0.01), 11);
  filter(&click, FilterKind::LowPass, kRate, 2500.0, 0.7);
  decay(&click, kRate, 0.0, 0.002);
  mix(&body, click, 0.5);
  fadeTail(&body, kRate, 0.05);
  return drum("kick", body, 16, SampleStorage::Pcm);
}

Instrument snare() {
  Signal tone = sweptSine(kRate, frames(0.28), 260.0, 185.0, 0.02);
  decay(&tone, kRate, 0.0005, 0.045);
  Signal noise = whiteNoise(frames(0.28), 22);
  filter(&noise, FilterKind::HighPass, kRate, 1200.0, 0.7);
  filter(&noise, FilterKind::LowPass, kRate, 9000.0, 0.7);
  decay(&noise, kRate, 0.001, 0.075);
  mix(&noise, tone, 1.4);
  fadeTail(&noise, kRate, 0.04);
  return drum("snare", noise, 16, SampleStorage::Delta);
}

Instrument cymbal(const char* name, double seconds, double decaySeconds, std::uint32_t seed,
                  SampleStorage storage, int pan) {
  Signal noise = whiteNoise(frames(seconds), seed);
  filter(&noise, FilterKind::HighPass, kRate, 3500.0, 0.7);
  Signal ring = whiteNoise(frames(seconds), seed + 1);
  filter(&ring, FilterKind::BandPass, kRate, 5200.0, 6.0);
  mix(&noise, ring, 2.0);
  decay(&noise, kRate, 0.002, decaySeconds);
  fadeTail(&noise, kRate, seconds * 0.4);
  return drum(name, noise, 8, storage, pan);
}

Instrument riser() {
  Signal noise = whiteNoise(frames(1.92), 77);
  sweepLowPass(&noise, kRate, 300.0, 12000.0);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    const double t = double(i) / double(noise.size());
    noise[i] *= t * t * t;
  }
  fadeTail(&noise, kRate, 0.01);
  return drum("riser", noise, 8, SampleStorage::Delta);
}

// Looped tones are sampled `period` frames per cycle of their base note, so
// every partial closes the loop exactly.
Instrument loopedInstrument(const char* name, int baseNote, int period, const Signal& signal,
                            std::uint32_t loopStart, SampleStorage storage) {
  Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.frames = toFrames(signal, 0.9);
  ins.sample.loopStart = loopStart;
  ins.sample.loopLength = std::uint32_t(signal.size()) - loopStart;
  ins.sample.storage = storage;
  const double base = noteFrequency(baseNote);
  tuneSample(&ins.sample, base * period, base);
  return ins;
}

// A saw through a resonant low-pass whose cutoff falls from bright to dark in
// the first 0.4 s; from then on the tone is steady and one cycle loops.
Instrument bass() {
  const int baseNote = 34;  // A-2, 110 Hz
  const int period = 400;
  const double rate = noteFrequency(baseNote) * period;
  const double settle = 0.4;
  auto amplitude = [](int k, double t) {
    const double f = k * 110.0;
    const double cutoff = 320.0 + 2400.0 * std::exp(-std::fmin(t, 0.4) / 0.08);
    const double x = f / cutoff;
    const double q = 2.2;
    const double response = 1.0 / std::sqrt((1.0 - x * x) * (1.0 - x * x) + (x / q) * (x / q));
    return (k == 1 ? 1.6 : 1.0) * response / k;
  };
  const std::size_t loopStart = std::size_t(std::ceil(settle * rate / period)) * period;
  Signal tone = additive(rate, rate / period, loopStart + period, amplitude, 9000.0);
  Instrument ins = loopedInstrument("bass", baseNote, period, tone, std::uint32_t(loopStart), SampleStorage::Pcm);
  ins.volumeEnvelope.points = {{0, 64}, {6, 46}, {40, 38}};
  ins.volumeEnvelope.sustainPoint = 2;
  ins.fadeOut = 1500;
  return ins;
}

// A plucked string: every harmonic decays, the higher ones faster.
Instrument pluck() {
  auto amplitude = [](int k, double t) {
    return std::pow(double(k), -1.1) * std::exp(-t * (4.0 + 1.6 * k)) * (k % 2 ? 1.0 : 0.7);
  };
  Signal tone = additive(kRate, noteFrequency(58), frames(0.7), amplitude, 10000.0);
  decay(&tone, kRate, 0.002, 10.0);
  fadeTail(&tone, kRate, 0.08);
  Instrument ins;
  ins.name = "pluck";
  ins.sample.name = "pluck";
  ins.sample.frames = toFrames(tone, 0.9);
  ins.sample.storage = SampleStorage::DeltaPrediction;
  ins.sample.panning = 104;
  tuneSample(&ins.sample, kRate, noteFrequency(58));
  return ins;
}

// Five detuned saws, softened: one loop holds 128 cycles of the middle one.
Instrument pad() {
  const int period = 256;
  Signal tone = loopedTone(std::size_t(period) * 128, {128, 127, 129, 126, 130}, {1.0, 0.8, 0.8, 0.45, 0.45},
                           [](int k) { return 1.0 / (k * (1.0 + (k / 5.0) * (k / 5.0))); }, 24);
  Instrument ins = loopedInstrument("pad", 46, period, tone, 0, SampleStorage::Delta);
  ins.volumeEnvelope.points = {{0, 0}, {18, 64}, {50, 50}};
  ins.volumeEnvelope.sustainPoint = 2;
  ins.fadeOut = 700;
  return ins;
}

// Two slightly detuned pulses with a gentle vibrato.
Instrument lead() {
  const int period = 128;
  Signal tone = loopedTone(std::size_t(period) * 200, {200, 201}, {1.0, 0.7},
                           [](int k) {
                             const double pulse = std::fabs(std::sin(3.14159265358979 * k * 0.3)) / k;
                             return pulse / (1.0 + (k / 8.0) * (k / 8.0));
                           },
                           18);
  Instrument ins = loopedInstrument("lead", 58, period, tone, 0, SampleStorage::Pcm);
  ins.volumeEnvelope.points = {{0, 0}, {2, 64}, {12, 52}};
  ins.volumeEnvelope.sustainPoint = 2;
  ins.fadeOut = 1000;
  ins.vibrato.type = 0;
  ins.vibrato.sweep = 40;
  ins.vibrato.depth = 3;
  ins.vibrato.rate = 10;
  return ins;
}

// Chords, one per bar.
struct Chord {
  const char* pad[3];    // pad voices
  const char* arp[4];    // arpeggio tones, low to high
  const char* bassLow;
  const char* bassHigh;
};

const Chord kAm = {{"A3", "C4", "E4"}, {"A4", "C5", "E5", "A5"}, "A2", "A3"};
const Chord kF = {{"A3", "C4", "F4"}, {"A4", "C5", "F5", "A5"}, "F2", "F3"};
const Chord kC = {{"G3", "C4", "E4"}, {"G4", "C5", "E5", "G5"}, "C3", "C4"};
const Chord kG = {{"G3", "B3", "D4"}, {"G4", "B4", "D5", "G5"}, "G2", "G3"};
const Chord kE = {{"G#3", "B3", "E4"}, {"G#4", "B4", "E5", "G#5"}, "E2", "E3"};

const Chord* const kProgression[4][4] = {
    {&kAm, &kF, &kC, &kG}, {&kAm, &kF, &kC, &kG}, {&kAm, &kF, &kC, &kG}, {&kAm, &kF, &kG, &kE}};

// Substitutes the chord's tones into a bar template: L and H are the bass's
// low and high root, 0..3 the arpeggio tones.
std::string fill(const std::string& bar, const Chord& chord) {
  std::string out;
  for (char c : bar) {
    if (c == 'L') {
      out += chord.bassLow;
    } else if (c == 'H') {
      out += chord.bassHigh;
    } else if (c >= '0' && c <= '3') {
      out += chord.arp[c - '0'];
    } else {
      out += c;
    }
  }
  return out;
}

const char* const kArpBar = "0 1 2 3 2 1 0 1 2 3 2 1 0 1 2 3";
const char* const kBassBounce = "L . H . L . H . L . H . L . H .";
const char* const kBassGroove = "L . H L . L H . L . H L . L H .";
const char* const kBassLast = "L . H L . L H . L . H L ^ . . .";

// The lead: four bars each of main A and main B.
const char* const kMelodyA[4] = {
    "E5 . . D5 . . C5 . D5 . E5 . A4 . . .",
    "F5 . . E5 . . C5 . . . A4 . C5 . . .",
    "G5 . . E5 . . C5 . D5 . E5 . G5 . . .",
    "D5 . . . . . B4 . . . G4 . A4 . B4 .",
};
const char* const kMelodyB[4] = {
    "A5 . . G5 . . E5 . . . C5 . D5 . E5 .",
    "F5 . . E5 . . C5 . . . A4 . C5 . F5 .",
    "G5 . . F5 . . D5 . . . B4 . D5 . G5 .",
    "B5 . . A5 . . G#5 . . . . . . . ^ .",
};

bool score(Module* m, std::string* error) {
  Score s(m);
  bool ok = true;
  auto put = [&](int p, int row, int ch, int ins, int vol, const std::string& tokens, int note = C4,
                 int pan = -1) {
    if (ok && !s.phrase(p, row, ch, ins, vol, tokens, note, pan)) ok = false;
  };

  for (int p = 0; p < 4; ++p) {
    for (int bar = 0; bar < 4; ++bar) {
      const Chord& chord = *kProgression[p][bar];
      const int row = bar * 16;
      // Pad: one swell per bar; quieter under the melody.
      const int padVolume = p == 0 ? 30 + 4 * bar : p == 1 ? 40 : 30;
      const int pans[3] = {0x50, 0x80, 0xB0};
      for (int v = 0; v < 3; ++v) put(p, row, kPad1 + v, iPad, padVolume, chord.pad[v], C4, pans[v]);
      // Arpeggio: fades in through the intro.
      const int arpVolume = p == 0 ? 14 + 6 * bar : p == 1 ? 34 : 28;
      put(p, row, kArp, iPluck, arpVolume, fill(kArpBar, chord));
    }
  }

  // Intro: long bass notes and soft off-beat hats in the second half, and a
  // riser into the build.
  for (int bar = 2; bar < 4; ++bar) {
    const Chord& chord = *kProgression[0][bar];
    put(0, bar * 16, kBass, iBass, 40, std::string(chord.bassLow) + " . . . . . . . . . . . . . ^ .");
    put(0, bar * 16, kHats, iHat, 22, ". . x . . . x . . . x . . . x .");
  }
  put(0, 48, kRiser, iRiser, 30, "x");

  // Build and main parts share the beat.
  const char* const kHatBar = "x:20 x:12 . x:12 x:20 x:12 . x:12 x:20 x:12 . x:12 x:20 x:12 . x:12";
  for (int p = 1; p < 4; ++p) {
    for (int bar = 0; bar < 4; ++bar) {
      const Chord& chord = *kProgression[p][bar];
      const int row = bar * 16;
      const bool lastBar = bar == 3 && p != 2;
      put(p, row, kKick, iKick, 64, lastBar ? "x . . . x . . . x . . . . . . ." : "x . . . x . . . x . . . x . . .");
      const char* bassBar = p == 1 ? kBassBounce : (p == 3 && bar == 3) ? kBassLast : kBassGroove;
      put(p, row, kBass, iBass, p == 1 ? 44 : 48, fill(bassBar, chord));
      put(p, row, kHats, iHat, 0, kHatBar);
      for (int r = 2; r < 16; r += 4) put(p, row + r, kHats, iOpenHat, 24, "x");
      if (!lastBar) put(p, row, kSnare, iSnare, p == 1 ? 40 : 50, ". . . . x . . . . . . . x . . .");
    }
  }
  // Build: snare roll and riser into the main part.
  put(1, 48, kSnare, iSnare, 0, "x:24 . x:28 . x:32 . x:36 . x:40 x:44 x:48 x:50 x:54 x:58 x:62 x:64");
  put(1, 48, kRiser, iRiser, 44, "x");
  // Main B: the fill that drops back into the intro; the beat thins out.
  put(3, 48, kSnare, iSnare, 0, ". . . . x:44 . . . x:40 . x:46 . x:50 x:54 x:58 x:62");
  for (int r = 56; r < 64; ++r) m->patterns[3].at(r, kHats, m->channels) = Cell();

  // Crashes open the build (softly) and each main part.
  put(1, 0, kCrash, iCrash, 26, "x");
  put(2, 0, kCrash, iCrash, 40, "x");
  put(3, 0, kCrash, iCrash, 40, "x");

  // The melody, and its echo a dotted eighth later, quieter and to the right.
  for (int bar = 0; bar < 4; ++bar) {
    put(2, bar * 16, kLead, iLead, 46, kMelodyA[bar], C4, 0x70);
    put(3, bar * 16, kLead, iLead, 46, kMelodyB[bar], C4, 0x70);
  }
  const int delay = 3;
  for (int p = 2; p < 4; ++p) {
    for (int r = 0; r < 64; ++r) {
      const Cell& source = m->patterns[std::size_t(p)].at(r, kLead, m->channels);
      if (source.empty()) continue;
      // The echo of the last rows wraps round to the song's start, as the
      // song does when it loops.
      const int target = r + delay;
      const int tp = target < 64 ? p : (p + 1) % 4;
      Cell echo = source;
      if (echo.note != kKeyOff) {
        echo.volume = 18;
        echo.param = 0xC8;
      }
      m->patterns[std::size_t(tp)].at(target % 64, kEcho, m->channels) = echo;
    }
  }

  if (!ok && error) *error = "score: " + s.error();
  return ok;
}

}  // namespace

bool composeJingle(Module* module, std::string* error) {
  Module m;
  m.title = "jingle";
  m.channels = kChannels;
  m.speed = 6;
  m.tempo = 125;
  m.orders = {0, 1, 2, 3};
  for (int p = 0; p < 4; ++p) m.patterns.push_back(m.emptyPattern(64));
  m.instruments = {kick(), snare(),
                   cymbal("hat", 0.09, 0.022, 33, SampleStorage::Delta, 152),
                   cymbal("open hat", 0.40, 0.12, 44, SampleStorage::DeltaPrediction, 152),
                   bass(), pluck(), pad(), lead(),
                   cymbal("crash", 2.2, 0.75, 55, SampleStorage::Pcm, 110),
                   riser()};
  if (!score(&m, error)) return false;
  *module = std::move(m);
  return true;
}

}  // namespace music
