// "jingle" — the demo's music.
//
// A minor, 125 BPM, one row a sixteenth note, four bars of four beats per
// 64-row pattern; eight patterns, one section each: 512 rows at speed 6 =
// 61.44 s, exactly the scene's 3072-frame loop. The song loops to its start.
//
//   intro        the hook on a glass bell over a wide pad, a soft arpeggio;
//                a swell into the build
//   build        four-on-the-floor kick, bouncing bass, hats; snare from the
//                third bar, a roll and a riser in the last
//   drop         crash, full beat, the hook on the lead with its echo
//   answer       the hook's answer climbs over F G Am E; a crash half-way
//   breakdown    the beat drops out: pad, bell, arpeggio, long bass notes
//   build again  snare in quarters, eighths, sixteenths; the kick comes back
//   climax       everything: lead doubled an octave up, claps, open hats,
//                the arpeggio at full strength, crashes every two bars
//   outro        the beat thins out and the bell hook returns; a swell
//                leads back into the intro
//
// Chords, one per bar:
//   Am F C G | Am F C G | Am F C G | F G Am E | F C G E | Am F C G |
//   Am F G E | Am F C G
//
// The mix keeps the kick and the bass in the middle and below 150 Hz only
// there; the pad's voices, the arpeggio, the hats, the crash and the riser
// are spread left and right, and the lead's echo answers from the other
// side.
//
// The scene takes its hits from these cells (tools/music/cues.h): every
// kick, snare, clap and crash, and every section's start. To change the
// music: edit the phrases below (one token per row, see
// tools/music/score.h), rebuild, and listen to content/jingle.wav in the
// build folder; the picture follows.
#include "jingle.h"

#include <cmath>
#include <utility>

#include "score.h"
#include "synth.h"

