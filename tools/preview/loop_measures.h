// Measures of a captured loop: how the picture changes from frame to frame,
// how that follows the music, and what the music's level and stereo image
// are. Pure arithmetic on decoded frames and PCM, so the figures can be
// checked on made-up input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loopfig {

// A rectangle of the picture, x0 <= x < x1, y0 <= y < y1, rows from the top.
struct Panel {
  int x0, y0, x1, y1;
};

// Rec. 709 luminance of every pixel of `panel` in an RGB picture (top row
// first), 0 to 255.
std::vector<float> panelLuminance(const std::uint8_t* rgb, int width, const Panel& panel);

// Mean absolute luminance difference of two panels of the same size.
double meanChange(const std::vector<float>& a, const std::vector<float>& b);

// The share (0 to 1) of the panel's pixels at or above `level` (0 to 255).
double shareAtLeast(const std::vector<float>& luminance, float level);

double median(std::vector<double> values);

// Frames whose change exceeds `factor` times the median change.
std::vector<std::size_t> framesAbove(const std::vector<double>& change, double factor);

// Pearson correlation of two series of the same length; 0 when either is
// constant.
double correlation(const std::vector<double>& a, const std::vector<double>& b);

// The music's onsets per picture frame: the rise of the RMS of its samples
// over the RMS of the frame before (0 where it falls). `stereo` is
// interleaved left, right; frame i holds the samples from round(i·rate/fps)
// to round((i+1)·rate/fps).
std::vector<double> onsetStrength(const std::vector<std::int16_t>& stereo, int sampleRate, int fps,
                                  std::size_t frames);

// The picture's answer to each onset: the largest change within `window`
// frames from it (frame i to i + window, the series read circularly).
std::vector<double> responseWithin(const std::vector<double>& change, std::size_t window);

// The share (0 to 1) of the variance of `series` at the multiples of one
// period (in frames): the spectrum's power within one bin of each harmonic
// of that period, over the power of every bin but the mean.
double periodicShare(const std::vector<double>& series, double periodFrames);

// RMS of interleaved stereo samples in dBFS (0 dBFS: full 16-bit scale).
double rmsDbfs(const std::vector<std::int16_t>& stereo, std::size_t firstFrame, std::size_t frameCount);

// The quietest window of `windowFrames` frames, stepped by `stepFrames`,
// read circularly over a loop: its level in dB relative to the loop's RMS
// (negative when quieter) and the frame where it starts.
struct Dip {
  double relativeDb = 0;
  std::size_t startFrame = 0;
};
Dip quietestWindow(const std::vector<std::int16_t>& stereo, std::size_t windowFrames, std::size_t stepFrames);

// Correlation of the left and right channels, of the whole signal or of
// what a fourth-order low-pass at `cutoffHz` lets through (cutoffHz <= 0:
// the whole signal).
double stereoCorrelation(const std::vector<std::int16_t>& stereo, int sampleRate, double cutoffHz);

// The power-weighted mean frequency of the mid (L + R) signal over the
// frames [first, first + count), from 4096-point Hann-windowed spectra.
double spectralCentroidHz(const std::vector<std::int16_t>& stereo, int sampleRate, std::size_t first,
                          std::size_t count);

}  // namespace loopfig
