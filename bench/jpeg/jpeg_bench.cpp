// decodeJpeg against libjpeg-turbo on the same files: libjpeg-turbo's float
// path with fancy upsampling and block smoothing off (the nearest
// equivalent), and its defaults. Pictures are 2048 × 2048, photo-like
// (gradients, fractal noise, hard edges), quality 90: colour 4:2:0, colour
// 4:4:4 and grey. Every decoder writes 4 bytes per pixel into a buffer it
// allocates on each decode, as decodeJpeg must; throughput is bytes of
// decoded output. Before timing, each peer's output is compared with ours
// and the benchmark refuses to run when they disagree. At the end the speed
// of decodeJpeg relative to each peer is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/jpeg/jpeg_decoder.h"
#include "libjpeg_reference.h"

namespace {

constexpr int kSide = 2048;

struct Input {
  const char* name;
  Bytes file;
};

std::vector<Input>& inputs() {
  static std::vector<Input> list;
  if (list.empty()) {
    jpegref::EncodeOptions o;
    o.width = o.height = kSide;
    o.quality = 90;
    Bytes colour = jpegref::syntheticPicture(kSide, kSide, 3, 11);
    o.components = 3;
    list.push_back({"colour420", jpegref::encode(colour, o)});
    o.sampling[0][0] = o.sampling[0][1] = 1;
    list.push_back({"colour444", jpegref::encode(colour, o)});
    o.components = 1;
    list.push_back({"grey", jpegref::encode(jpegref::syntheticPicture(kSide, kSide, 1, 12), o)});
  }
  return list;
}

// A picture of libjpeg-turbo's in one malloc block (jpegref::decodeRgbx), as
// decodeJpeg returns its own: both decoders pay for a fresh output buffer on
// every decode.
struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using PeerPicture = std::unique_ptr<std::uint8_t, FreeDeleter>;

// libjpeg-turbo into R, G, B, X rows, top row first.
bool libjpegDecode(const Bytes& file, bool floatPath, PeerPicture* out) {
  int width = 0, height = 0;
  out->reset(jpegref::decodeRgbx(file.data(), file.size(),
                                 floatPath ? jpegref::DecodeMode::Float : jpegref::DecodeMode::Defaults,
                                 &width, &height));
  return *out != nullptr;
}

// Mean absolute difference of R, G, B between our bottom-up record and a
// top-down RGBX buffer, and the share of channels more than 3 apart.
struct Agreement {
  double meanDifference;
  double farShare;
};
Agreement compare(const DecodedImage* ours, const std::uint8_t* theirs) {
  double total = 0;
  std::size_t far = 0, channels = 0;
  for (int y = 0; y < ours->height; ++y) {
    const std::uint8_t* a = imagePixels(ours) + std::size_t(ours->height - 1 - y) * ours->width * 4;
    const std::uint8_t* b = &theirs[std::size_t(y) * ours->width * 4];
    for (int i = 0; i < ours->width * 4; ++i) {
      if (i % 4 == 3) continue;
      int d = std::abs(int(a[i]) - int(b[i]));
      total += d;
      far += d > 3;
      ++channels;
    }
  }
  return {total / double(channels), double(far) / double(channels)};
}

enum class Peer { Ours, LibjpegFloat, LibjpegDefaults };

void decodeBenchmark(benchmark::State& state, Peer peer, int index) {
  const Input& input = inputs()[std::size_t(index)];
  if (input.file.empty()) {
    state.SkipWithError("encoding failed");
    return;
  }
  DecodedImage* ours = decodeJpeg(input.file.data(), input.file.size());
  if (!ours || ours->width != kSide || ours->height != kSide) {
    freeJpegImage(ours);
    state.SkipWithError("decodeJpeg failed");
    return;
  }
  PeerPicture theirs;
  if (peer != Peer::Ours) {
    bool floatPath = peer == Peer::LibjpegFloat;
    if (!libjpegDecode(input.file, floatPath, &theirs)) {
      freeJpegImage(ours);
      state.SkipWithError("libjpeg-turbo failed");
      return;
    }
    // The float path differs from ours by rounding only; the defaults add
    // fancy upsampling and the integer transform.
    Agreement a = compare(ours, theirs.get());
    bool agree = floatPath ? a.meanDifference < 1.0 && a.farShare < 0.001 : a.meanDifference < 2.0;
    state.counters["mean_diff"] = a.meanDifference;
    if (!agree) {
      freeJpegImage(ours);
      state.SkipWithError("outputs disagree");
      return;
    }
  }
  freeJpegImage(ours);

  for (auto _ : state) {
    if (peer == Peer::Ours) {
      DecodedImage* image = decodeJpeg(input.file.data(), input.file.size());
      benchmark::DoNotOptimize(image);
      freeJpegImage(image);
    } else {
      libjpegDecode(input.file, peer == Peer::LibjpegFloat, &theirs);
      benchmark::DoNotOptimize(theirs.get());
      theirs.reset();
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 4);
}

// Keeps each run's CPU time per iteration so the ratios can be printed
// (CPU time, since the machine may be shared with other work).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0)
        seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  const char* peers[] = {"decodeJpeg", "libjpeg_float", "libjpeg_defaults"};
  for (int i = 0; i < 3; ++i) {
    for (int p = 0; p < 3; ++p) {
      std::string name = std::string(peers[p]) + "/" + inputs()[std::size_t(i)].name;
      benchmark::RegisterBenchmark(name.c_str(), decodeBenchmark, Peer(p), i)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nspeed of decodeJpeg relative to each peer (above 1: decodeJpeg faster)\n");
  for (const Input& input : inputs()) {
    auto ours = reporter.seconds.find(std::string("decodeJpeg/") + input.name);
    if (ours == reporter.seconds.end()) continue;
    for (int p = 1; p < 3; ++p) {
      auto other = reporter.seconds.find(std::string(peers[p]) + "/" + input.name);
      if (other == reporter.seconds.end()) continue;
      std::printf("  %-10s vs %-17s %.2f\n", input.name, peers[p], other->second / ours->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
