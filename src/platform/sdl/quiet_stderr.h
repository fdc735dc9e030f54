// QuietStandardError: standard error points at /dev/null while one lives.
// The libraries under SDL (ALSA, Wayland's client library) print lines of
// their own while they look for devices and displays that are not there,
// and so does the helper program SDL may start to show a message box; the
// program says once, in its own words, what it could not open. Used on the
// main thread, mostly before other threads start writing, and by the
// music's watcher around opening a device again (which takes moments), so a
// line another thread writes while one lives is lost.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved = -1;
};
