// Console lines on the C run-time's standard output; the error stream is its
// standard error.
#include <fcntl.h>

#include <cstdio>

#include "platform/console.h"

void consoleWrite(const char* bytes, std::size_t count) {
  if (count > 0) std::fwrite(bytes, 1, count, stdout);
  std::fflush(stdout);
}

void consoleWriteError(const char* bytes, std::size_t count) {
  if (count > 0) std::fwrite(bytes, 1, count, stderr);
  std::fflush(stderr);
}

bool consoleHasStream(ConsoleStream stream) {
  return fcntl(stream == ConsoleStream::Output ? 1 : 2, F_GETFD) != -1;
}
