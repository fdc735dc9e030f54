// Console lines on the C run-time's standard output (or standard error); the
// error stream is its standard error.
#include <fcntl.h>

#include <cstdio>

#include "platform/console.h"

namespace {

ConsoleStream target = ConsoleStream::standardOutput;

}  // namespace

void setConsoleStream(ConsoleStream stream) { target = stream; }

void consoleWrite(const char* bytes, std::size_t count) {
  std::FILE* out = target == ConsoleStream::standardError ? stderr : stdout;
  if (count > 0) std::fwrite(bytes, 1, count, out);
  std::fflush(out);
}

void consoleWriteError(const char* bytes, std::size_t count) {
  if (count > 0) std::fwrite(bytes, 1, count, stderr);
  std::fflush(stderr);
}

bool consoleHasStream(ConsoleStream stream) {
  return fcntl(stream == ConsoleStream::standardOutput ? 1 : 2, F_GETFD) != -1;
}