namespace music {

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBar = 16;
constexpr int kSectionRows = 4 * kBar;

// Channels.
enum {
  kKick,
  kSnare,
  kClap,
  kHat,
  kOpenHat,
  kBass,
  kArp,
  kPadLeft,
  kPadMiddle,
  kPadRight,
  kLead,
  kLeadHigh,
  kEcho,
  kBell,
  kBellEcho,
  kCrashLeft,
  kCrashRight,
  kRiserLeft,
  kRiserRight,
  kChannels
};

// Instruments (1-based, as in the pattern cells).
enum {
  iKick = 1,
  iSnare,
  iClap,
  iHat,
  iOpenHat,
  iBass,
  iPluck,
  iPad,
  iLead,
  iBell,
  iCrashLeft,
  iCrashRight,
  iRiserLeft,
  iRiserRight
};

constexpr int C4 = 49;  // XM note number of middle C

// Panning (8xx): 0 hard left, 0x80 the middle, 0xFF hard right.
constexpr int kLeft = 0x28, kRight = 0xD8, kMiddle = 0x80;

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

// A short, round body and a click: the low end stays in the first 0.3 s.
Instrument kick() {
  Signal body = sweptSine(kRate, frames(0.36), 160.0, 47.0, 0.03);
  decay(&body, kRate, 0.0005, 0.14);
  Signal click = whiteNoise(frames(0.012), 11);
  filter(&click, FilterKind::BandPass, kRate, 3200.0, 0.9);
  decay(&click, kRate, 0.0, 0.0025);
  mix(&body, click, 0.7);
  fadeTail(&body, kRate, 0.05);
  return drum("kick", body, 16, SampleStorage::Pcm);
}

Instrument snare() {
  Signal tone = sweptSine(kRate, frames(0.26), 280.0, 190.0, 0.02);
  decay(&tone, kRate, 0.0005, 0.04);
  Signal noise = whiteNoise(frames(0.26), 22);
  filter(&noise, FilterKind::HighPass, kRate, 1500.0, 0.7);
  filter(&noise, FilterKind::LowPass, kRate, 11000.0, 0.7);
  decay(&noise, kRate, 0.001, 0.07);
  mix(&noise, tone, 1.1);
  fadeTail(&noise, kRate, 0.04);
  return drum("snare", noise, 16, SampleStorage::Delta);
}

// Three quick bursts and a short tail of band-passed noise.
Instrument clap() {
  const std::size_t n = frames(0.3);
  Signal noise = whiteNoise(n, 91);
  filter(&noise, FilterKind::BandPass, kRate, 1600.0, 1.2);
  filter(&noise, FilterKind::HighPass, kRate, 700.0, 0.7);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    double gain = 0.0;
    for (int burst = 0; burst < 3; ++burst) {
      const double start = 0.011 * burst;
      if (t >= start) gain = std::fmax(gain, std::exp(-(t - start) / 0.005));
    }
    gain = std::fmax(gain, t >= 0.033 ? 0.55 * std::exp(-(t - 0.033) / 0.06) : 0.0);
    noise[i] *= gain;
  }
  fadeTail(&noise, kRate, 0.05);
  return drum("clap", noise, 16, SampleStorage::Delta);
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

Instrument riser(const char* name, std::uint32_t seed, int pan) {
  Signal noise = whiteNoise(frames(1.92), seed);
  sweepLowPass(&noise, kRate, 300.0, 12000.0);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    const double t = double(i) / double(noise.size());
    noise[i] *= t * t * t;
  }
  fadeTail(&noise, kRate, 0.01);
  return drum(name, noise, 8, SampleStorage::Delta, pan);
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
// the first 0.3 s; from then on the tone is steady and one cycle loops. The
// fundamental is strong and the harmonics above the fourth are soft, so the
// bass sits under the low mids instead of in them.
Instrument bass() {
  const int baseNote = 22;  // A-1, 55 Hz
  const int period = 800;
  const double rate = noteFrequency(baseNote) * period;
  const double settle = 0.3;
  auto amplitude = [](int k, double t) {
    const double f = k * 55.0;
    const double cutoff = 240.0 + 2200.0 * std::exp(-std::fmin(t, 0.3) / 0.06);
    const double x = f / cutoff;
    const double q = 1.8;
    const double response = 1.0 / std::sqrt((1.0 - x * x) * (1.0 - x * x) + (x / q) * (x / q));
    return (k == 1 ? 1.4 : k == 2 ? 1.3 : 1.0) * response / k;
  };
  const std::size_t loopStart = std::size_t(std::ceil(settle * rate / period)) * period;
  Signal tone = additive(rate, rate / period, loopStart + period, amplitude, 6000.0);
  Instrument ins = loopedInstrument("bass", baseNote, period, tone, std::uint32_t(loopStart), SampleStorage::Pcm);
  ins.volumeEnvelope.points = {{0, 64}, {6, 50}, {40, 42}};
  ins.volumeEnvelope.sustainPoint = 2;
  ins.fadeOut = 1800;
  return ins;
}

// A plucked string: every harmonic decays, the higher ones faster.
Instrument pluck() {
  auto amplitude = [](int k, double t) {
    return std::pow(double(k), -0.9) * std::exp(-t * (5.0 + 1.8 * k)) * (k % 2 ? 1.0 : 0.75);
  };
  Signal tone = additive(kRate, noteFrequency(58), frames(0.6), amplitude, 14000.0);
  decay(&tone, kRate, 0.0015, 10.0);
  fadeTail(&tone, kRate, 0.08);
  Instrument ins;
  ins.name = "pluck";
  ins.sample.name = "pluck";
  ins.sample.frames = toFrames(tone, 0.9);
  ins.sample.storage = SampleStorage::DeltaPrediction;
  tuneSample(&ins.sample, kRate, noteFrequency(58));
  return ins;
}

// Five detuned saws, bright and soft-edged: one loop holds 128 cycles of the
// middle one.
Instrument pad() {
  const int period = 256;
  Signal tone = loopedTone(std::size_t(period) * 128, {128, 127, 129, 126, 130}, {1.0, 0.8, 0.8, 0.5, 0.5},
                           [](int k) { return 1.0 / (k * (1.0 + (k / 9.0) * (k / 9.0))); }, 28);
  Instrument ins = loopedInstrument("pad", 58, period, tone, 0, SampleStorage::Delta);
  ins.volumeEnvelope.points = {{0, 0}, {14, 64}, {50, 52}};
  ins.volumeEnvelope.sustainPoint = 2;
  ins.fadeOut = 600;
  return ins;
}

// Three saws a few cents apart, open to the twentieth harmonic, with a
// gentle vibrato.
Instrument lead() {
  const int period = 128;
  Signal tone = loopedTone(std::size_t(period) * 200, {200, 201, 199}, {1.0, 0.7, 0.7},
                           [](int k) { return 1.0 / (k * (1.0 + (k / 20.0) * (k / 20.0))); }, 40);
  Instrument ins = loopedInstrument("lead", 58, period, tone, 0, SampleStorage::Pcm);
  ins.volumeEnvelope.points = {{0, 0}, {1, 64}, {10, 50}};
  ins.volumeEnvelope.sustainPoint = 2;
  ins.fadeOut = 1200;
  ins.vibrato.type = 0;
  ins.vibrato.sweep = 40;
  ins.vibrato.depth = 3;
  ins.vibrato.rate = 10;
  return ins;
}

// A glass bell: a few partials, the higher ones slightly stretched and
// dying first, over a soft strike. Sampled on A-5.
Instrument bell() {
  const double base = noteFrequency(70);
  const double ratios[] = {1.0, 2.01, 3.0, 4.16, 5.43, 6.8};
  const double gains[] = {1.0, 0.55, 0.32, 0.22, 0.12, 0.07};
  const double decays[] = {1.1, 0.7, 0.45, 0.3, 0.2, 0.12};
  Signal tone(frames(1.6), 0.0);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    const double t = double(i) / kRate;
    double v = 0.0;
    for (int p = 0; p < 6; ++p) v += gains[p] * std::exp(-t / decays[p]) * std::sin(2.0 * kPi * ratios[p] * base * t);
    tone[i] = v;
  }
  Signal strike = whiteNoise(frames(0.02), 61);
  filter(&strike, FilterKind::HighPass, kRate, 4000.0, 0.7);
  decay(&strike, kRate, 0.0, 0.003);
  mix(&tone, strike, 0.2);
  decay(&tone, kRate, 0.001, 10.0);
  fadeTail(&tone, kRate, 0.3);
  Instrument ins;
  ins.name = "bell";
  ins.sample.name = "bell";
  ins.sample.frames = toFrames(tone, 0.9);
  ins.sample.storage = SampleStorage::DeltaPrediction;
  tuneSample(&ins.sample, kRate, base);
  return ins;
}

