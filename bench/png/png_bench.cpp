// decodePng against libpng on the same files, and the inflater against
// zlib's inflate on the same stream. Each pair checks once that both give the
// same bytes and refuses to report a number otherwise.
//
// The pictures are deterministic and photo-like (gradients, fractal noise,
// hard-edged shapes), 2048 × 2048, in RGB, RGBA and 8-bit palette form,
// written by libpng with all row filters at zlib levels 6 and 9.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "inflater.h"
#include "libpng_reference.h"
#include "png_decoder.h"

namespace {

constexpr std::uint32_t kSide = 2048;

// ---------------------------------------------------------------------------
// Pictures

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Value noise: smoothly interpolated random lattice values, 0-1.
double valueNoise(double x, double y, std::uint32_t seed) {
  double fx = std::floor(x), fy = std::floor(y);
  auto ix = std::uint32_t(std::int32_t(fx)), iy = std::uint32_t(std::int32_t(fy));
  double tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto at = [&](std::uint32_t dx, std::uint32_t dy) { return (hash(ix + dx, iy + dy, seed) & 0xFFFF) / 65535.0; };
  double top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
  double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
  return top + (bottom - top) * ty;
}

double fractalNoise(double x, double y, std::uint32_t seed) {
  double sum = 0, amplitude = 0.5, frequency = 1.0 / 256;
  for (int octave = 0; octave < 6; ++octave) {
    sum += amplitude * valueNoise(x * frequency, y * frequency, seed + std::uint32_t(octave));
    amplitude *= 0.5;
    frequency *= 2;
  }
  return sum;  // about 0-1
}

// One channel value at (x, y): a gradient, fractal noise, and shapes with
// hard edges (discs and bars in flat colours).
std::uint8_t pictureValue(std::uint32_t x, std::uint32_t y, int channel) {
  double v = 0.35 * (double(x) + double(y) * (1 + channel)) / (kSide * (2 + channel)) * 255 +
             0.65 * fractalNoise(x, y, std::uint32_t(channel * 17 + 3)) * 255;
  for (int disc = 0; disc < 12; ++disc) {
    double cx = double(hash(std::uint32_t(disc), 1, 7) % kSide), cy = double(hash(std::uint32_t(disc), 2, 7) % kSide);
    double r = 60 + hash(std::uint32_t(disc), 3, 7) % 200;
    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) v = hash(std::uint32_t(disc), std::uint32_t(channel), 9) & 0xFF;
  }
  if ((x / 128) % 7 == 3 && y % 512 < 300) v = 40 + channel * 70;
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return std::uint8_t(v);
}

constexpr int kRgb = 2, kRgba = 6, kPalette = 3;  // PNG colour types

struct Picture {
  int colourType;  // kRgb, kRgba or kPalette
  Bytes samples;   // rows of samples, top row first
  Bytes palette;   // 256 RGB entries for the palette picture
  Bytes alphas;    // tRNS for the palette picture
};

Picture makePicture(int colourType) {
  Picture p;
  p.colourType = colourType;
  int channels = colourType == kRgb ? 3 : colourType == kRgba ? 4 : 1;
  p.samples.resize(std::size_t(kSide) * kSide * channels);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x)
      for (int c = 0; c < channels; ++c)
        p.samples[(std::size_t(y) * kSide + x) * channels + c] =
            colourType == kPalette ? std::uint8_t((pictureValue(x, y, 1) & 0xF8) | (pictureValue(x, y, 2) >> 5))
                                                 : pictureValue(x, y, c);
  if (colourType == kPalette) {
    for (int i = 0; i < 256; ++i) {
      p.palette.push_back(std::uint8_t(i));
      p.palette.push_back(std::uint8_t(255 - i));
      p.palette.push_back(std::uint8_t(i * 7));
    }
    for (int i = 0; i < 64; ++i) p.alphas.push_back(std::uint8_t(i * 4));
  }
  return p;
}

Bytes writePng(const Picture& p, int level) {
  pngref::EncodeOptions o;
  o.width = o.height = int(kSide);
  o.colourType = p.colourType;
  o.palette = p.palette;
  o.alphas = p.alphas;
  o.level = level;
  o.allFilters = true;
  return pngref::encode(p.samples, o);
}

