#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// consoleWrite comes from the system's backend: sdl/console_stdio.cpp, or
// win32/win32_console.cpp on Windows.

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
