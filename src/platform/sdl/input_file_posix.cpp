// Input files on POSIX: opened without waiting, then checked on the open
// descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

}  // namespace

std::FILE* openInputFile(const char* path, InputFileFailure* failure) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
  // O_NOCTTY: a terminal device never becomes ours.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return inputFileFailed(failure, false, std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return inputFileFailed(failure, false, std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return inputFileFailed(failure, true, kindOf(info.st_mode));
  }
  // Reads of a regular file never wait; the flag goes for tidiness.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    const int error = errno;
    close(fd);
    return inputFileFailed(failure, false, std::strerror(error));
  }
  return file;
}
