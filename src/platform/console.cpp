#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void consoleWrite(const char* bytes, std::size_t count) {
  if (count > 0) std::fwrite(bytes, 1, count, stdout);
  std::fflush(stdout);
}

void consolePrint(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(needed) < sizeof small) {
    consoleWrite(small, static_cast<std::size_t>(needed));
  } else {
    std::vector<char> large(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    consoleWrite(large.data(), static_cast<std::size_t>(needed));
  }
  va_end(again);
}
