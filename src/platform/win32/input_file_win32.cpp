// Input files on Windows: there are no FIFOs in folders, so the name is looked
// at first and then opened; a folder, or any other name that is no regular
// file, is refused before fopen.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"

std::FILE* openInputFile(const char* path, InputFileFailure* failure) {
  struct stat info;
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
    return inputFileFailed(failure, true,
                           S_ISDIR(info.st_mode)   ? "a folder"
                           : S_ISCHR(info.st_mode) ? "a device"
                                                   : "a special file");
  }
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return inputFileFailed(failure, false, std::strerror(errno));
  return file;
}
