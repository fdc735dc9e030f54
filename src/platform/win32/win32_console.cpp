// Console lines on Windows. The program is a windowed one and opens no
// console: the lines go to the standard output handle the process was given
// (a console, a pipe or a file), and nowhere when it was given none. A tool
// may choose the standard error handle instead.
#include <windows.h>

#include "platform/console.h"

namespace {

DWORD target = STD_OUTPUT_HANDLE;

}  // namespace

void setConsoleStream(ConsoleStream stream) {
  target = stream == ConsoleStream::standardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
}

void consoleWrite(const char* bytes, std::size_t count) {
  HANDLE output = GetStdHandle(target);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  while (count > 0) {
    const DWORD chunk = count > 0x10000000u ? 0x10000000u : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(output, bytes, chunk, &written, nullptr) || written == 0) return;
    bytes += written;
    count -= written;
  }
}
