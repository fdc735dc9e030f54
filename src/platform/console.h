// Console lines: the one way the program reports progress and lookups.
//
// Every line goes to standard output (or where setConsoleStream says) as
// exactly the bytes given and is flushed at once, so lines from different
// modules keep their order. The error stream carries the program's own
// complaints about its command line and display, which are not console lines.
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

// Bytes as given to the error stream, flushed; nothing when there is none.
void consoleWriteError(const char* bytes, std::size_t count);

// printf-style formatting, then consoleWriteError of the result.
void consoleErrorPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Whether the process was given the stream: a terminal, a pipe or a file. A
// windowed program started from the desktop on Windows has neither.
bool consoleHasStream(ConsoleStream stream);
