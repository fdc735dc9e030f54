// The sample synthesiser: oscillators, noise, filters and envelopes that make
// the module's instruments from nothing but arithmetic. Everything is
// deterministic: the same calls give the same frames on every machine that
// uses IEEE doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "module.h"

namespace music {

using Signal = std::vector<double>;

// The frequency of XM note n (1 = C-0, 49 = C-4 = 261.63 Hz, 58 = A-4 = 440 Hz).
double noteFrequency(int note);

// Sets relativeNote and finetune so that a waveform sampled at `sampleRate`
// whose pitch is `frequency` sounds at its true pitch for every note
// (a drum sampled at 44100 Hz with frequency = noteFrequency(49) plays at
// 44100 Hz on C-4).
void tuneSample(Sample* sample, double sampleRate, double frequency);

// Band-limited additive tone of `frames` frames: the sum over harmonics k of
// amplitude(k, t) * sin(2 pi k frequency t), t in seconds, for every
// harmonic below maxFrequency. `frequency` is in Hz at `sampleRate`.
Signal additive(double sampleRate, double frequency, std::size_t frames,
                const std::function<double(int k, double t)>& amplitude, double maxFrequency);

// A seamlessly loopable tone: `frames` frames in which oscillator j runs
// through exactly cycles[j] periods (so the loop closes), each with the
// harmonic spectrum harmonic(k) up to harmonic `maxHarmonic` of the slowest.
Signal loopedTone(std::size_t frames, const std::vector<int>& cycles, const std::vector<double>& gains,
                  const std::function<double(int k)>& harmonic, int maxHarmonic);

// Deterministic white noise in -1..1 (xorshift32 from `seed`).
Signal whiteNoise(std::size_t frames, std::uint32_t seed);

// A sine whose frequency glides exponentially from `startHz` to `endHz`
// with time constant `glideSeconds` (a drum body).
Signal sweptSine(double sampleRate, std::size_t frames, double startHz, double endHz, double glideSeconds);

// Second-order filters (bilinear-transform biquads).
enum class FilterKind { LowPass, HighPass, BandPass };
void filter(Signal* signal, FilterKind kind, double sampleRate, double cutoffHz, double q);

// One-pole low-pass whose cutoff glides exponentially from startHz to endHz
// over the length of the signal (a riser's opening filter).
void sweepLowPass(Signal* signal, double sampleRate, double startHz, double endHz);

// Multiplies by exp(-t / seconds) after an attack ramp of attackSeconds.
void decay(Signal* signal, double sampleRate, double attackSeconds, double seconds);

// Adds `other` times gain, frame by frame (the shorter length counts).
void mix(Signal* signal, const Signal& other, double gain);

// Fades the last `seconds` to zero, so a one-shot sample ends in silence.
void fadeTail(Signal* signal, double sampleRate, double seconds);

// Scales the signal so its largest magnitude becomes `peak` (0..1) of full
// scale and stores it as 16-bit frames.
std::vector<std::int16_t> toFrames(const Signal& signal, double peak);

}  // namespace music
