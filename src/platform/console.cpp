/*
 * Formats printf-style text and passes the finished bytes to a writer in a single call. Both print
 * functions share one formatter and differ only in the writer they give it.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// consoleWrite, consoleWriteError and consoleHasStream come from the system's
// backend: sdl/console_stdio.cpp, or win32/win32_console.cpp on Windows.

namespace {

using Writer = void (*)(const char* bytes, std::size_t count);

void formatTo(Writer write, const char* format, va_list args) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs a copy taken beforehand.
  va_copy(again, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  if (needed < 0) {
    va_end(again);
    return;
  }
  // The count excludes the terminator: 511 characters fit here, 512 take a 513-byte vector.
  if (static_cast<std::size_t>(needed) < sizeof small) {
    write(small, static_cast<std::size_t>(needed));
  } else {
    std::vector<char> large(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    write(large.data(), static_cast<std::size_t>(needed));
  }
  va_end(again);
}

}  // namespace

void consolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatTo(consoleWrite, format, args);
  va_end(args);
}

void consoleErrorPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatTo(consoleWriteError, format, args);
  va_end(args);
}