// Chords, one per bar.
struct Chord {
  const char* pad[3];  // pad voices: left, middle, right
  const char* arp[4];  // arpeggio tones, low to high
  const char* bassLow;
  const char* bassHigh;
};

const Chord kAm = {{"E4", "A4", "C5"}, {"E5", "A5", "C6", "E6"}, "A1", "A2"};
const Chord kF = {{"F4", "A4", "C5"}, {"F5", "A5", "C6", "F6"}, "F1", "F2"};
const Chord kC = {{"E4", "G4", "C5"}, {"E5", "G5", "C6", "E6"}, "C2", "C3"};
const Chord kG = {{"D4", "G4", "B4"}, {"D5", "G5", "B5", "D6"}, "G1", "G2"};
const Chord kE = {{"E4", "G#4", "B4"}, {"E5", "G#5", "B5", "E6"}, "E1", "E2"};

const Chord* const kProgression[kJingleSections][4] = {
    {&kAm, &kF, &kC, &kG},  // intro
    {&kAm, &kF, &kC, &kG},  // build
    {&kAm, &kF, &kC, &kG},  // drop
    {&kF, &kG, &kAm, &kE},  // answer
    {&kF, &kC, &kG, &kE},   // breakdown
    {&kAm, &kF, &kC, &kG},  // build again
    {&kAm, &kF, &kG, &kE},  // climax
    {&kAm, &kF, &kC, &kG},  // outro
};

const char* const kSectionNames[kJingleSections] = {"intro",     "build",       "drop",    "answer",
                                                    "breakdown", "build again", "climax",  "outro"};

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
const char* const kArpHalf = "0 . 1 . 2 . 3 . 2 . 1 . 2 . 3 .";
const char* const kBassBounce = "L . H . L . H . L . H . L . H .";
const char* const kBassGroove = "L . H L . L H . L . H L . L H .";
const char* const kBassLong = "L . . . . . . . . . . . . . ^ .";

