// decodePng against libpng, libspng and stb_image on the same files, and the
// inflater against zlib and libdeflate on the same image-data streams, side
// by side in one process.
//
// The files: the pictures of png_pictures.h at 2048² and 4096², RGBA, RGB,
// palette and grey, written by libpng at zlib levels 6 and 9, with libpng's
// own filter choice and with each single filter. They are made on first use
// and kept in BUILD/png-pictures for later runs.
//
// Names: png/<side>/<colour>/<level>/<filter>/<decoder> with decoder ours,
// libpng, libspng or stb_image (items processed: pixels), and
// inflate/<side>/<colour>/<level>/<filter>/<decoder> with decoder ours, zlib
// or libdeflate (bytes processed: inflated bytes). Before a file's first
// measurement every decoder's result is compared with ours: the peers' RGBA
// after our alpha rules and row order are applied, the inflaters' bytes as
// they are; a decoder that disagrees reports an error instead of a time.
// zlib and libdeflate inflate the raw DEFLATE data (no Adler-32 check), as
// ours does.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spng.h>
#include <stb_image.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "inflater.h"
#include "libpng_reference.h"
#include "png_decoder.h"
#include "png_pictures.h"

namespace {

using namespace pngpictures;

struct FileKey {
  std::uint32_t side;
  Colour colour;
  int level;
  Filter filter;
  bool operator==(const FileKey& o) const {
    return side == o.side && colour == o.colour && level == o.level && filter == o.filter;
  }
};

enum Decoder { kOurs, kLibpng, kLibspng, kStb, kOurInflater, kZlib, kLibdeflate, kDecoderCount };
const char* const kDecoderNames[kDecoderCount] = {"ours", "libpng", "libspng", "stb_image",
                                                  "ours", "zlib",   "libdeflate"};

// The file in use and what is known of it; benchmarks of one file run one
// after the other, so only the last one is kept.
struct TestFile {
  FileKey key{};
  Bytes png;
  Bytes stream;          // its image data: a zlib stream
  std::size_t rawSize;   // the stream's inflated size
  bool checked[kDecoderCount] = {};
  bool agrees[kDecoderCount] = {};
  Bytes ours;            // decodePng's pixels, bottom row first
  Bytes inflated;        // the inflater's bytes
};

PictureFiles& pictureFiles() {
  static PictureFiles files(QV_PICTURE_FOLDER);
  return files;
}

TestFile& testFile(const FileKey& key) {
  static std::unique_ptr<TestFile> file;
  if (file && file->key == key) return *file;
  file.reset();
  file = std::make_unique<TestFile>();
  file->key = key;
  file->png = pictureFiles().file(key.side, key.colour, key.level, key.filter);
  file->stream = imageDataStream(file->png);
  file->rawSize = (std::size_t(key.side) * std::size_t(channels(key.colour)) + 1) * key.side;
  return *file;
}

// A peer's top-down RGBA with alpha 255 for opaque pixels, put into our
// form: rows bottom-up, alpha 0 for grey and truecolour pictures.
Bytes inOurForm(const std::uint8_t* rgba, std::uint32_t side, Colour colour) {
  std::size_t stride = std::size_t(side) * 4;
  Bytes out(stride * side);
  for (std::uint32_t y = 0; y < side; ++y) {
    std::memcpy(out.data() + (side - 1 - y) * stride, rgba + std::size_t(y) * stride, stride);
  }
  if (colour == Colour::kRgb || colour == Colour::kGrey)
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 0;
  return out;
}

// One decode by each decoder, into a malloc block the caller frees (inflaters:
// into `out`).
DecodedImage* decodeOurs(const Bytes& png) { return decodePng(png.data(), png.size()); }

std::uint8_t* decodeLibpng(const Bytes& png) {
  int width = 0, height = 0;
  return pngref::decodeToBlock(png, false, &width, &height);
}

std::uint8_t* decodeLibspng(const Bytes& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return nullptr;
  std::uint8_t* image = nullptr;
  std::size_t size = 0;
  if (spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    image = static_cast<std::uint8_t*>(std::malloc(size));
    // With SPNG_DECODE_TRNS, palette entries take their tRNS alpha.
    if (image && spng_decode_image(ctx, image, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
      std::free(image);
      image = nullptr;
    }
  }
  spng_ctx_free(ctx);
  return image;
}

std::uint8_t* decodeStb(const Bytes& png) {
  int width = 0, height = 0, components = 0;
  return stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &components, 4);
}

bool inflateOurs(const TestFile& f, Bytes& out) {
  std::size_t written = 0;
  return png_detail::inflateBuffer(f.stream.data(), f.stream.size(), out.data(), out.size(), &written) &&
         written == out.size();
}

bool inflateZlib(const TestFile& f, Bytes& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(f.stream.data() + 2);
  z.avail_in = uInt(f.stream.size() - 2);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = inflate(&z, Z_FINISH);
  bool ok = rc == Z_STREAM_END && z.total_out == out.size();
  inflateEnd(&z);
  return ok;
}

libdeflate_decompressor* deflateDecompressor() {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return d;
}

bool inflateLibdeflate(const TestFile& f, Bytes& out) {
  std::size_t written = 0;
  return libdeflate_deflate_decompress(deflateDecompressor(), f.stream.data() + 2, f.stream.size() - 2,
                                       out.data(), out.size(), &written) == LIBDEFLATE_SUCCESS &&
         written == out.size();
}

// Does `decoder` give what ours gives on this file? Decided once per file.
bool agrees(TestFile& f, Decoder decoder) {
  if (f.checked[decoder]) return f.agrees[decoder];
  f.checked[decoder] = true;
  std::size_t pixelBytes = std::size_t(f.key.side) * f.key.side * 4;
  if (decoder <= kStb && f.ours.empty()) {
    DecodedImage* image = decodeOurs(f.png);
    if (image && std::uint32_t(image->width) == f.key.side && std::uint32_t(image->height) == f.key.side)
      f.ours.assign(imagePixels(image), imagePixels(image) + pixelBytes);
    freePngImage(image);
    if (f.ours.empty()) return false;
  }
  if (decoder >= kOurInflater && f.inflated.empty()) {
    Bytes out(f.rawSize);
    if (inflateOurs(f, out)) f.inflated = std::move(out);
    if (f.inflated.empty()) return false;
  }
  bool same = false;
  switch (decoder) {
    case kOurs:
      same = true;
      break;
    case kLibpng: {
      std::uint8_t* theirs = decodeLibpng(f.png);
      same = theirs && std::memcmp(theirs, f.ours.data(), pixelBytes) == 0;
      std::free(theirs);
      break;
    }
    case kLibspng:
    case kStb: {
      std::uint8_t* theirs = decoder == kLibspng ? decodeLibspng(f.png) : decodeStb(f.png);
      same = theirs && inOurForm(theirs, f.key.side, f.key.colour) == f.ours;
      if (decoder == kStb)
        stbi_image_free(theirs);
      else
        std::free(theirs);
      break;
    }
    case kOurInflater:
      same = true;
      break;
    case kZlib:
    case kLibdeflate: {
      Bytes out(f.rawSize);
      same = (decoder == kZlib ? inflateZlib(f, out) : inflateLibdeflate(f, out)) && out == f.inflated;
      break;
    }
    default:
      break;
  }
  f.agrees[decoder] = same;
  return same;
}

void setLabel(benchmark::State& state, const TestFile& f) {
  state.SetLabel(std::to_string(f.png.size() / 1024) + " KiB file");
}

void decodeBenchmark(benchmark::State& state, FileKey key, Decoder decoder) {
  TestFile& f = testFile(key);
  if (!agrees(f, decoder)) {
    state.SkipWithError((std::string(kDecoderNames[decoder]) + " and ours disagree").c_str());
    return;
  }
  for (auto _ : state) {
    switch (decoder) {
      case kOurs: {
        DecodedImage* image = decodeOurs(f.png);
        benchmark::DoNotOptimize(image);
        freePngImage(image);
        break;
      }
      case kStb: {
        std::uint8_t* image = decodeStb(f.png);
        benchmark::DoNotOptimize(image);
        stbi_image_free(image);
        break;
      }
      default: {
        std::uint8_t* image = decoder == kLibpng ? decodeLibpng(f.png) : decodeLibspng(f.png);
        benchmark::DoNotOptimize(image);
        std::free(image);
        break;
      }
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * key.side * key.side);
  setLabel(state, f);
}

void inflateBenchmark(benchmark::State& state, FileKey key, Decoder decoder) {
  TestFile& f = testFile(key);
  if (!agrees(f, decoder)) {
    state.SkipWithError((std::string(kDecoderNames[decoder]) + " and our inflater disagree").c_str());
    return;
  }
  Bytes out(f.rawSize);
  for (auto _ : state) {
    bool ok = decoder == kOurInflater ? inflateOurs(f, out)
              : decoder == kZlib      ? inflateZlib(f, out)
                                      : inflateLibdeflate(f, out);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.rawSize));
  setLabel(state, f);
}

void registerAll() {
  for (std::uint32_t side : {2048u, 4096u}) {
    for (Colour colour : kColours) {
      for (int level : {6, 9}) {
        for (Filter filter : kFilters) {
          FileKey key{side, colour, level, filter};
          std::string stem = std::to_string(side) + "/" + colourName(colour) + "/" + std::to_string(level) +
                             "/" + filterName(filter) + "/";
          for (Decoder d : {kOurs, kLibpng, kLibspng, kStb})
            benchmark::RegisterBenchmark(("png/" + stem + kDecoderNames[d]).c_str(), decodeBenchmark, key, d)
                ->Unit(benchmark::kMillisecond);
          for (Decoder d : {kOurInflater, kZlib, kLibdeflate})
            benchmark::RegisterBenchmark(("inflate/" + stem + kDecoderNames[d]).c_str(), inflateBenchmark, key, d)
                ->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
