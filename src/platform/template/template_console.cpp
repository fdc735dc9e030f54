// The console functions a backend defines (console.h); consolePrint and
// consoleErrorPrint are shared (console.cpp) and call these. As it stands
// nothing is written anywhere.
#include "platform/console.h"

namespace {

ConsoleStream target = ConsoleStream::standardOutput;

}  // namespace

// Where consoleWrite sends the lines from now on.
void setConsoleStream(ConsoleStream stream) { target = stream; }

// The bytes exactly as given, on the stream `target` names, flushed at once
// so that lines from different modules keep their order.
void consoleWrite(const char* /*bytes*/, std::size_t /*count*/) {}

// The bytes exactly as given on the error stream, flushed; nothing when the
// process has none.
void consoleWriteError(const char* /*bytes*/, std::size_t /*count*/) {}

// Whether the process was given the stream (a terminal, a pipe or a file);
// where it was not, the program shows --help and its errors in a message box.
bool consoleHasStream(ConsoleStream /*stream*/) { return false; }
