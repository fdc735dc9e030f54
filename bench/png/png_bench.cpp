// decodePng against libpng on the same files, and the inflater against
// zlib's inflate on the same stream. Each pair checks once that both give the
// same bytes and refuses to report a number otherwise.
//
// The pictures are deterministic and photo-like (gradients, fractal noise,
// hard-edged shapes), 2048 × 2048, in RGB, RGBA and 8-bit palette form,
// written by libpng with all row filters at zlib levels 6 and 9.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "inflater.h"
#include "png_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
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

struct Picture {
  int colourType;  // PNG_COLOR_TYPE_RGB, _RGB_ALPHA or _PALETTE
  Bytes samples;   // rows of samples, top row first
  Bytes palette;   // 256 RGB entries for the palette picture
  Bytes alphas;    // tRNS for the palette picture
};

Picture makePicture(int colourType) {
  Picture p;
  p.colourType = colourType;
  int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
  p.samples.resize(std::size_t(kSide) * kSide * channels);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x)
      for (int c = 0; c < channels; ++c)
        p.samples[(std::size_t(y) * kSide + x) * channels + c] =
            colourType == PNG_COLOR_TYPE_PALETTE ? std::uint8_t((pictureValue(x, y, 1) & 0xF8) | (pictureValue(x, y, 2) >> 5))
                                                 : pictureValue(x, y, c);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      p.palette.push_back(std::uint8_t(i));
      p.palette.push_back(std::uint8_t(255 - i));
      p.palette.push_back(std::uint8_t(i * 7));
    }
    for (int i = 0; i < 64; ++i) p.alphas.push_back(std::uint8_t(i * 4));
  }
  return p;
}

// ---------------------------------------------------------------------------
// libpng writing and reading, in memory

void appendToBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void noFlush(png_structp) {}
void quietWarning(png_structp, png_const_charp) {}
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool writeInto(png_structp png, png_infop info, const Picture& p, int level, Bytes* out,
               png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, appendToBytes, noFlush);
  png_set_IHDR(png, info, kSide, kSide, 8, p.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(p.palette.data()), 256);
    png_set_tRNS(png, info, p.alphas.data(), int(p.alphas.size()), nullptr);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

Bytes writePng(const Picture& p, int level) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  png_infop info = png_create_info_struct(png);
  std::size_t rowBytes = p.samples.size() / kSide;
  std::vector<png_bytep> rows(kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) rows[y] = const_cast<png_bytep>(p.samples.data() + y * rowBytes);
  bool ok = writeInto(png, info, p, level, &out, rows.data());
  png_destroy_write_struct(&png, &info);
  return ok ? out : Bytes{};
}

struct MemoryInput {
  const Bytes* file;
  std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (in->position + count > in->file->size()) png_error(png, "read past the end");
  std::memcpy(out, in->file->data() + in->position, count);
  in->position += count;
}

// libpng's decode into the same record decodePng gives: width, height, RGBA
// rows bottom-up, alpha 0 for truecolour, palette alpha from tRNS.
bool readInto(png_structp png, png_infop info, MemoryInput* in, DecodedImage** result,
              png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, in, readFromMemory);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  int colourType = png_get_color_type(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_tRNS_to_alpha(png);
    else
      png_set_filler(png, 255, PNG_FILLER_AFTER);
  } else if (colourType == PNG_COLOR_TYPE_RGB) {
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  png_read_update_info(png, info);
  if (width > kSide || height > kSide) return false;
  auto* image = static_cast<DecodedImage*>(std::malloc(sizeof(DecodedImage) + std::size_t(width) * height * 4));
  if (!image) return false;
  *result = image;
  image->width = std::int32_t(width);
  image->height = std::int32_t(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = imagePixels(image) + std::size_t(height - 1 - y) * width * 4;
  png_read_image(png, rows);
  return true;
}

DecodedImage* decodeWithLibpng(const Bytes& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  png_infop info = png_create_info_struct(png);
  MemoryInput in{&file, 0};
  png_bytep rows[kSide];
  DecodedImage* image = nullptr;
  bool ok = readInto(png, info, &in, &image, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    std::free(image);
    return nullptr;
  }
  return image;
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

std::size_t recordSize(const DecodedImage* image) {
  return sizeof(DecodedImage) + std::size_t(image->width) * std::size_t(image->height) * 4;
}

const TestFile& testFile(int colourType, int level) {
  static std::map<std::pair<int, int>, TestFile> files;
  auto key = std::make_pair(colourType, level);
  auto found = files.find(key);
  if (found != files.end()) return found->second;
  TestFile& f = files[key];
  f.png = writePng(makePicture(colourType), level);
  f.stream = imageDataStream(f.png);
  int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
  f.rawSize = (std::size_t(kSide) * channels + 1) * kSide;

  DecodedImage* ours = decodePng(f.png.data(), f.png.size());
  DecodedImage* theirs = decodeWithLibpng(f.png);
  f.agree = ours && theirs && recordSize(ours) == recordSize(theirs) &&
            std::memcmp(ours, theirs, recordSize(ours)) == 0;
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
  return colourType == PNG_COLOR_TYPE_RGB ? "rgb" : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? "rgba" : "palette";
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
    DecodedImage* image = decodeWithLibpng(f.png);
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
  for (int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE})
    for (int level : {6, 9}) b->Args({type, level});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DecodePng)->Apply(pictures);
BENCHMARK(BM_Libpng)->Apply(pictures);
BENCHMARK(BM_Inflater)->Apply(pictures);
BENCHMARK(BM_ZlibInflate)->Apply(pictures);

}  // namespace

BENCHMARK_MAIN();
