/*
 * Reduces the pictures and sound of a captured loop to plain figures. Pictures become luminance
 * panels, pairs of panels become a change series, and that series is searched for cuts and
 * periodicity. onsetStrength puts the sound on the same frame grid, so correlation can set the two
 * series against each other. The other sound measures read interleaved 16-bit stereo directly. No
 * state is kept between calls, and empty or silent input gives a neutral figure instead of a
 * division by zero.
 */
#include "loop_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace loopfig {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One second-order low-pass section (bilinear transform, as in the audio EQ
// cookbook), run in place.
void lowPassSection(std::vector<double>* x, int sampleRate, double cutoffHz, double q) {
  const double w = 2.0 * kPi * cutoffHz / sampleRate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double cosw = std::cos(w);
  const double a0 = 1.0 + alpha;
  // Dividing by a0 here leaves the recurrence below without a division per sample.
  const double b0 = (1.0 - cosw) / 2.0 / a0, b1 = (1.0 - cosw) / a0, b2 = b0;
  const double a1 = -2.0 * cosw / a0, a2 = (1.0 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : *x) {
    const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
  }
}

// A fourth-order Butterworth low-pass: two sections.
void lowPass4(std::vector<double>* x, int sampleRate, double cutoffHz) {
  // The two Q values multiply to 0.7071, so the cascade is 3 dB down at the cutoff; equal Qs would
  // lose the flat Butterworth passband.
  lowPassSection(x, sampleRate, cutoffHz, 0.54119610);
  lowPassSection(x, sampleRate, cutoffHz, 1.30656296);
}

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>* data) {
  std::vector<std::complex<double>>& a = *data;
  const std::size_t n = a.size();
  // Bit-reversal order: j counts upwards with its carry running from the top bit down. For n = 8,
  // i = 1 pairs with j = 4 and i = 3 with j = 6. The i < j test swaps each pair once; swapping
  // twice would undo it.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Butterflies merge transforms of length / 2 into transforms of length. The result is not scaled
  // by 1/n, which cancels in the centroid's ratio.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2.0 * kPi / double(length);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += length) {
      std::complex<double> w(1.0, 0.0);
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
        a[i + k] = u + v;
        a[i + k + length / 2] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace

// x1 and y1 are exclusive: a panel of {10, 10, 250, 246} gives 240 * 236 = 56640 values, row by
// row. Nothing is clipped, so the panel must lie inside the image, whose rows are tightly packed
// RGB.
std::vector<float> panelLuminance(const std::uint8_t* rgb, int width, const Panel& panel) {
  std::vector<float> out;
  out.reserve(std::size_t(panel.x1 - panel.x0) * std::size_t(panel.y1 - panel.y0));
  for (int y = panel.y0; y < panel.y1; ++y)
    for (int x = panel.x0; x < panel.x1; ++x) {
      const std::uint8_t* p = rgb + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
      // The weights sum to 1, so the result stays on the 0..255 scale of the bytes.
      out.push_back(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]);
    }
  return out;
}

double meanChange(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.empty() || a.size() != b.size()) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(double(a[i]) - double(b[i]));
  return sum / double(a.size());
}

double shareAtLeast(const std::vector<float>& luminance, float level) {
  if (luminance.empty()) return 0.0;
  std::size_t n = 0;
  for (float v : luminance) n += v >= level;
  return double(n) / double(luminance.size());
}

// Takes a copy because nth_element reorders it; callers' series must keep their frame order.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
  if (values.size() % 2) return values[mid];
  const double upper = values[mid];
  // Everything before mid is now no larger than values[mid], so the largest there is the lower
  // middle value: {4, 1, 3, 2} gives 2 and 3, hence 2.5.
  const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid));
  return (lower + upper) / 2.0;
}

std::vector<std::size_t> framesAbove(const std::vector<double>& change, double factor) {
  // The comparison is strict, so a still picture with median 0 reports no frames, while a mostly
  // still one reports every non-zero change.
  const double threshold = factor * median(change);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < change.size(); ++i)
    if (change[i] > threshold) out.push_back(i);
  return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0.0;
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= double(n);
  mb /= double(n);
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // A constant series has no variance to divide by, and counts as uncorrelated.
  if (saa <= 0 || sbb <= 0) return 0.0;
  return sab / std::sqrt(saa * sbb);
}

std::vector<double> onsetStrength(const std::vector<std::int16_t>& stereo, int sampleRate, int fps,
                                  std::size_t frames) {
  std::vector<double> rms(frames, 0.0);
  const std::size_t available = stereo.size() / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    // Both edges are rounded from the frame index, so frames meet without gaps and no error builds
    // up. At 44100 Hz and 24 fps, frame 0 covers samples 0 to 1838 and frame 1 covers 1838 to
    // 3675, ends exclusive. Frames past the end of the sound get level 0.
    const std::size_t from = std::size_t(std::llround(double(i) * sampleRate / fps));
    const std::size_t to = std::min(available, std::size_t(std::llround(double(i + 1) * sampleRate / fps)));
    double sum = 0;
    for (std::size_t s = from; s < to; ++s)
      sum += double(stereo[2 * s]) * stereo[2 * s] + double(stereo[2 * s + 1]) * stereo[2 * s + 1];
    rms[i] = to > from ? std::sqrt(sum / double(2 * (to - from))) : 0.0;
  }
  std::vector<double> onset(frames, 0.0);
  // Only rises count: levels 100, 250, 180 give onsets 0, 150, 0. Frame 0 has no predecessor and
  // stays 0.
  for (std::size_t i = 1; i < frames; ++i) onset[i] = std::max(0.0, rms[i] - rms[i - 1]);
  return onset;
}

