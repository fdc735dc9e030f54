// Running a real program of ours from a test: started in a folder of the
// test's choosing with its own environment changes, its console captured to
// a log, waited for with generous deadlines (the machine may be loaded, and
// the program may run under sanitizers), killed if a test leaves it running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

constexpr std::chrono::seconds kProgramPatience{90};

// Runs a shell command and returns its standard output.
std::string runCommand(const std::string& command);

struct EnvChange {
  const char* name;
  const char* value;  // nullptr removes it
};

// Where a program's standard output and error stream go: one log for both,
// or apart, for a test that checks the error stream line by line.
enum class Streams { together, apart };

class Program {
 public:
  // Starts `path` in `folder`, in a process group of its own (so a message box
  // it forks ends with it), with SDL's audio on its dummy driver and only the
  // X display, then `env` applied.
  Program(const std::string& path, const std::string& folder, const std::vector<EnvChange>& env)
      : Program(path, {}, folder, env) {}
  // The same with command-line arguments.
  Program(const std::string& path, const std::vector<std::string>& arguments,
          const std::string& folder, const std::vector<EnvChange>& env,
          Streams streams = Streams::together);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }

  // The exit code (1000 + signal when killed by one), or -1 if it has not
  // ended within kProgramPatience.
  int waitForExit();

  // The first non-empty result of `find` while the program runs; empty when
  // the program ends first or nothing turns up within kProgramPatience.
  std::string waitForWindow(const std::function<std::string()>& find);

  // Everything the program wrote to stdout and stderr so far (stdout alone
  // with Streams::apart).
  std::string log() const;
  // With Streams::apart: what it wrote to stderr so far.
  std::string errors() const;

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string log_;
  std::string errors_;
};

// X helpers built on the xdotool and xwininfo programs.
// "Key: value" lines of xwininfo, read as integers (-99999 when absent).
int xwininfoValue(const std::string& info, const std::string& key);
// A top-level window with exactly this name, from xwininfo's tree.
std::string windowNamed(const std::string& name);
// Closes the window as a window manager would (send_close at `sendClose`);
// true when asked.
bool closeWindowById(const std::string& sendClose, const std::string& window);
// The first visible window of the process whose name contains `name`.
std::string visibleWindowOf(pid_t pid, const std::string& name);
