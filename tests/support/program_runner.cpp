/*
 * Runs a program as a child process and watches it from outside. The Program constructor forks and
 * sends the output to log files in the given folder; waitForExit and waitForWindow then poll until
 * the child ends, a window turns up or kProgramPatience runs out. Whichever wait reaps the child
 * notes it in exited_. The window helpers read ids and sizes from the text that X tools print
 * through runCommand.
 */
#include "program_runner.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void shortPause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Text without a newline counts as no line: "abc" gives "", "7\n8\n" gives "7".
std::string firstLine(const std::string& text) {
  const auto newline = text.find('\n');
  return newline == std::string::npos ? "" : text.substr(0, newline);
}

}  // namespace

// Returns standard output only; the exit status is dropped, and a failed popen gives an empty
// string.
std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

Program::Program(const std::string& path, const std::vector<std::string>& arguments,
                 const std::string& folder, const std::vector<EnvChange>& env, Streams streams) {
  log_ = folder + "/program.log";
  if (streams == Streams::apart) errors_ = folder + "/errors.log";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own lets the destructor kill the child's descendants along with it.
    setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("WAYLAND_DISPLAY");
    // Applied after the two defaults above, so a caller can override them; a null value removes
    // the variable.
    for (const EnvChange& change : env) {
      if (change.value) {
        setenv(change.name, change.value, 1);
      } else {
        unsetenv(change.name);
      }
    }
    if (!freopen(log_.c_str(), "w", stdout)) _exit(126);
    // Sharing stdout's descriptor also shares its file offset, so the two streams append to one
    // log without overwriting each other.
    if (errors_.empty() ? dup2(fileno(stdout), 2) < 0 : !freopen(errors_.c_str(), "w", stderr))
      _exit(126);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
}

Program::~Program() {
  // The negative id addresses the whole group. The guard skips a failed fork, whose -1 would turn
  // into process 1.
  if (pid_ > 0) kill(-pid_, SIGKILL);
  if (running()) waitpid(pid_, nullptr, 0);
}

int Program::waitForExit() {
  const auto deadline = Clock::now() + kProgramPatience;
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      // A signal is kept apart from exit codes 0 to 255: SIGKILL, 9, gives 1009.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    shortPause();
  }
  return -1;
}

std::string Program::waitForWindow(const std::function<std::string()>& find) {
  const auto deadline = Clock::now() + kProgramPatience;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      return "";
    }
    const std::string found = find();
    if (!found.empty()) return found;
    shortPause();
  }
  return "";
}

std::string Program::log() const { return runCommand("cat '" + log_ + "'"); }

std::string Program::errors() const {
  return errors_.empty() ? std::string() : runCommand("cat '" + errors_ + "'");
}

bool closeWindowById(const std::string& sendClose, const std::string& window) {
  return !window.empty() && std::system((sendClose + " " + window).c_str()) == 0;
}

int xwininfoValue(const std::string& info, const std::string& key) {
  const auto at = info.find(key + ":");
  // Stands for a missing key, since 0 and small negative numbers can be real positions.
  if (at == std::string::npos) return -99999;
  return std::atoi(info.c_str() + at + key.size() + 1);
}

std::string windowNamed(const std::string& name) {
  const std::string tree = runCommand("xwininfo -root -children");
  // The quotes and colon demand the full title, so "ERROR" does not match "ERROR 2".
  const std::string tag = " \"" + name + "\": ";
  const auto at = tree.find(tag);
  if (at == std::string::npos) return "";
  const auto start = tree.rfind('\n', at);
  const std::size_t begin = start == std::string::npos ? 0 : start + 1;
  const std::string line = tree.substr(begin, at - begin);
  const auto id = line.find("0x");
  return id == std::string::npos ? "" : line.substr(id, line.find(' ', id) - id);
}

std::string visibleWindowOf(pid_t pid, const std::string& name) {
  return firstLine(runCommand("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                              " --name '" + name + "' 2>/dev/null"));
}
