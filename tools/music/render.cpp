/*
 * Plays a module held in memory through libopenmpt into interleaved 16-bit stereo, and wraps such
 * PCM as WAV bytes. Rendering pulls blocks until the library returns none, appending each to the
 * result that wavFile later turns into a header plus little-endian samples.
 */
#include "render.h"

#include <libopenmpt/libopenmpt.h>

#include "files/wav_format.h"

namespace music {

bool renderModule(const std::vector<std::uint8_t>& file, int sampleRate, int loops, Rendered* out,
                  std::string* error) {
  // The repeat count passed on below is loops - 1, and libopenmpt takes -1 as endless, so 0 loops
  // would never leave the read loop.
  if (loops < 1) {
    if (error) *error = "render: at least one loop";
    return false;
  }
  int code = 0;
  const char* message = nullptr;
  openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr,
                                                           nullptr, nullptr, &code, &message, nullptr);
  if (!mod) {
    if (error) *error = std::string("libopenmpt: ") + (message ? message : "error loading file");
    openmpt_free_string(message);
    return false;
  }
  openmpt_free_string(message);
  openmpt_module_set_repeat_count(mod, loops - 1);
  openmpt_module_ctl_set_integer(mod, "dither", 0);
  out->sampleRate = sampleRate;
  out->frames.clear();
  std::int16_t buffer[2 * 4096];
  for (;;) {
    std::size_t n = openmpt_module_read_interleaved_stereo(mod, std::int32_t(sampleRate), 4096, buffer);
    if (n == 0) break;
    // n counts stereo frames, so 2 * n values are copied.
    out->frames.insert(out->frames.end(), buffer, buffer + 2 * n);
  }
  openmpt_module_destroy(mod);
  return true;
}

std::vector<std::uint8_t> wavFile(const Rendered& pcm) {
  std::vector<std::uint8_t> b(kWavHeaderSize + pcm.frames.size() * 2);
  wavHeader(pcm.sampleRate, std::uint32_t(pcm.frames.size() * 2), b.data());
  samplesLittleEndian(pcm.frames.data(), pcm.frames.size(), b.data() + kWavHeaderSize);
  return b;
}

}  // namespace music
