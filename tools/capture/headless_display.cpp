#include "headless_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kStartTimeoutMs = 15000;

// The pipe Xvfb says it is ready on: the end we read, and the write end for
// the child, moved above the descriptors the child sets up. False with a
// reason.
bool readinessPipe(int* readEnd, int* childEnd, std::string* error) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno);
    return false;
  }
  *childEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  const int moveError = errno;
  close(ends[1]);
  if (*childEnd < 0) {
    close(ends[0]);
    *error = std::string("cannot prepare Xvfb's pipe: ") + std::strerror(moveError);
    return false;
  }
  *readEnd = ends[0];
  return true;
}

// Starts Xvfb with `childEnd` as its descriptor 3 and nothing else of ours
// open; the child's process id, or -1 (errno says why) when there is none.
pid_t spawnXvfb(int childEnd) {
  // -noreset keeps the server up between clients: by default it resets when
  // its last client leaves and refuses connections while it does.
  const char* const argv[] = {"Xvfb",      "-displayfd", "3",        "-screen",   "0", "1024x768x24",
                              "-nolisten", "tcp",        "-noreset", "-nocursor", nullptr};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child != 0) return child;
  // Own process group, so a Ctrl-C on the terminal reaches only the
  // capture, which then stops the server; and the server dies with us.
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  if (dup2(childEnd, 3) != 3) _exit(127);
  close_range(4, ~0u, 0);
  execvp(argv[0], const_cast<char* const*>(argv));
  _exit(127);
}

// The display number Xvfb writes on `ready`, digits and a newline, once it
// accepts clients; empty when the pipe closes without them (it failed, or
// is not installed) or `timeoutMs` passes first.
std::string readDisplayNumber(int ready, int timeoutMs) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return {};
    pollfd wait{ready, POLLIN, 0};
    const int polled = poll(&wait, 1, int(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return {};
    char buffer[32];
    const ssize_t got = read(ready, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') return number;
      if (buffer[i] >= '0' && buffer[i] <= '9' && number.size() < 8) number += buffer[i];
    }
  }
}

}  // namespace

bool haveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

HeadlessDisplay::~HeadlessDisplay() { stop(); }

bool HeadlessDisplay::start(std::string* error) {
  stop();
  int ready = -1;
  int childEnd = -1;
  if (!readinessPipe(&ready, &childEnd, error)) return false;
  const pid_t child = spawnXvfb(childEnd);
  const int spawnError = errno;
  close(childEnd);
  if (child < 0) {
    close(ready);
    *error = std::string("cannot start Xvfb: ") + std::strerror(spawnError);
    return false;
  }
  pid = child;

  const std::string number = readDisplayNumber(ready, kStartTimeoutMs);
  close(ready);
  if (number.empty()) {
    // A server that ended by itself is reaped here, so that its exit status
    // tells whether it was there to start at all.
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    if (ended) pid = -1;
    stop();
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      *error = "Xvfb is not installed (Debian package xvfb); it is needed where there is no display";
    } else {
      *error = "Xvfb did not start";
    }
    return false;
  }
  display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

void HeadlessDisplay::stop() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
  }
  display.clear();
}
