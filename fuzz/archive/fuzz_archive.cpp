// Opens arbitrary bytes as an archive and looks entries up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "archive/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/qv-fuzz-archive-" + std::to_string(getpid()) + ".qvo";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The reader speaks on stdout; keep the fuzzer's own output readable.
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;

  Archive archive;
  archive.open(path.c_str());
  for (const char* name : {"a", "tamrik.3ds", "GREET.PNG", ""}) {
    std::uint32_t size = archive.entrySize(name);
    std::uint8_t* block = archive.extract(name);
    if (block && size) {
      // Touch every byte: the block must really hold `size` bytes.
      volatile std::uint8_t sum = 0;
      for (std::uint32_t i = 0; i < size; ++i) sum = std::uint8_t(sum + block[i]);
    }
    std::free(block);
  }
  for (const Archive::EntryInfo& e : archive.listEntries()) {
    std::uint8_t* block = archive.extract(e.name.c_str());
    std::free(block);
  }
  return 0;
}
