// compose_music OUTPUT_FOLDER
//
// Composes the demo's song and writes, into OUTPUT_FOLDER:
//   jingle.mo3  the module the demo plays
//   jingle.xm   the same model as plain XM
//   jingle.wav  one loop rendered at 44100 Hz, 16-bit stereo; it is the
//               second pass through the song, so the tails of the end ring
//               into its start and a player looping the file joins it as
//               the demo does
//   cues.txt    the cue list the scene takes its cuts and hits from
// and prints the sizes and levels. Exit status 1 on any failure.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/demo_entries.h"
#include "cues.h"
#include "jingle.h"
#include "mo3_writer.h"
#include "render.h"
#include "xm_writer.h"

namespace {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

double dbfs(double level) { return level > 0 ? 20.0 * std::log10(level / 32768.0) : -999.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: compose_music OUTPUT_FOLDER\n");
    return 1;
  }
  const std::string folder = argv[1];
  music::Module song;
  std::string error;
  std::vector<std::uint8_t> mo3;
  std::vector<std::uint8_t> xm;
  if (!music::composeJingle(&song, &error) || !music::writeMo3(song, &mo3, &error) ||
      !music::writeXm(song, &xm, &error)) {
    std::fprintf(stderr, "compose_music: %s\n", error.c_str());
    return 1;
  }

  music::CueList cues;
  if (!music::cuesOf(song, &cues, &error)) {
    std::fprintf(stderr, "compose_music: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> sectionNames;
  for (int s = 0; s < music::kJingleSections; ++s) sectionNames.push_back(music::jingleSectionName(s));
  const std::string cueText = music::describeCues(cues, sectionNames);

  const int rate = 44100;
  music::Rendered twice;
  if (!music::renderModule(mo3, rate, 2, &twice, &error)) {
    std::fprintf(stderr, "compose_music: %s\n", error.c_str());
    return 1;
  }
  const std::size_t loopFrames = std::size_t(std::llround(music::plainDurationSeconds(song) * rate));
  if (twice.frameCount() < 2 * loopFrames) {
    std::fprintf(stderr, "compose_music: the render is %zu frames, two loops need %zu\n", twice.frameCount(),
                 2 * loopFrames);
    return 1;
  }
  music::Rendered loop;
  loop.sampleRate = rate;
  loop.frames.assign(twice.frames.begin() + std::ptrdiff_t(2 * loopFrames),
                     twice.frames.begin() + std::ptrdiff_t(4 * loopFrames));

  if (!writeFile(folder + "/" + kMusicEntry, mo3) || !writeFile(folder + "/jingle.xm", xm) ||
      !writeFile(folder + "/jingle.wav", music::wavFile(loop)) ||
      !writeFile(folder + "/cues.txt", std::vector<std::uint8_t>(cueText.begin(), cueText.end()))) {
    std::fprintf(stderr, "compose_music: cannot write into %s\n", folder.c_str());
    return 1;
  }

  double peak = 0.0;
  double sum = 0.0;
  std::size_t clipped = 0;
  for (std::int16_t s : loop.frames) {
    peak = std::fmax(peak, std::fabs(double(s)));
    sum += double(s) * s;
    if (s == 32767 || s == -32768) ++clipped;
  }
  const double rms = std::sqrt(sum / double(loop.frames.size()));
  std::printf("jingle: %zu bytes MO3, %zu bytes XM, %.2f s loop, peak %.1f dBFS, RMS %.1f dBFS, %zu clipped\n",
              mo3.size(), xm.size(), double(loopFrames) / rate, dbfs(peak), dbfs(rms), clipped);
  return 0;
}
