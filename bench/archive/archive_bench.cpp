// Archive extraction against a bare zlib uncompress of the same stream, and
// a lookup at the end of a thousand-entry table.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"

namespace {

// The noise is a fixed-seed generator relying on 32-bit wraparound, so every run gets identical
// bytes. Its top three bits add 0 to 7 to a ramp that holds each value for two bytes. The cast
// wraps the sum: at i = 511, 255 + 7 = 262 is stored as 6.
std::vector<std::uint8_t> photoLikeBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    noise = noise * 1664525u + 1013904223u;
    bytes[i] = std::uint8_t((i % 512) / 2 + (noise >> 29));  // gradient plus a little noise
  }
  return bytes;
}

struct Fixture {
  std::string path;
  std::vector<std::uint8_t> content;
  std::vector<std::uint8_t> compressed;
};

// Built on the first call and then shared, so both extraction benchmarks work from the same 4 MiB
// of content and neither times the set-up.
const Fixture& bigEntryArchive() {
  static Fixture f = [] {
    Fixture fx;
    fx.path = "/tmp/qv-bench-big.qvo";
    fx.content = photoLikeBytes(4u << 20);
    ArchiveWriter writer;
    std::string error;
    writer.add("big.bin", fx.content, &error);
    writer.write(fx.path, &error);
    // compress2 takes size as the buffer's capacity and replaces it with the length written, so
    // the buffer starts at the worst case and is trimmed afterwards.
    uLongf size = compressBound(uLong(fx.content.size()));
    fx.compressed.resize(size);
    compress2(fx.compressed.data(), &size, fx.content.data(), uLong(fx.content.size()), 9);
    fx.compressed.resize(size);
    return fx;
  }();
  return f;
}

// The redirection lasts for the rest of the process; the static makes later calls do nothing.
void silenceConsole() {
  static bool once = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)once;
}

void BM_ArchiveExtract(benchmark::State& state) {
  const Fixture& f = bigEntryArchive();
  silenceConsole();
  Archive archive;
  archive.open(f.path.c_str());
  for (auto _ : state) {
    std::uint8_t* block = archive.extract("big.bin");
    // The comparison is inside the timed loop here and in BM_ZlibUncompress, so both rates carry
    // its cost.
    if (!block || std::memcmp(block, f.content.data(), f.content.size()) != 0) {
      state.SkipWithError("extract gave wrong bytes");
      std::free(block);
      break;
    }
    std::free(block);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * f.content.size()));
}
BENCHMARK(BM_ArchiveExtract)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
  const Fixture& f = bigEntryArchive();
  for (auto _ : state) {
    // Allocated and freed on each pass, to match the block that extract hands over for the caller
    // to free.
    auto* block = static_cast<std::uint8_t*>(std::malloc(f.content.size()));
    // Reset on each pass because uncompress overwrites it with the output length.
    uLongf size = uLongf(f.content.size());
    if (uncompress(block, &size, f.compressed.data(), uLong(f.compressed.size())) != Z_OK ||
        std::memcmp(block, f.content.data(), f.content.size()) != 0) {
      state.SkipWithError("uncompress gave wrong bytes");
      std::free(block);
      break;
    }
    std::free(block);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * f.content.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

void BM_LookupLastOfThousand(benchmark::State& state) {
  // The library may call this function several times while choosing an iteration count; the static
  // writes the archive only once.
  static const std::string path = [] {
    ArchiveWriter writer;
    std::string error;
    for (int i = 0; i < 1000; ++i)
      writer.add("entry" + std::to_string(i) + ".png", photoLikeBytes(256), &error);
    writer.write("/tmp/qv-bench-many.qvo", &error);
    return std::string("/tmp/qv-bench-many.qvo");
  }();
  silenceConsole();
  Archive archive;
  archive.open(path.c_str());
  for (auto _ : state) {
    // The entry was added last as "entry999.png", so the lookup must also ignore case to find its
    // 256 bytes.
    std::uint32_t size = archive.entrySize("ENTRY999.PNG");
    if (size != 256) {
      state.SkipWithError("lookup failed");
      break;
    }
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_LookupLastOfThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

// The reader writes its console lines to stdout, which the benchmarks send to
// /dev/null; the results go to stderr.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
