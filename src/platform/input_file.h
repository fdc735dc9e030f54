// Opening a file to read it whole: a regular file only, never waited on.
//
// A FIFO, a device or a folder under a file's name is refused at once: opening
// a FIFO for reading would wait for a writer, and the others hold no file's
// bytes. Where the system has FIFOs the check is made on what was opened, so
// a name swapped meanwhile cannot slip past it.
#pragma once

#include <cstdio>
#include <string>

struct InputFileFailure {
  bool notAFile = false;  // the name is there, but is no regular file
  std::string reason;     // what it is instead ("a folder", "a FIFO", "a
                          // device", "a special file"), or the system's text
};

// The file opened for binary reading, or null with *failure filled in when
// given.
std::FILE* openInputFile(const char* path, InputFileFailure* failure);

// For the backends: fills *failure (when given) and gives null.
inline std::FILE* inputFileFailed(InputFileFailure* failure, bool notAFile, const char* reason) {
  if (failure) {
    failure->notAFile = notAFile;
    failure->reason = reason;
  }
  return nullptr;
}
