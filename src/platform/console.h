// Console lines: the one way the program reports progress and lookups.
//
// Every line goes to standard output as exactly the bytes given and is flushed
// at once, so lines from different modules keep their order.
#pragma once

#include <cstddef>

void consoleWrite(const char* bytes, std::size_t count);

// printf-style formatting, then consoleWrite of the result.
void consolePrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
