// Console lines: the one way the program reports progress and lookups.
//
// Every line goes to standard output (or where setConsoleStream says) as
// exactly the bytes given and is flushed at once, so lines from different
// modules keep their order.
#pragma once

#include <cstddef>

void consoleWrite(const char* bytes, std::size_t count);

// Where the lines go. The program keeps them on standard output; a tool whose
// standard output is its own result sends them to standard error instead.
// Called before the first line is written.
enum class ConsoleStream { standardOutput, standardError };
void setConsoleStream(ConsoleStream stream);

// printf-style formatting, then consoleWrite of the result.
void consolePrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
