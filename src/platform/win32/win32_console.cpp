// Console lines on Windows. The program is a windowed one and opens no
// console: the lines go to the standard output handle the process was given
// (a console, a pipe or a file), and nowhere when it was given none.
#include <windows.h>

#include "platform/console.h"

void consoleWrite(const char* bytes, std::size_t count) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  while (count > 0) {
    const DWORD chunk = count > 0x10000000u ? 0x10000000u : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(output, bytes, chunk, &written, nullptr) || written == 0) return;
    bytes += written;
    count -= written;
  }
}