const char* const kKickFour = "x . . . x . . . x . . . x . . .";
const char* const kKickOne = "x . . . . . . . . . . . . . . .";
const char* const kBackbeat = ". . . . x . . . . . . . x . . .";
const char* const kHatsEighths = ". . x . . . x . . . x . . . x .";
const char* const kHatsSixteenths = "x:30 x:18 x:40 x:18 x:30 x:18 x:40 x:18 x:30 x:18 x:40 x:18 x:30 x:18 x:40 x:20";
const char* const kOpenHats = ". . x . . . x . . . x . . . x .";
const char* const kSnareRoll = "x:20 . x:24 . x:28 . x:32 . x:36 x:40 x:44 x:48 x:52 x:56 x:60 x:64";

// The hook, over Am F C G, and its answer over F G Am E.
const char* const kHook[4] = {
    "E5 . . E5 . . A5 . . . G5 . E5 . . .",
    "F5 . . E5 . . C5 . . . D5 . C5 . A4 .",
    "G5 . . E5 . . C5 . D5 . E5 . . . . .",
    "D5 . . . . . B4 . . . G4 . A4 . B4 .",
};
const char* const kAnswer[4] = {
    "A5 . . G5 . . F5 . . . E5 . F5 . A5 .",
    "B5 . . A5 . . G5 . . . D5 . G5 . B5 .",
    "C6 . . B5 . . A5 . . . E5 . A5 . C6 .",
    "B5 . . . . . G#5 . . . E5 . . . ^ .",
};
// The climax: the hook's first half, then a climb over G and E.
const char* const kClimaxLead[4] = {
    "E5 . . E5 . . A5 . . . G5 . E5 . . .",
    "F5 . . E5 . . C5 . . . D5 . C5 . A4 .",
    "G5 . . A5 . . B5 . . . D6 . B5 . . .",
    "G#5 . . . . . B5 . . . E6 . . . ^ .",
};
// The breakdown's bell: the hook slowed to half its notes, over F C G E.
const char* const kBreakdownBell[4] = {
    "A5 . . . . . C6 . . . . . A5 . . .",
    "G5 . . . . . E5 . . . . . C5 . . .",
    "D5 . . . . . G5 . . . . . B5 . . .",
    "G#5 . . . . . B5 . . . . . E5 . . .",
};

