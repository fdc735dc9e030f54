/*
 * Builds waveforms as vectors of doubles and shapes them into 16-bit sample frames. Generators
 * return a new Signal, while the filters, envelopes and mix change one in place, so their order
 * matters to the sound. toFrames comes last because it rescales to the loudest value, and
 * tuneSample separately records the pitch that playback needs.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace music {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kMiddleC = 261.6255653005986;  // C-4
constexpr double kC4Rate = 8363.0;              // XM plays C-4 at this rate
}  // namespace

double noteFrequency(int note) { return kMiddleC * std::pow(2.0, (note - 49) / 12.0); }

// Solves for the shift that makes the waveform sound at middle C on note 49. For 44100 Hz and a
// pitch of middle C it is 12 * log2(44100 / 8363) = 28.78 semitones, stored as relative 28 and
// finetune 100.
void tuneSample(Sample* sample, double sampleRate, double frequency) {
  // Playback rate at note n is 8363 * 2^((n - 49 + relative + finetune/128) / 12).
  const double semitones = 12.0 * std::log2(kMiddleC * sampleRate / (kC4Rate * frequency));
  int relative = int(std::floor(semitones));
  int fine = int(std::lround((semitones - relative) * 128.0));
  // Rounding a fraction just below 1 gives 128, which an int8_t cannot hold, so it carries into
  // the next semitone.
  if (fine == 128) {
    ++relative;
    fine = 0;
  }
  sample->relativeNote = std::int8_t(std::clamp(relative, -96, 95));
  sample->finetune = std::int8_t(fine);
}

Signal additive(double sampleRate, double frequency, std::size_t frames,
                const std::function<double(int k, double t)>& amplitude, double maxFrequency) {
  Signal out(frames, 0.0);
  // Staying at 45% of the rate keeps harmonics below half of it, where they would alias. At 44100
  // Hz, a 440 Hz tone with maxFrequency 20000 gets 19845 / 440 = 45 harmonics. The fundamental is
  // kept regardless.
  const int harmonics = std::max(1, int(std::min(maxFrequency, sampleRate * 0.45) / frequency));
  // Amplitudes change slowly: evaluate them every 32 frames and hold.
  constexpr std::size_t kBlock = 32;
  std::vector<double> amp(std::size_t(harmonics) + 1);
  for (std::size_t start = 0; start < frames; start += kBlock) {
    const double t = double(start) / sampleRate;
    for (int k = 1; k <= harmonics; ++k) amp[std::size_t(k)] = amplitude(k, t);
    const std::size_t end = std::min(frames, start + kBlock);
    for (int k = 1; k <= harmonics; ++k) {
      const double a = amp[std::size_t(k)];
      if (a == 0.0) continue;
      const double w = 2.0 * kPi * k * frequency / sampleRate;
      // i counts from the start of the signal, not of the block, so the phase runs on unbroken
      // when the amplitude changes.
      for (std::size_t i = start; i < end; ++i) out[i] += a * std::sin(w * double(i));
    }
  }
  return out;
}

// Keep maxHarmonic times the largest cycle count below frames / 2, or the upper harmonics fold
// back.
Signal loopedTone(std::size_t frames, const std::vector<int>& cycles, const std::vector<double>& gains,
                  const std::function<double(int k)>& harmonic, int maxHarmonic) {
  Signal out(frames, 0.0);
  for (std::size_t j = 0; j < cycles.size() && j < gains.size(); ++j) {
    for (int k = 1; k <= maxHarmonic; ++k) {
      const double a = gains[j] * harmonic(k);
      if (a == 0.0) continue;
      // k * cycles[j] whole periods in `frames`: the loop closes exactly.
      const long long periods = (long long)k * cycles[j];
      for (std::size_t i = 0; i < frames; ++i) {
        // Reducing in integers keeps the angle within one turn, so precision does not fall as i
        // grows. With 100 frames and 6 periods, frame 100 would give 600 % 100 = 0, the same phase
        // as frame 0.
        const long long phase = (periods * (long long)i) % (long long)frames;
        out[i] += a * std::sin(2.0 * kPi * double(phase) / double(frames));
      }
    }
  }
  return out;
}

Signal whiteNoise(std::size_t frames, std::uint32_t seed) {
  Signal out(frames);
  // Xorshift maps zero to zero forever, so a zero seed needs a replacement.
  std::uint32_t x = seed ? seed : 0x9E3779B9u;
  for (double& v : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = double(x) / 2147483647.5 - 1.0;
  }
  return out;
}

Signal sweptSine(double sampleRate, std::size_t frames, double startHz, double endHz, double glideSeconds) {
  Signal out(frames);
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = double(i) / sampleRate;
    const double f = endHz + (startHz - endHz) * std::exp(-t / glideSeconds);
    out[i] = std::sin(phase);
    // The phase is summed frame by frame because the frequency changes; sin(2 pi f t) with the
    // current f would bend the pitch wrongly.
    phase += 2.0 * kPi * f / sampleRate;
  }
  return out;
}

// Needs q above 0 and a cutoff between 0 and half the sample rate; alpha is then positive and the
// filter stable.
void filter(Signal* signal, FilterKind kind, double sampleRate, double cutoffHz, double q) {
  const double w0 = 2.0 * kPi * cutoffHz / sampleRate;
  const double alpha = std::sin(w0) / (2.0 * q);
  const double cosw = std::cos(w0);
  double b0 = 0, b1 = 0, b2 = 0;
  switch (kind) {
    case FilterKind::LowPass:
      b0 = (1 - cosw) / 2;
      b1 = 1 - cosw;
      b2 = b0;
      break;
    case FilterKind::HighPass:
      b0 = (1 + cosw) / 2;
      b1 = -(1 + cosw);
      b2 = b0;
      break;
    case FilterKind::BandPass:
      b0 = alpha;
      b1 = 0;
      b2 = -alpha;
      break;
  }
  const double a0 = 1 + alpha;
  const double a1 = -2 * cosw;
  const double a2 = 1 - alpha;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : *signal) {
    const double y = (b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    // Histories shift oldest first, and x1 must take the input before v is overwritten with the
    // output.
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
  }
}

void sweepLowPass(Signal* signal, double sampleRate, double startHz, double endHz) {
  const std::size_t n = signal->size();
  double y = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double progress = n > 1 ? double(i) / double(n - 1) : 0.0;
    // Equal times cover equal ratios: from 200 to 3200 Hz the midpoint is 800 Hz. Both ends must
    // be above zero.
    const double cutoff = startHz * std::pow(endHz / startHz, progress);
    const double a = 1.0 - std::exp(-2.0 * kPi * cutoff / sampleRate);
    y += a * ((*signal)[i] - y);
    (*signal)[i] = y;
  }
}

void decay(Signal* signal, double sampleRate, double attackSeconds, double seconds) {
  for (std::size_t i = 0; i < signal->size(); ++i) {
    const double t = double(i) / sampleRate;
    double gain = std::exp(-t / seconds);
    // The decay already runs during the ramp, so the peak stays below 1. A zero attack never
    // enters this branch, which avoids dividing by zero.
    if (t < attackSeconds) gain *= t / attackSeconds;
    (*signal)[i] *= gain;
  }
}

void mix(Signal* signal, const Signal& other, double gain) {
  const std::size_t n = std::min(signal->size(), other.size());
  for (std::size_t i = 0; i < n; ++i) (*signal)[i] += gain * other[i];
}

void fadeTail(Signal* signal, double sampleRate, double seconds) {
  const std::size_t n = std::min(signal->size(), std::size_t(seconds * sampleRate));
  const std::size_t start = signal->size() - n;
  // For n = 4 the gains are 1, 0.75, 0.5 and 0.25, so the last frame is one step short of zero.
  for (std::size_t i = 0; i < n; ++i) (*signal)[start + i] *= double(n - i) / double(n);
}

std::vector<std::int16_t> toFrames(const Signal& signal, double peak) {
  double largest = 0.0;
  for (double v : signal) largest = std::max(largest, std::fabs(v));
  std::vector<std::int16_t> frames(signal.size(), 0);
  // A silent signal has nothing to scale by and would divide by zero below.
  if (largest == 0.0) return frames;
  const double scale = peak * 32767.0 / largest;
  for (std::size_t i = 0; i < signal.size(); ++i)
    frames[i] = std::int16_t(std::lround(std::clamp(signal[i] * scale, -32768.0, 32767.0)));
  return frames;
}

}  // namespace music