// The image data chunks of a file, joined: one zlib stream.
Bytes imageDataStream(const Bytes& file) {
  Bytes stream;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                         std::size_t(file[at + 2]) << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      stream.insert(stream.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return stream;
}

// ---------------------------------------------------------------------------
// Fixtures

struct TestFile {
  Bytes png;
  Bytes stream;          // its image data
  std::size_t rawSize;   // the stream's inflated size
  bool agree = false;    // decodePng and libpng gave the same record
  bool inflateAgrees = false;
};

const TestFile& testFile(int colourType, int level) {
  static std::map<std::pair<int, int>, TestFile> files;
  auto key = std::make_pair(colourType, level);
  auto found = files.find(key);
  if (found != files.end()) return found->second;
  TestFile& f = files[key];
  f.png = writePng(makePicture(colourType), level);
  f.stream = imageDataStream(f.png);
  int channels = colourType == kRgb ? 3 : colourType == kRgba ? 4 : 1;
  f.rawSize = (std::size_t(kSide) * channels + 1) * kSide;

  DecodedImage* ours = decodePng(f.png.data(), f.png.size());
  int width = 0, height = 0;
  std::uint8_t* theirs = pngref::decodeToBlock(f.png, false, &width, &height);
  f.agree = ours && theirs && ours->width == width && ours->height == height &&
            std::memcmp(imagePixels(ours), theirs, std::size_t(width) * std::size_t(height) * 4) == 0;
  freePngImage(ours);
  std::free(theirs);

  Bytes a(f.rawSize), b(f.rawSize);
  std::size_t written = 0;
  bool ok = png_detail::inflateBuffer(f.stream.data(), f.stream.size(), a.data(), a.size(), &written);
  uLongf size = uLongf(b.size());
  f.inflateAgrees = ok && written == f.rawSize &&
                    uncompress(b.data(), &size, f.stream.data(), uLong(f.stream.size())) == Z_OK &&
                    size == f.rawSize && a == b;
  return f;
}

const char* colourName(int colourType) {
  return colourType == kRgb ? "rgb" : colourType == kRgba ? "rgba" : "palette";
}

void setLabel(benchmark::State& state, int colourType, int level, const TestFile& f) {
  state.SetLabel(std::string(colourName(colourType)) + " level " + std::to_string(level) + ", " +
                 std::to_string(f.png.size() / 1024) + " KiB file");
}

void BM_DecodePng(benchmark::State& state) {
  int colourType = int(state.range(0)), level = int(state.range(1));
  const TestFile& f = testFile(colourType, level);
  if (!f.agree) {
    state.SkipWithError("decodePng and libpng disagree");
    return;
  }
  for (auto _ : state) {
    DecodedImage* image = decodePng(f.png.data(), f.png.size());
    benchmark::DoNotOptimize(image);
    freePngImage(image);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 4);
  setLabel(state, colourType, level, f);
}

void BM_Libpng(benchmark::State& state) {
  int colourType = int(state.range(0)), level = int(state.range(1));
  const TestFile& f = testFile(colourType, level);
  if (!f.agree) {
    state.SkipWithError("decodePng and libpng disagree");
    return;
  }
  for (auto _ : state) {
    int width = 0, height = 0;
    std::uint8_t* image = pngref::decodeToBlock(f.png, false, &width, &height);
    benchmark::DoNotOptimize(image);
    std::free(image);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 4);
  setLabel(state, colourType, level, f);
}

void BM_Inflater(benchmark::State& state) {
  int colourType = int(state.range(0)), level = int(state.range(1));
  const TestFile& f = testFile(colourType, level);
  if (!f.inflateAgrees) {
    state.SkipWithError("the inflater and zlib disagree");
    return;
  }
  Bytes out(f.rawSize);
  for (auto _ : state) {
    std::size_t written = 0;
    png_detail::inflateBuffer(f.stream.data(), f.stream.size(), out.data(), out.size(), &written);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * f.rawSize));
  setLabel(state, colourType, level, f);
}

void BM_ZlibInflate(benchmark::State& state) {
  int colourType = int(state.range(0)), level = int(state.range(1));
  const TestFile& f = testFile(colourType, level);
  if (!f.inflateAgrees) {
    state.SkipWithError("the inflater and zlib disagree");
    return;
  }
  Bytes out(f.rawSize);
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    uncompress(out.data(), &size, f.stream.data(), uLong(f.stream.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * f.rawSize));
  setLabel(state, colourType, level, f);
}

void pictures(benchmark::internal::Benchmark* b) {
  for (int type : {kRgb, kRgba, kPalette})
    for (int level : {6, 9}) b->Args({type, level});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DecodePng)->Apply(pictures);
BENCHMARK(BM_Libpng)->Apply(pictures);
BENCHMARK(BM_Inflater)->Apply(pictures);
BENCHMARK(BM_ZlibInflate)->Apply(pictures);

}  // namespace

BENCHMARK_MAIN();
