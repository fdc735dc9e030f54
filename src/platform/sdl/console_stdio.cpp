// Console lines on the C run-time's standard output (or standard error).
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
