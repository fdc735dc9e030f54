// Console lines on the C run-time's standard output.
#include <cstdio>

#include "platform/console.h"

void consoleWrite(const char* bytes, std::size_t count) {
  if (count > 0) std::fwrite(bytes, 1, count, stdout);
  std::fflush(stdout);
}
