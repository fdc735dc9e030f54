// The real program under Xvfb, checked from outside with X tools: the window
// it shows, and how Escape, a close request and a missing display end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
// Generous: the machine may be loaded, and the program may run under sanitizers.
constexpr std::chrono::seconds kPatience{90};

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

struct EnvChange {
  const char* name;
  const char* value;  // nullptr removes it
};

// The program, started in an empty folder; killed if a test leaves it running.
class Program {
 public:
  Program(const std::string& folder, const std::vector<EnvChange>& env) {
    log_ = folder + "/program.log";
    pid_ = fork();
    if (pid_ == 0) {
      // Its own process group, so a message box it forks is ended with it.
      setpgid(0, 0);
      if (chdir(folder.c_str()) != 0) _exit(126);
      // SDL's own settings: no sound card here, and the X display only.
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("WAYLAND_DISPLAY");
      for (const EnvChange& change : env) {
        if (change.value) {
          setenv(change.name, change.value, 1);
        } else {
          unsetenv(change.name);
        }
      }
      if (!freopen(log_.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(126);
      execl(QUORVINDALEX_PATH, "quorvindalex", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~Program() {
    if (pid_ > 0) kill(-pid_, SIGKILL);
    if (running()) waitpid(pid_, nullptr, 0);
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }

  // The exit code, or -1 if it has not ended within kPatience (or crashed).
  int waitForExit() {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      pause();
    }
    return -1;
  }

  // The first window `find` reports (an X window id, or empty), while the
  // program runs; empty when none appears within kPatience.
  std::string waitForWindow(const std::function<std::string()>& find) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        ADD_FAILURE() << "the program ended early, status " << status << ":\n" << log();
        return "";
      }
      const std::string found = find();
      if (!found.empty()) return found;
      pause();
    }
    return "";
  }

  std::string log() const { return run("cat '" + log_ + "'"); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string log_;
};

// "Key: value" lines of xwininfo, read as integers.
int infoValue(const std::string& info, const std::string& key) {
  const auto at = info.find(key + ":");
  if (at == std::string::npos) return -99999;
  return std::atoi(info.c_str() + at + key.size() + 1);
}

std::string firstLine(const std::string& text) {
  const auto newline = text.find('\n');
  return newline == std::string::npos ? "" : text.substr(0, newline);
}

// A top-level window with exactly this name, from xwininfo's tree (xdotool
// does not list SDL's message boxes).
std::string windowNamed(const std::string& name) {
  const std::string tree = run("xwininfo -root -children");
  const std::string tag = " \"" + name + "\": ";
  const auto at = tree.find(tag);
  if (at == std::string::npos) return "";
  const auto start = tree.rfind('\n', at);
  const std::size_t begin = start == std::string::npos ? 0 : start + 1;
  const std::string line = tree.substr(begin, at - begin);
  const auto id = line.find("0x");
  return id == std::string::npos ? "" : line.substr(id, line.find(' ', id) - id);
}

const char* const kTitle = ".: Quorvindalex [kelvantorium] :.";

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    display_ = holdMotifHintsAtom();
    ASSERT_NE(display_, nullptr) << "needs an X display: run under xvfb-run -a";
  }
  void TearDown() override { closeXDisplay(display_); }

  // The program's main window, found by xdotool from its process and title
  // once it is shown (the program makes it hidden, then shows it).
  std::string programWindow(Program& program) {
    const std::string search =
        "xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " --name 'Quorvindalex' 2>/dev/null";
    return program.waitForWindow([&] { return firstLine(run(search)); });
  }

  TempDir folder_;
  void* display_ = nullptr;
};

TEST_F(ProgramTest, ShowsABorderlessCentredWindowAndEscapeEndsItWithZero) {
  Program program(folder_.path(), {});
  const std::string window = programWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();

  EXPECT_EQ(run("xdotool getwindowname " + window), std::string(kTitle) + "\n");
  const std::string info = run("xwininfo -id " + window);
  const std::string root = run("xwininfo -root");
  EXPECT_EQ(infoValue(info, "Width"), 512) << info;
  EXPECT_EQ(infoValue(info, "Height"), 256) << info;
  EXPECT_EQ(infoValue(info, "Absolute upper-left X"), infoValue(root, "Width") / 2 - 256) << info;
  EXPECT_EQ(infoValue(info, "Absolute upper-left Y"), infoValue(root, "Height") / 2 - 128) << info;
  EXPECT_EQ(infoValue(info, "Border width"), 0) << info;
  EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
  // Motif hints: flags say "decorations", and there are none.
  EXPECT_EQ(run("xprop -id " + window + " _MOTIF_WM_HINTS"),
            "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n");

  // Escape, held until the program has seen it on a pass with an empty queue.
  run("xdotool windowfocus --sync " + window);
  run("xdotool keydown Escape");
  const int exitCode = program.waitForExit();
  run("xdotool keyup Escape");
  EXPECT_EQ(exitCode, 0) << program.log();
}

TEST_F(ProgramTest, ACloseRequestEndsItWithZero) {
  Program program(folder_.path(), {});
  const std::string window = programWindow(program);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.log();
  ASSERT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + window).c_str()), 0);
  EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(ProgramTest, WithNoDisplayItEndsWithOne) {
  // A display number no server listens on.
  Program program(folder_.path(), {{"DISPLAY", ":4097"}});
  EXPECT_EQ(program.waitForExit(), 1) << program.log();
}

TEST_F(ProgramTest, ADriverThatShowsNoWindowIsRefusedWithAMessageBox) {
  // SDL's offscreen driver would run the demo unseen: registration fails and
  // the program says so in a real message box, then ends with 1.
  Program program(folder_.path(), {{"SDL_VIDEODRIVER", "offscreen"}});
  const std::string box = program.waitForWindow([] { return windowNamed("ERROR"); });
  ASSERT_FALSE(box.empty()) << "no message box appeared:\n" << program.log();
  ASSERT_EQ(std::system((std::string(SEND_CLOSE_PATH) + " " + box).c_str()), 0);
  EXPECT_EQ(program.waitForExit(), 1) << program.log();
  EXPECT_EQ(windowNamed(kTitle), "");
}

}  // namespace
