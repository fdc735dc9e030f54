// Console lines on Windows. The program is a windowed one and opens no
// console: the lines go to the standard output handle the process was given
// (a console, a pipe or a file), and nowhere when it was given none; the
// error stream likewise goes to the standard error handle. A tool may send
// its console lines to the standard error handle instead.
#include <windows.h>

#include "platform/console.h"

namespace {

ConsoleStream target = ConsoleStream::standardOutput;

HANDLE standardHandle(ConsoleStream stream) {
  HANDLE handle =
      GetStdHandle(stream == ConsoleStream::standardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void writeTo(ConsoleStream stream, const char* bytes, std::size_t count) {
  HANDLE output = standardHandle(stream);
  if (!output) return;
  while (count > 0) {
    const DWORD chunk = count > 0x10000000u ? 0x10000000u : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(output, bytes, chunk, &written, nullptr) || written == 0) return;
    bytes += written;
    count -= written;
  }
}

}  // namespace

void setConsoleStream(ConsoleStream stream) { target = stream; }

void consoleWrite(const char* bytes, std::size_t count) { writeTo(target, bytes, count); }

void consoleWriteError(const char* bytes, std::size_t count) {
  writeTo(ConsoleStream::standardError, bytes, count);
}

bool consoleHasStream(ConsoleStream stream) { return standardHandle(stream) != nullptr; }
