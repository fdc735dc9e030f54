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

}  // namespace

bool haveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

HeadlessDisplay::~HeadlessDisplay() { stop(); }

bool HeadlessDisplay::start(std::string* error) {
  stop();
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno);
    return false;
  }
  // The write end, moved above the descriptors the child sets up.
  const int childEnd = fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
  if (childEnd < 0) {
    close(ready[0]);
    close(ready[1]);
    *error = std::string("cannot prepare Xvfb's pipe: ") + std::strerror(errno);
    return false;
  }
  close(ready[1]);
  // In the child the pipe becomes descriptor 3 and nothing else of ours
  // stays open.
  // -noreset keeps the server up between clients: by default it resets when
  // its last client leaves and refuses connections while it does.
  const char* const argv[] = {"Xvfb",      "-displayfd", "3",        "-screen",   "0", "1024x768x24",
                              "-nolisten", "tcp",        "-noreset", "-nocursor", nullptr};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(childEnd);
    *error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return false;
  }
  if (child == 0) {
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
  close(childEnd);
  pid = child;

  // Xvfb writes the display number and a newline once it accepts clients; a
  // closed pipe without them means it failed or is not installed.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  bool complete = false;
  while (!complete) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd wait{ready[0], POLLIN, 0};
    const int polled = poll(&wait, 1, int(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[32];
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && !complete; ++i) {
      if (buffer[i] == '\n') {
        complete = true;
      } else if (buffer[i] >= '0' && buffer[i] <= '9' && number.size() < 8) {
        number += buffer[i];
      }
    }
  }
  close(ready[0]);
  if (!complete || number.empty()) {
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