// Takes the largest of window + 1 values starting at each frame, wrapping from the end to the
// start as a loop does.
std::vector<double> responseWithin(const std::vector<double>& change, std::size_t window) {
  std::vector<double> out(change.size(), 0.0);
  for (std::size_t i = 0; i < change.size(); ++i)
    for (std::size_t k = 0; k <= window; ++k) out[i] = std::max(out[i], change[(i + k) % change.size()]);
  return out;
}

double periodicShare(const std::vector<double>& series, double periodFrames) {
  const std::size_t n = series.size();
  if (n < 4 || periodFrames < 2) return 0.0;
  double mean = 0;
  for (double v : series) mean += v;
  mean /= double(n);
  // A plain DFT: the series is a few thousand frames, measured once.
  std::vector<double> power(n / 2 + 1, 0.0);
  // Bin 0 is left out, and the bins above n / 2 only mirror those below for a real series.
  for (std::size_t k = 1; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double a = 2.0 * kPi * double(k) * double(i) / double(n);
      re += (series[i] - mean) * std::cos(a);
      im -= (series[i] - mean) * std::sin(a);
    }
    power[k] = re * re + im * im;
  }
  double total = 0, periodic = 0;
  const double fundamental = double(n) / periodFrames;
  for (std::size_t k = 1; k <= n / 2; ++k) {
    total += power[k];
    // Bins within one of a multiple of the fundamental count as periodic. With 3072 frames and a
    // period of 24 the fundamental is bin 128, so 127 to 129, 255 to 257 and so on count. The
    // series must span many periods, or these bands cover nearly the whole spectrum.
    const double harmonic = std::round(double(k) / fundamental);
    if (harmonic >= 1 && std::fabs(double(k) - harmonic * fundamental) <= 1.0) periodic += power[k];
  }
  return total > 0 ? periodic / total : 0.0;
}

double rmsDbfs(const std::vector<std::int16_t>& stereo, std::size_t firstFrame, std::size_t frameCount) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = firstFrame; i < firstFrame + frameCount && 2 * i + 1 < stereo.size(); ++i, ++n)
    sum += double(stereo[2 * i]) * stereo[2 * i] + double(stereo[2 * i + 1]) * stereo[2 * i + 1];
  // Silence has no logarithm; -200 dB stands for it and for an empty range.
  if (n == 0 || sum <= 0) return -200.0;
  return 20.0 * std::log10(std::sqrt(sum / double(2 * n)) / 32768.0);
}

Dip quietestWindow(const std::vector<std::int16_t>& stereo, std::size_t windowFrames, std::size_t stepFrames) {
  const std::size_t frames = stereo.size() / 2;
  Dip dip;
  if (frames == 0 || windowFrames == 0 || stepFrames == 0) return dip;
  // Energy per frame, summed into a running window over the loop read twice.
  std::vector<double> prefix(2 * frames + 1, 0.0);
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    const std::size_t s = i % frames;
    prefix[i + 1] = prefix[i] + double(stereo[2 * s]) * stereo[2 * s] + double(stereo[2 * s + 1]) * stereo[2 * s + 1];
  }
  const double loopMean = prefix[frames] / double(frames);
  if (loopMean <= 0) return dip;
  const std::size_t window = std::min(windowFrames, frames);
  bool first = true;
  for (std::size_t start = 0; start < frames; start += stepFrames) {
    const double mean = (prefix[start + window] - prefix[start]) / double(window);
    // These are energies, hence the factor 10: a window with a quarter of the loop's mean energy
    // gives -6.0 dB. The floor keeps a silent window finite.
    const double db = 10.0 * std::log10(std::max(mean, 1e-12) / loopMean);
    if (first || db < dip.relativeDb) {
      dip.relativeDb = db;
      dip.startFrame = start;
      first = false;
    }
  }
  return dip;
}

// Gives 1 for identical channels, -1 for inverted ones and 0 when either is silent. A cutoff of 0
// skips the filter; otherwise both channels pass through the same one, so its phase shift cannot
// alter their relation.
double stereoCorrelation(const std::vector<std::int16_t>& stereo, int sampleRate, double cutoffHz) {
  const std::size_t frames = stereo.size() / 2;
  std::vector<double> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    left[i] = stereo[2 * i];
    right[i] = stereo[2 * i + 1];
  }
  if (cutoffHz > 0) {
    lowPass4(&left, sampleRate, cutoffHz);
    lowPass4(&right, sampleRate, cutoffHz);
  }
  return correlation(left, right);
}

double spectralCentroidHz(const std::vector<std::int16_t>& stereo, int sampleRate, std::size_t first,
                          std::size_t count) {
  constexpr std::size_t kSize = 4096;
  const std::size_t frames = stereo.size() / 2;
  double weighted = 0, total = 0;
  std::vector<std::complex<double>> block(kSize);
  // Blocks overlap by half, since the Hann window fades out each block's edges. A section shorter
  // than 4096 frames holds no block and gives 0.
  for (std::size_t start = first; start + kSize <= std::min(frames, first + count); start += kSize / 2) {
    for (std::size_t i = 0; i < kSize; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(kSize - 1));
      const std::size_t s = start + i;
      block[i] = {hann * (double(stereo[2 * s]) + double(stereo[2 * s + 1])), 0.0};
    }
    fft(&block);
    for (std::size_t k = 1; k < kSize / 2; ++k) {
      const double p = std::norm(block[k]);
      // Power is pooled over all blocks, so loud passages weigh more than quiet ones. Bin k lies
      // at k * sampleRate / 4096: at 44100 Hz, bin 100 is about 1077 Hz.
      weighted += p * double(k) * sampleRate / double(kSize);
      total += p;
    }
  }
  return total > 0 ? weighted / total : 0.0;
}

}  // namespace loopfig
