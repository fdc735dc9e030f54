// decodeJpeg against its peers on the same files, in one process:
// libjpeg-turbo's float path with fancy upsampling and block smoothing off
// (the nearest to our arithmetic), libjpeg-turbo's defaults (the integer
// transform, fancy upsampling) and stb_image. The files are the benchmark
// pictures of the libjpeg reference: photo-like, 2048² and 4096², quality
// 75 and 90, colour 4:2:0, colour 4:4:4 and grey.
//
// Benchmarks are named jpeg/<side>/<layout>/q<quality>/<decoder>, decoder
// one of ours, turbo-float, turbo-islow and stb_image; items are pixels, so
// the rate is pixels per second. Every decoder writes 4 bytes per pixel into
// a buffer it allocates on each decode, as decodeJpeg must. Before timing,
// each peer's output is compared with ours and the benchmark stops with an
// error when they disagree.
#include <benchmark/benchmark.h>

#include <stb_image.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/jpeg/jpeg_decoder.h"
#include "libjpeg_reference.h"

namespace {

enum class Decoder { Ours, TurboFloat, TurboIslow, Stb };
const char* const kDecoderNames[] = {"ours", "turbo-float", "turbo-islow", "stb_image"};

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Picture = std::unique_ptr<std::uint8_t, FreeDeleter>;

// A peer's decode into R, G, B, X pixels, top row first, in one malloc block.
Picture peerDecode(const Bytes& file, Decoder decoder) {
  int width = 0, height = 0;
  if (decoder == Decoder::Stb) {
    int components = 0;
    return Picture(stbi_load_from_memory(file.data(), int(file.size()), &width, &height,
                                         &components, 4));
  }
  return Picture(jpegref::decodeRgbx(file.data(), file.size(),
                                     decoder == Decoder::TurboFloat ? jpegref::DecodeMode::Float
                                                                    : jpegref::DecodeMode::Defaults,
                                     &width, &height));
}

// How far a peer's R, G, B are from ours (our record is bottom row first):
// the mean absolute difference and the share of channels more than
// `tolerance` apart.
struct Agreement {
  double meanDifference;
  double farShare;
};
Agreement compare(const DecodedImage* ours, const std::uint8_t* theirs, int tolerance) {
  double total = 0;
  std::size_t far = 0, channels = 0;
  for (int y = 0; y < ours->height; ++y) {
    const std::uint8_t* a = imagePixels(ours) + std::size_t(ours->height - 1 - y) * ours->width * 4;
    const std::uint8_t* b = &theirs[std::size_t(y) * ours->width * 4];
    for (int i = 0; i < ours->width * 4; ++i) {
      if (i % 4 == 3) continue;
      int d = std::abs(int(a[i]) - int(b[i]));
      total += d;
      far += d > tolerance;
      ++channels;
    }
  }
  return {total / double(channels), double(far) / double(channels)};
}

// libjpeg-turbo's float path differs from ours by rounding only: as in the
// tests, every channel within 1 in grey and 3 in colour. The others
// interpolate chroma (fancy upsampling) and use integer transforms: close on
// average only.
bool agrees(Decoder decoder, const Agreement& a) {
  if (decoder == Decoder::TurboFloat) return a.meanDifference < 1.0 && a.farShare == 0.0;
  return a.meanDifference < 2.0;
}

void decodeBenchmark(benchmark::State& state, const jpegref::BenchmarkFile* input, Decoder decoder) {
  if (input->file.empty()) {
    state.SkipWithError("encoding failed");
    return;
  }
  DecodedImage* ours = decodeJpeg(input->file.data(), input->file.size());
  if (!ours || ours->width != input->side || ours->height != input->side) {
    freeJpegImage(ours);
    state.SkipWithError("decodeJpeg failed");
    return;
  }
  if (decoder != Decoder::Ours) {
    Picture theirs = peerDecode(input->file, decoder);
    if (!theirs) {
      freeJpegImage(ours);
      state.SkipWithError("the peer failed");
      return;
    }
    bool grey = input->name.find("/grey/") != std::string::npos;
    Agreement a = compare(ours, theirs.get(), grey ? 1 : 3);
    state.counters["mean_diff"] = a.meanDifference;
    state.counters["far_share"] = a.farShare;
    if (!agrees(decoder, a)) {
      freeJpegImage(ours);
      state.SkipWithError("outputs disagree");
      return;
    }
  }
  freeJpegImage(ours);

  for (auto _ : state) {
    if (decoder == Decoder::Ours) {
      DecodedImage* image = decodeJpeg(input->file.data(), input->file.size());
      benchmark::DoNotOptimize(image);
      freeJpegImage(image);
    } else {
      Picture picture = peerDecode(input->file, decoder);
      benchmark::DoNotOptimize(picture.get());
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * input->side * input->side);
}

}  // namespace

int main(int argc, char** argv) {
  // Outputs of 64 MiB (4096²) are taken from the heap and kept there when
  // freed, rather than mapped afresh for each decode: on a virtual machine
  // the page faults of fresh memory can cost more than the decode itself,
  // the same for every decoder, and hide what the decoders do.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  static const std::vector<jpegref::BenchmarkFile> files = jpegref::benchmarkFiles();
  for (const jpegref::BenchmarkFile& file : files) {
    for (Decoder decoder : {Decoder::Ours, Decoder::TurboFloat, Decoder::TurboIslow, Decoder::Stb}) {
      std::string name = "jpeg/" + file.name + "/" + kDecoderNames[int(decoder)];
      benchmark::RegisterBenchmark(name.c_str(), decodeBenchmark, &file, decoder)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