bool score(Module* m, std::string* error) {
  Score s(m);
  bool ok = true;
  auto put = [&](int p, int row, int ch, int ins, int vol, const std::string& tokens, int note = C4,
                 int pan = -1) {
    if (ok && !s.phrase(p, row, ch, ins, vol, tokens, note, pan)) ok = false;
  };
  auto cell = [&](int p, int row, int ch) -> Cell& { return m->patterns[std::size_t(p)].at(row, ch, m->channels); };

  // Harmony everywhere: the pad's three voices spread over the stereo field,
  // the arpeggio bouncing from side to side.
  for (int p = 0; p < kJingleSections; ++p) {
    for (int bar = 0; bar < 4; ++bar) {
      const Chord& chord = *kProgression[p][bar];
      const int row = bar * kBar;
      const int padVolume = p == kIntro ? 44 + 2 * bar
                            : p == kBreakdown ? 50
                            : p == kClimax ? 58
                            : p == kBuild || p == kBuildAgain ? 46 + 3 * bar
                            : 50;
      const int pans[3] = {0x10, kMiddle, 0xF0};
      for (int v = 0; v < 3; ++v) put(p, row, kPadLeft + v, iPad, padVolume, chord.pad[v], C4, pans[v]);
      int arpVolume = 0;
      const char* arp = kArpBar;
      switch (p) {
        case kIntro: arpVolume = 18 + 4 * bar; arp = kArpHalf; break;
        case kBuild: arpVolume = 26 + 3 * bar; break;
        case kBreakdown: arpVolume = 32; arp = kArpHalf; break;
        case kBuildAgain: arpVolume = 26 + 4 * bar; break;
        case kClimax: arpVolume = 42; break;
        case kOutro: arpVolume = 36 - 4 * bar; arp = bar < 2 ? kArpBar : kArpHalf; break;
        default: arpVolume = 34; break;
      }
      put(p, row, kArp, iPluck, arpVolume, fill(arp, chord));
      // Every second arpeggio note to the other side.
      for (int r = 0; r < kBar; ++r) {
        Cell& c = cell(p, row + r, kArp);
        if (c.note == 0) continue;
        c.effect = 0x08;
        c.param = std::uint8_t((r / (arp == kArpHalf ? 2 : 1)) % 2 ? 0xE8 : 0x18);
      }
    }
  }

  // The beat: kick, bass, hats and snare where the section has them.
  for (int p = 0; p < kJingleSections; ++p) {
    for (int bar = 0; bar < 4; ++bar) {
      const Chord& chord = *kProgression[p][bar];
      const int row = bar * kBar;
      const bool full = p == kDrop || p == kDropAnswer || p == kClimax;
      if (full || p == kBuild || (p == kBuildAgain && bar >= 2) || (p == kOutro && bar < 2))
        put(p, row, kKick, iKick, 64, kKickFour);
      if (p == kBuildAgain && bar < 2) put(p, row, kKick, iKick, 56, kKickOne);
      if (full || (p == kOutro && bar < 3)) put(p, row, kBass, iBass, p == kClimax ? 56 : 50, fill(kBassGroove, chord));
      if (p == kBuild || (p == kBuildAgain && bar >= 2)) put(p, row, kBass, iBass, 46, fill(kBassBounce, chord));
      if (p == kIntro && bar >= 2) put(p, row, kBass, iBass, 34, fill(kBassLong, chord));
      if (p == kBreakdown || (p == kBuildAgain && bar < 2) || (p == kOutro && bar == 3))
        put(p, row, kBass, iBass, 40, fill(kBassLong, chord));
      if (full || (p == kOutro && bar < 3)) {
        put(p, row, kHat, iHat, 0, kHatsSixteenths, C4, 0xB0);
        put(p, row, kOpenHat, iOpenHat, p == kClimax ? 38 : 30, kOpenHats, C4, 0x50);
      } else if (p == kBuild || p == kBuildAgain) {
        put(p, row, kHat, iHat, 16 + 4 * bar, bar < 2 ? kHatsEighths : kHatsSixteenths, C4, 0xB0);
      } else if (p == kIntro && bar >= 2) {
        put(p, row, kHat, iHat, 12, kHatsEighths, C4, 0xB0);
      }
      const bool backbeat = full || (p == kBuild && bar >= 2 && bar < 3) || (p == kOutro && bar < 2);
      if (backbeat) put(p, row, kSnare, iSnare, 56, kBackbeat);
      if (p == kClimax || (p == kDropAnswer && bar >= 2)) put(p, row, kClap, iClap, 40, kBackbeat);
    }
  }

  // Build: a roll and a riser into the drop.
  put(kBuild, 3 * kBar, kSnare, iSnare, 0, kSnareRoll);
  put(kBuild, 2 * kBar, kRiserLeft, iRiserLeft, 40, "x");
  put(kBuild, 2 * kBar, kRiserRight, iRiserRight, 40, "x");
  // Build again: snare in quarters, eighths, sixteenths, and a riser.
  put(kBuildAgain, 0, kSnare, iSnare, 0,
      "x:30 . . . x:30 . . . x:32 . . . x:32 . . . x:34 . x:34 . x:36 . x:36 . x:38 . x:38 . x:40 . x:40 .");
  put(kBuildAgain, 2 * kBar, kSnare, iSnare, 0,
      "x:40 . x:42 . x:44 . x:46 . x:48 . x:50 . x:52 . x:54 .");
  put(kBuildAgain, 3 * kBar, kSnare, iSnare, 0, kSnareRoll);
  put(kBuildAgain, 2 * kBar, kRiserLeft, iRiserLeft, 48, "x");
  put(kBuildAgain, 2 * kBar, kRiserRight, iRiserRight, 48, "x");
  // The outro's swell into the intro, which opens with a soft crash.
  put(kOutro, 2 * kBar, kRiserLeft, iRiserLeft, 26, "x");
  put(kOutro, 2 * kBar, kRiserRight, iRiserRight, 26, "x");
  put(kIntro, 3 * kBar, kRiserLeft, iRiserLeft, 22, "x");
  put(kIntro, 3 * kBar, kRiserRight, iRiserRight, 22, "x");

  // Crashes: the section starts the scene cuts on, two more half-way
  // through the answer and the climax.
  struct Crash {
    int section, row, volume;
  };
  const Crash crashes[] = {{kIntro, 0, 22},      {kBuild, 0, 30},    {kDrop, 0, 48},   {kDropAnswer, 0, 40},
                           {kDropAnswer, 32, 36}, {kBreakdown, 0, 34}, {kBuildAgain, 0, 28}, {kClimax, 0, 52},
                           {kClimax, 32, 44},     {kOutro, 0, 40}};
  for (const Crash& c : crashes) {
    put(c.section, c.row, kCrashLeft, iCrashLeft, c.volume, "x");
    put(c.section, c.row, kCrashRight, iCrashRight, c.volume, "x");
  }

  // The hook: on the bell in the intro and the outro, on the lead in the
  // drop, its answer after it, the climax doubled an octave up.
  for (int bar = 0; bar < 4; ++bar) {
    put(kIntro, bar * kBar, kBell, iBell, 50, kHook[bar], C4, 0x70);
    put(kOutro, bar * kBar, kBell, iBell, 52, kHook[bar], C4, 0x70);
    put(kBreakdown, bar * kBar, kBell, iBell, 54, kBreakdownBell[bar], C4, 0x70);
    put(kDrop, bar * kBar, kLead, iLead, 58, kHook[bar], C4, 0x68);
    put(kDropAnswer, bar * kBar, kLead, iLead, 58, kAnswer[bar], C4, 0x68);
    put(kClimax, bar * kBar, kLead, iLead, 62, kClimaxLead[bar], C4, 0x68);
  }
  // The climax's upper octave: the same notes twelve semitones up, softer,
  // to the other side of the middle.
  for (int r = 0; r < kSectionRows; ++r) {
    const Cell& source = cell(kClimax, r, kLead);
    if (source.empty()) continue;
    Cell high = source;
    if (high.note != kKeyOff) {
      high.note = std::uint8_t(high.note + 12);
      high.volume = 36;
      high.param = 0x98;
    }
    cell(kClimax, r, kLeadHigh) = high;
  }
  // Echoes a dotted eighth later, quieter and from the other side: of the
  // lead, and of the bell. The echo of the last rows wraps round into the
  // next section, and from the outro into the intro, as the song does when
  // it loops.
  const int delay = 3;
  const struct {
    int from, to, volume, pan;
  } echoes[] = {{kLead, kEcho, 18, 0xC8}, {kBell, kBellEcho, 16, 0xD0}};
  for (const auto& e : echoes) {
    for (int p = 0; p < kJingleSections; ++p) {
      for (int r = 0; r < kSectionRows; ++r) {
        const Cell& source = cell(p, r, e.from);
        if (source.empty()) continue;
        const int target = r + delay;
        const int tp = target < kSectionRows ? p : (p + 1) % kJingleSections;
        Cell echo = source;
        if (echo.note != kKeyOff) {
          echo.volume = std::uint8_t(e.volume);
          echo.param = std::uint8_t(e.pan);
        }
        cell(tp, target % kSectionRows, e.to) = echo;
      }
    }
  }

  if (!ok && error) *error = "score: " + s.error();
  return ok;
}

}  // namespace

const char* jingleSectionName(int section) {
  return section >= 0 && section < kJingleSections ? kSectionNames[section] : "";
}

bool composeJingle(Module* module, std::string* error) {
  Module m;
  m.title = "jingle";
  m.channels = kChannels;
  m.speed = 6;
  m.tempo = 125;
  for (int p = 0; p < kJingleSections; ++p) {
    m.orders.push_back(p);
    m.patterns.push_back(m.emptyPattern(kSectionRows));
  }
  m.instruments = {kick(),
                   snare(),
                   clap(),
                   cymbal("hat", 0.09, 0.022, 33, SampleStorage::Delta, 0xB0),
                   cymbal("open hat", 0.40, 0.12, 44, SampleStorage::DeltaPrediction, 0x50),
                   bass(),
                   pluck(),
                   pad(),
                   lead(),
                   bell(),
                   cymbal("crash", 2.2, 0.75, 55, SampleStorage::Pcm, kLeft),
                   cymbal("crash", 2.2, 0.75, 57, SampleStorage::Pcm, kRight),
                   riser("riser", 77, kLeft),
                   riser("riser", 79, kRight)};
  if (!score(&m, error)) return false;
  *module = std::move(m);
  return true;
}

}  // namespace music
