#include "render.h"

#include <libopenmpt/libopenmpt.h>

namespace music {

bool renderModule(const std::vector<std::uint8_t>& file, int sampleRate, int loops, Rendered* out,
                  std::string* error) {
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
    out->frames.insert(out->frames.end(), buffer, buffer + 2 * n);
  }
  openmpt_module_destroy(mod);
  return true;
}

std::vector<std::uint8_t> wavFile(const Rendered& pcm) {
  std::vector<std::uint8_t> b;
  auto put16 = [&](unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  const std::uint32_t dataBytes = std::uint32_t(pcm.frames.size() * 2);
  tag("RIFF");
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);  // PCM
  put16(2);  // stereo
  put32(std::uint32_t(pcm.sampleRate));
  put32(std::uint32_t(pcm.sampleRate) * 4);
  put16(4);
  put16(16);
  tag("data");
  put32(dataBytes);
  for (std::int16_t s : pcm.frames) put16(std::uint16_t(s));
  return b;
}

}  // namespace music
