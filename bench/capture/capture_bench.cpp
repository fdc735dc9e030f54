// A whole capture to an mp4 at 512 × 256: frames per second and the multiple
// of real time (50 frames per second), with the share of the wall time spent
// rendering, reading back and handing frames to the encoder on the picture's
// thread, making the sound on its own thread, and the CPU time ffmpeg itself
// used.
//
// The demo's set-up runs once per process, so the capture runs once: run the
// program again for another sample. It renders on the current display, or on
// a private Xvfb where there is none, and reads tamrik.qvo from the build
// folder. The result is checked: the mp4 must exist with every frame written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "capture_options.h"
#include "capture_session.h"

namespace {

double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void BM_CaptureMp4(benchmark::State& state) {
  if (chdir(QV_BINARY_DIR) != 0) {
    state.SkipWithError("cannot enter the build folder");
    return;
  }
  const std::string output = "/tmp/qv-capture-bench-" + std::to_string(getpid()) + ".mp4";
  CaptureOptions options;
  options.output = output;
  options.frames = state.range(0);
  CaptureStats stats;
  std::string error;
  bool ok = false;
  double ffmpegCpu = 0;
  for (auto _ : state) {
    // The demo's console lines would drown the report: standard output goes
    // to /dev/null while it runs.
    std::fflush(stdout);
    const int savedStdout = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    const double before = childCpuSeconds();
    ok = runCapture(options, false, &stats, &error);
    ffmpegCpu = childCpuSeconds() - before;
    std::fflush(stdout);
    if (savedStdout >= 0) dup2(savedStdout, 1);
    if (savedStdout >= 0) close(savedStdout);
    if (null >= 0) close(null);
    state.SetIterationTime(stats.totalSeconds);
  }
  struct stat info;
  const bool written = ok && stat(output.c_str(), &info) == 0 && info.st_size > 0;
  std::remove(output.c_str());
  if (!written || stats.frames != options.frames) {
    state.SkipWithError(("the capture failed: " + error).c_str());
    return;
  }
  const double total = stats.totalSeconds;
  const double fps = double(stats.frames) / total;
  state.counters["frames_per_s"] = fps;
  state.counters["x_real_time"] = fps / 50.0;
  state.counters["render_%"] = 100.0 * stats.renderSeconds / total;
  state.counters["readback_%"] = 100.0 * stats.readBackSeconds / total;
  state.counters["audio_%"] = 100.0 * stats.audioSeconds / total;
  state.counters["encode_%"] = 100.0 * stats.encodeSeconds / total;
  state.counters["ffmpeg_cpu_s"] = ffmpegCpu;
}

// Ten seconds of video.
BENCHMARK(BM_CaptureMp4)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
