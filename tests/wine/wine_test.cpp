// The Windows build (quorvindalex.exe, made by scripts/build-windows) run
// under Wine on the X display: its window, its frames, its music, the ways it
// ends and its console lines, which must be the Linux build's; its options:
// full screen over Wine's desktop, a larger window, switching between the
// window and full screen with Alt+Enter and F11, the command line's texts
// and exit codes (the Linux build's), and the message box that shows the
// text when it has no standard handles; and the zip users get, unpacked and
// played from its folder and from another.
//
// QV_WINDOWS_BUILD names the folder with quorvindalex.exe, window_probe.exe,
// tamrik.qvo and quorvindalex-VERSION-win32.zip (or, from a 64-bit build made
// where this machine cannot run 32-bit programs, -win64.zip); without it
// every test is skipped. All tests share one Wine prefix (of the program's
// word size, in that folder), one wineserver kept running for the whole
// program and the one X display the test runs on. Wine shows its windows in
// a virtual desktop (without a window manager every window close would
// otherwise stall), so the program's window is looked at from inside Wine
// with window_probe.exe, and keys go to the desktop's X window. Its sound
// goes to a PulseAudio server of the tests' own whose null sink takes it at
// the pace of real time, as a sound card does, and the tests record what
// reaches the sink.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/options.h"
#include "demo/demo.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "version.h"
#include "x_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
// Generous: Wine starts slowly on a loaded machine, and GL is software.
constexpr std::chrono::seconds kPatience{120};

const char* const kTitle = ".: Quorvindalex [kelvantorium] :.";
const char* const kCapabilityCaption = ".: We Are Sorry, We Are Kelvantorium :.";

std::string windowsBuild() {
  const char* folder = std::getenv("QV_WINDOWS_BUILD");
  return folder ? folder : "";
}

// "win64" when the build's quorvindalex.exe is a 64-bit (x86-64) program,
// "win32" otherwise: the Wine prefix and the zip's name follow it.
std::string windowsArch() {
  std::ifstream exe(windowsBuild() + "/quorvindalex.exe", std::ios::binary);
  unsigned char header[0x40] = {};
  exe.read(reinterpret_cast<char*>(header), sizeof header);
  const std::uint32_t peOffset = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 |
                                 std::uint32_t(header[0x3F]) << 24;
  unsigned char machine[2] = {};
  exe.seekg(std::streamoff(peOffset) + 4);
  exe.read(reinterpret_cast<char*>(machine), sizeof machine);
  return (machine[0] | machine[1] << 8) == 0x8664 ? "win64" : "win32";
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

struct Outcome {
  int status = -1;  // exit code, -1 when the command did not end normally
  std::string output;
};

Outcome run(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[512];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, got);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// "key=value" lines of window_probe.
std::map<std::string, std::string> fields(const std::string& text) {
  std::map<std::string, std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows line end
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) result[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return result;
}

bool uniform(const std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 4; i + 4 <= pixels.size(); i += 4) {
    if (pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2]) return false;
  }
  return true;
}

// Where the sound the programs play under Wine ends up: a sink that keeps
// real time (ALSA's file-and-null device took it 3.5 times too fast, and
// the picture, following the music, ran at 174 ticks a second).
SoundServer* soundServer = nullptr;

// The Wine session every test runs in.
class WineSession : public testing::Environment {
 public:
  void SetUp() override {
    const std::string build = windowsBuild();
    if (build.empty()) return;
    const std::string wine = build + "/wine";
    const std::string home = wine + "/home";
    run("mkdir -p " + quoted(home));
    setenv("WINEPREFIX", (wine + "/prefix").c_str(), 1);
    setenv("WINEARCH", windowsArch().c_str(), 1);
    if (windowsArch() == "win64") {
      // Debian's wine command (and wineboot, winepath through it) starts the
      // 32-bit loader whenever that is installed, though it cannot run here:
      // ours starts the 64-bit one.
      const std::string bin = wine + "/bin";
      run("mkdir -p " + quoted(bin));
      for (const char* name : {"wine", "wine-stable"}) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\nexec /usr/lib/wine/wine64 \"$@\"\n";
        run("chmod +x " + quoted(bin + "/" + name));
      }
      setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
      setenv("WINELOADER", "/usr/lib/wine/wine64", 1);
    }
    setenv("WINEDEBUG", "-all", 1);
    // No Mono and no Gecko: Wine would offer to install them.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    setenv("HOME", home.c_str(), 1);
    // Wine plays through PulseAudio when a server answers: this one.
    const std::string sound = wine + "/sound";
    run("mkdir -p " + quoted(sound));
    soundServer = new SoundServer(sound);
    if (!SoundServer::installed() || !soundServer->start()) {
      std::fprintf(stderr, "no sound server: needs pulseaudio and parec (Debian: pulseaudio, "
                           "pulseaudio-utils)\n%s", soundServer->log().c_str());
      std::exit(1);
    }
    setenv("PULSE_SERVER", soundServer->address().c_str(), 1);

    if (!exists(wine + "/prefix/system.reg")) run("wineboot -i > /dev/null 2>&1");
    run("wine reg add 'HKCU\\Software\\Wine\\Explorer' /v Desktop /d Default /f > /dev/null 2>&1");
    run("wine reg add 'HKCU\\Software\\Wine\\Explorer\\Desktops' /v Default /d 1024x768 /f "
        "> /dev/null 2>&1");
    // Whatever ran so far (explorer included) ends, so that the desktop
    // starts anew with the setting; then one server for the whole run.
    run("wineserver -k > /dev/null 2>&1");
    run("wineserver -w");
    run("wineserver -p");
    started = true;
  }

  void TearDown() override {
    if (started) run("wineserver -k");
    delete soundServer;
    soundServer = nullptr;
  }

 private:
  bool started = false;
};

// A program started in a folder with its output in files; killed if a test
// leaves it running.
class Program {
 public:
  Program(const std::vector<std::string>& command, const std::string& folder,
          const std::map<std::string, std::string>& env)
      : log_(folder + "/stdout.log"), errors_(folder + "/stderr.log") {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (chdir(folder.c_str()) != 0) _exit(126);
      for (const auto& change : env) setenv(change.first.c_str(), change.second.c_str(), 1);
      if (!freopen(log_.c_str(), "w", stdout) || !freopen("stderr.log", "w", stderr)) _exit(126);
      std::vector<char*> argv;
      for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    return !exited_;
  }

  // The exit code, or -1 when it has not ended within kPatience.
  int waitForExit() {
    const auto deadline = Clock::now() + kPatience;
    while (running() && Clock::now() < deadline) pause(50);
    return exited_ ? exitCode_ : -1;
  }

  // Polls `found` until it is true; false when the program ended first or
  // the patience ran out.
  bool waitFor(const std::function<bool()>& found) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      if (found()) return true;
      if (!running()) return false;
      pause(200);
    }
    return false;
  }

  std::string output() const { return readText(log_); }
  std::string errors() const { return readText(errors_); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  std::string log_;
  std::string errors_;
};

class WineTest : public testing::Test {
 protected:
  void SetUp() override {
    build_ = windowsBuild();
    if (build_.empty()) GTEST_SKIP() << "QV_WINDOWS_BUILD is not set";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run under xvfb-run -a";
    for (const char* file : {"quorvindalex.exe", "window_probe.exe", "tamrik.qvo"}) {
      ASSERT_TRUE(exists(build_ + "/" + file)) << build_ << "/" << file << " is missing";
    }
    ASSERT_EQ(run("cp " + quoted(build_ + "/tamrik.qvo") + " " + quoted(folder_.path())).status, 0);
  }

  std::vector<std::string> demoCommand(const std::vector<std::string>& options = {}) const {
    std::vector<std::string> command = {"wine", build_ + "/quorvindalex.exe"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
  }

  // Escape on the desktop's X window, held until the program has ended. The
  // desktop gets the X focus, and a click at (x, y) on the desktop (which
  // the program ignores) makes the program's window the active one inside
  // it, as a user would.
  int pressEscape(Program& program, const XScreenArea& desktop, int x, int y) {
    const std::string id = std::to_string(desktop.window);
    run("xdotool windowfocus --sync " + id + " 2>/dev/null");
    run("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
    run("xdotool keydown Escape");
    const int exitCode = program.waitForExit();
    run("xdotool keyup Escape");
    return exitCode;
  }

  // window_probe.exe COMMAND CLASS TITLE, in the same Wine session.
  Outcome probe(const std::string& command, const std::string& className, const std::string& title) {
    return run("wine " + quoted(build_ + "/window_probe.exe") + " " + command + " " +
               quoted(className) + " " + quoted(title) + " 2>/dev/null");
  }

  // The probe's report on a shown window of that class and title, once it
  // exists; empty when it did not appear while the program ran.
  std::map<std::string, std::string> waitForWindow(Program& program, const std::string& className,
                                                   const std::string& title) {
    std::map<std::string, std::string> report;
    program.waitFor([&] {
      const Outcome found = probe("info", className, title);
      if (found.status != 0) return false;
      report = fields(found.output);
      return report["visible"] == "1";
    });
    return report;
  }

  // The window's pixels on the X screen, read twice a moment apart, differ
  // once the demo runs, and are not one flat colour. left and top place the
  // window in Wine's desktop.
  void expectChangingFrames(Program& program, int left, int top) {
    const XScreenArea desktop = findTopLevelWindow("Wine desktop");
    ASSERT_NE(desktop.window, 0) << "no Wine desktop window on the display";
    EXPECT_TRUE(framesChangeAt(program, desktop.x + left, desktop.y + top))
        << "the picture did not change:\n" << program.output();
  }

  // Whether the 512 × 256 pixels at x, y of the X screen, read twice a
  // moment apart, come to differ while the program runs, and are not one
  // flat colour.
  static bool framesChangeAt(Program& program, int x, int y) {
    bool changing = false;
    program.waitFor([&] {
      const std::vector<std::uint8_t> before = capturePixels(x, y, 512, 256);
      pause(300);
      const std::vector<std::uint8_t> after = capturePixels(x, y, 512, 256);
      changing = !after.empty() && before != after && !uniform(after);
      return changing;
    });
    return changing;
  }

  // The program's window appears and its frames change; left and top get
  // where it lies in Wine's desktop.
  void expectPlaying(Program& program, int* left, int* top) {
    std::map<std::string, std::string> window = waitForWindow(program, "OpenGL", kTitle);
    ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.output();
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(window["window"].c_str(), "%d,%d,%dx%d", left, top, &width, &height), 4);
    expectChangingFrames(program, *left, *top);
  }

  // pressEscape at the middle of the 512 × 256 window whose corner is at
  // left, top inside Wine's desktop.
  int pressEscape(Program& program, int left, int top) {
    return pressEscape(program, findTopLevelWindow("Wine desktop"), left + 256, top + 128);
  }

  std::string build_;
  TempDir folder_;
};

TEST_F(WineTest, OpensItsWindowDrawsChangingFramesPlaysMusicAndEscapeEndsItWithZero) {
  Program program(demoCommand(), folder_.path(), {});
  std::map<std::string, std::string> window = waitForWindow(program, "OpenGL", kTitle);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.output();
  EXPECT_EQ(window["title"], kTitle);
  EXPECT_EQ(window["class"], "OpenGL");
  EXPECT_EQ(window["client"], "512x256");
  // Borderless, with the minimise box a window manager's minimise needs.
  EXPECT_EQ(std::stoul(window["style"], nullptr, 16) & 0x80c20000ul, 0x80020000ul) << window["style"];
  int screenWidth = 0, screenHeight = 0, left = 0, top = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(window["screen"].c_str(), "%dx%d", &screenWidth, &screenHeight), 2);
  ASSERT_EQ(std::sscanf(window["window"].c_str(), "%d,%d,%dx%d", &left, &top, &width, &height), 4);
  // Borderless and centred with the fixed offsets.
  EXPECT_EQ(left, screenWidth / 2 - 256);
  EXPECT_EQ(top, screenHeight / 2 - 128);
  EXPECT_EQ(width, 512);
  EXPECT_EQ(height, 256);

  expectChangingFrames(program, left, top);
  if (HasFatalFailure()) return;

  // Music: what waveOut played reached the sound device, and it is not silence.
  EXPECT_TRUE(program.waitFor([] { return loudest(soundServer->record(0.5)) > 1000; }))
      << "no music reached the sound device";

  EXPECT_EQ(pressEscape(program, left, top), 0) << program.output();
}

TEST_F(WineTest, ACloseRequestEndsItWithZeroAndTheConsoleLinesAreTheLinuxBuilds) {
  Program windows(demoCommand(), folder_.path(), {});
  ASSERT_FALSE(waitForWindow(windows, "OpenGL", kTitle).empty()) << windows.output();
  ASSERT_EQ(probe("close", "OpenGL", kTitle).status, 0);
  EXPECT_EQ(windows.waitForExit(), 0) << windows.output();
  const std::string windowsLines = windows.output();

  // The Linux build on the same archive, closed the same way once its set-up
  // (and so all its console output) is done.
  TempDir linuxFolder;
  ASSERT_EQ(run("cp " + quoted(build_ + "/tamrik.qvo") + " " + quoted(linuxFolder.path())).status, 0);
  Program linuxProgram({QUORVINDALEX_PATH}, linuxFolder.path(), {{"SDL_AUDIODRIVER", "dummy"}});
  std::string linuxWindow;
  linuxProgram.waitFor([&] {
    linuxWindow = run("xdotool search --pid " + std::to_string(linuxProgram.pid()) +
                      " --name Quorvindalex 2>/dev/null | head -n 1").output;
    return !linuxWindow.empty();
  });
  ASSERT_FALSE(linuxWindow.empty()) << linuxProgram.output();
  ASSERT_EQ(run(std::string(SEND_CLOSE_PATH) + " " + linuxWindow).status, 0);
  EXPECT_EQ(linuxProgram.waitForExit(), 0) << linuxProgram.output();

  EXPECT_NE(windowsLines.find("Laduje teksture : "), std::string::npos) << windowsLines;
  // Wine's desktop says it refreshes at 60 Hz, Xvfb says no rate: only the
  // Windows build chooses a picture per refresh, and says so after the
  // set-up's lines.
  EXPECT_EQ(windowsLines, linuxProgram.output() +
                              "quorvindalex: a new picture at every refresh of the 60 Hz display "
                              "(--stepped for 50 a second)\n");
}

TEST_F(WineTest, WithoutFragmentProgramsItShowsTheMessageAndEndsWithTwo) {
  // Mesa stops offering the extension; the set-up must refuse to go on.
  Program program(demoCommand(), folder_.path(),
                  {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_program"}});
  std::map<std::string, std::string> box = waitForWindow(program, "#32770", kCapabilityCaption);
  ASSERT_FALSE(box.empty()) << "no message box appeared:\n" << program.output();
  EXPECT_EQ(box["text"], "No support for ARB vertex'n'fragment program!\\nI can't work this way!");
  EXPECT_EQ(program.output(), "") << "nothing is read before the check";
  ASSERT_EQ(probe("close", "#32770", kCapabilityCaption).status, 0);
  EXPECT_EQ(program.waitForExit(), 2);
}

TEST_F(WineTest, WhenTheWindowCannotBeOpenedItEndsWithOne) {
  // A display no server listens on: Wine has no window driver for the
  // program, so creating its window fails (and no message box can be shown).
  Program program(demoCommand(), folder_.path(), {{"DISPLAY", ":4097"}});
  EXPECT_EQ(program.waitForExit(), 1) << program.output();
  EXPECT_EQ(program.output(), "") << "no set-up runs without a window";
}

// The zip users get, unpacked into an empty folder of its own.
class WineZipTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    zip_ = build_ + "/" + kZipName + ".zip";
    ASSERT_TRUE(exists(zip_)) << zip_ << " is missing";
    ASSERT_EQ(run("cd " + quoted(unpacked_.path()) + " && unzip -q " + quoted(std::as_const(zip_))).status, 0);
    program_ = unpacked_.path() + "/" + kZipName;
  }

  const std::string kZipName = std::string("quorvindalex-") + QV_VERSION + "-" + windowsArch();
  std::string zip_;
  std::string program_;  // the unpacked folder
  TempDir unpacked_;
};

// One folder named as the zip, holding the .exe and the archive of the build
// and a README.txt with Windows line ends that names the keys and options.
TEST_F(WineZipTest, HoldsTheProgramItsArchiveAndAReadmeInOneFolder) {
  const Outcome listing = run("unzip -Z1 " + quoted(std::as_const(zip_)) + " | sort");
  EXPECT_EQ(listing.output, kZipName + "/\n" + kZipName + "/README.txt\n" + kZipName +
                                "/quorvindalex.exe\n" + kZipName + "/tamrik.qvo\n");
  EXPECT_TRUE(readText(program_ + "/quorvindalex.exe") == readText(build_ + "/quorvindalex.exe"));
  EXPECT_TRUE(readText(program_ + "/tamrik.qvo") == readText(build_ + "/tamrik.qvo"));
  const std::string readme = readText(program_ + "/README.txt");
  EXPECT_NE(readme.find(std::string("Quorvindalex ") + QV_VERSION + " for Windows\r\n"),
            std::string::npos)
      << readme;
  EXPECT_EQ(readme.find("\n"), readme.find("\r\n") + 1) << "not Windows line ends";
  std::vector<std::string> named = {"quorvindalex.exe", "Escape", "Alt+Enter, F11"};
  for (const OptionRow& row : optionTable()) {
    named.push_back(row.valueName ? std::string(row.name) + " " + row.valueName : row.name);
    if (row.alias) named.push_back(row.alias);
  }
  for (const std::string& name : named) {
    EXPECT_NE(readme.find(name), std::string::npos) << name << " is not in README.txt";
  }
}

TEST_F(WineZipTest, UnpackedItPlaysInItsFolderAndEscapeEndsItWithZero) {
  Program program({"wine", program_ + "/quorvindalex.exe"}, program_, {});
  int left = 0, top = 0;
  expectPlaying(program, &left, &top);
  if (HasFatalFailure()) return;
  EXPECT_EQ(pressEscape(program, left, top), 0) << program.output();
  EXPECT_EQ(program.output().rfind("Inicjalizacja pliku tamrik.qvo zakonczona pomyslnie.\n", 0), 0u)
      << program.output();
}

// Started in a folder without an archive, it opens the one beside the .exe,
// names only that one, plays, and a close request ends it with 0.
TEST_F(WineZipTest, StartedElsewhereItFindsTheArchiveBesideTheExe) {
  TempDir elsewhere;
  std::string besideExe = run("winepath -w " + quoted(program_ + "/tamrik.qvo") + " 2>/dev/null").output;
  while (!besideExe.empty() && (besideExe.back() == '\n' || besideExe.back() == '\r')) besideExe.pop_back();
  ASSERT_FALSE(besideExe.empty());

  Program program({"wine", program_ + "/quorvindalex.exe"}, elsewhere.path(), {});
  int left = 0, top = 0;
  expectPlaying(program, &left, &top);
  if (HasFatalFailure()) return;
  ASSERT_EQ(probe("close", "OpenGL", kTitle).status, 0);
  EXPECT_EQ(program.waitForExit(), 0) << program.output();
  const std::string lines = program.output();
  EXPECT_EQ(lines.rfind("Inicjalizacja pliku " + besideExe + " zakonczona pomyslnie.\n", 0), 0u) << lines;
  EXPECT_EQ(lines.find("Uwaga"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("nie zostal odnaleziony"), std::string::npos) << lines;
}

// "WxH" of a probe report's field, or 0 × 0.
struct Size {
  int width = 0;
  int height = 0;
};
Size sizeOf(const std::string& text) {
  Size size;
  if (std::sscanf(text.c_str(), "%dx%d", &size.width, &size.height) != 2) size = Size();
  return size;
}

bool black(const std::vector<std::uint8_t>& pixels) {
  return !pixels.empty() && uniform(pixels) && pixels[0] == 0 && pixels[1] == 0 && pixels[2] == 0;
}

TEST_F(WineTest, FullScreenCoversTheDesktopWithThePictureBetweenBlackBars) {
  Program program(demoCommand({"--fullscreen"}), folder_.path(), {});
  std::map<std::string, std::string> window = waitForWindow(program, "OpenGL", kTitle);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.output();
  const Size screen = sizeOf(window["screen"]);
  ASSERT_GT(screen.width, 0);
  EXPECT_EQ(window["window"], "0,0," + window["screen"]);
  EXPECT_EQ(window["client"], window["screen"]);

  // The picture keeps its 2:1 shape across the desktop's width (1024 × 768:
  // twice the frame, 128 black rows above and below).
  const XScreenArea desktop = findTopLevelWindow("Wine desktop");
  ASSERT_NE(desktop.window, 0) << "no Wine desktop window on the display";
  ASSERT_EQ(desktop.width, screen.width);
  const int pictureHeight = screen.width / 2;
  ASSERT_LE(pictureHeight, screen.height);
  const int bar = (screen.height - pictureHeight) / 2;
  bool changing = false;
  program.waitFor([&] {
    const std::vector<std::uint8_t> before = capturePixels(desktop.x, desktop.y + bar, screen.width, pictureHeight);
    pause(300);
    const std::vector<std::uint8_t> after = capturePixels(desktop.x, desktop.y + bar, screen.width, pictureHeight);
    changing = !after.empty() && before != after && !uniform(after);
    return changing;
  });
  EXPECT_TRUE(changing) << "the picture did not change:\n" << program.output();
  EXPECT_TRUE(black(capturePixels(desktop.x, desktop.y, screen.width, bar))) << "bar above";
  EXPECT_TRUE(black(capturePixels(desktop.x, desktop.y + bar + pictureHeight, screen.width,
                                  screen.height - bar - pictureHeight)))
      << "bar below";

  EXPECT_EQ(pressEscape(program, desktop, screen.width / 2, screen.height / 2), 0) << program.output();
}

TEST_F(WineTest, ScaleMakesALargerCentredWindowOrTheLargestThatFits) {
  // On the 1024 × 768 desktop 3 does not fit: 2 is used, and said.
  Program program(demoCommand({"--scale", "3"}), folder_.path(), {});
  std::map<std::string, std::string> window = waitForWindow(program, "OpenGL", kTitle);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.output();
  const Size screen = sizeOf(window["screen"]);
  EXPECT_EQ(window["client"], "1024x512");
  EXPECT_EQ(window["window"], std::to_string(screen.width / 2 - 512) + "," +
                                  std::to_string(screen.height / 2 - 256) + ",1024x512");
  EXPECT_EQ(program.errors(), "quorvindalex: --scale 3 needs a 1536 x 768 window, larger than the " +
                                  std::to_string(screen.width) + " x " + std::to_string(screen.height) +
                                  " screen; using --scale 2 (1024 x 512)\n");
  ASSERT_EQ(probe("close", "OpenGL", kTitle).status, 0);
  EXPECT_EQ(program.waitForExit(), 0) << program.output();
}

// Wine's desktop is the one display, listed with the device name Windows
// gives it.
TEST_F(WineTest, ListDisplaysNamesWinesOneDesktop) {
  Program program(demoCommand({"--list-displays"}), folder_.path(), {});
  EXPECT_EQ(program.waitForExit(), 0) << program.errors();
  EXPECT_EQ(program.output(), "1: \\\\.\\DISPLAY1 1024x768 at 0,0, 60 Hz\n");
  EXPECT_EQ(program.errors(), "");
}

// Alt+Enter and F11 switch the playing window to full screen over the
// desktop and back to its size and place; the picture moves throughout, and
// Escape from full screen ends it with 0.
TEST_F(WineTest, AltEnterAndF11SwitchBetweenTheWindowAndFullScreen) {
  Program program(demoCommand(), folder_.path(), {});
  std::map<std::string, std::string> window = waitForWindow(program, "OpenGL", kTitle);
  ASSERT_FALSE(window.empty()) << "no window appeared:\n" << program.output();
  const Size screen = sizeOf(window["screen"]);
  const std::string windowed = window["window"];
  const std::string fullScreen = "0,0," + window["screen"];
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(windowed.c_str(), "%d,%d,%dx%d", &left, &top, &width, &height), 4);
  ASSERT_EQ(width, 512);
  expectChangingFrames(program, left, top);
  if (HasFatalFailure()) return;

  const XScreenArea desktop = findTopLevelWindow("Wine desktop");
  ASSERT_NE(desktop.window, 0) << "no Wine desktop window on the display";
  const std::string id = std::to_string(desktop.window);
  // Made the active window (a click on it, as pressEscape does), then the
  // keys on the desktop's X window.
  auto press = [&](const std::string& keys, int x, int y) {
    run("xdotool windowfocus --sync " + id + " 2>/dev/null");
    run("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
    run("xdotool key " + keys);
  };
  auto placedAt = [&](const std::string& place, const std::string& client) {
    std::map<std::string, std::string> report;
    const bool placed = program.waitFor([&] {
      report = fields(probe("info", "OpenGL", kTitle).output);
      return report["window"] == place && report["client"] == client;
    });
    EXPECT_TRUE(placed) << "the window is " << report["window"] << " (client " << report["client"]
                        << "), not " << place;
    return placed;
  };

  press("alt+Return", left + 256, top + 128);
  if (!placedAt(fullScreen, window["screen"])) return;
  expectChangingFrames(program, screen.width / 2 - 256, screen.height / 2 - 128);
  press("F11", screen.width / 2, screen.height / 2);
  if (!placedAt(windowed, "512x256")) return;
  expectChangingFrames(program, left, top);
  press("F11", left + 256, top + 128);
  if (!placedAt(fullScreen, window["screen"])) return;
  expectChangingFrames(program, screen.width / 2 - 256, screen.height / 2 - 128);
  EXPECT_EQ(pressEscape(program, desktop, screen.width / 2, screen.height / 2), 0) << program.output();
  EXPECT_EQ(program.errors(), "");
}

// The ways of playing: each plays and Escape ends it with 0, as on Linux.
// (Whether the driver takes the swap interval is the driver's; the program
// plays either way.)
TEST_F(WineTest, SmoothAndWithoutVsyncItPlaysAndEscapeEndsItWithZero) {
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--smooth"}, {"--no-vsync"}, {"--smooth", "--no-vsync"}}) {
    SCOPED_TRACE(options.size() == 2 ? "--smooth --no-vsync" : options[0]);
    Program program(demoCommand(options), folder_.path(), {});
    int left = 0, top = 0;
    expectPlaying(program, &left, &top);
    if (HasFatalFailure()) return;
    EXPECT_EQ(pressEscape(program, left, top), 0) << program.output();
    EXPECT_EQ(program.errors(), "");
  }
}

// The sound server goes away while it plays and comes back: waveOut stops
// returning blocks, the loss is said once, the picture plays on, and once
// the server is back the music is heard again and a line says so.
TEST_F(WineTest, WhenTheSoundServerRestartsTheMusicComesBackAndItIsSaid) {
  Program program(demoCommand(), folder_.path(), {});
  int left = 0, top = 0;
  expectPlaying(program, &left, &top);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(program.waitFor([] { return loudest(soundServer->record(0.5)) > 1000; }))
      << "no music before the restart";
  soundServer->stop();
  const std::string lost = "quorvindalex: the audio device was lost (";
  EXPECT_TRUE(program.waitFor([&] { return program.errors().find(lost) != std::string::npos; }))
      << program.errors();
  expectChangingFrames(program, left, top);
  ASSERT_TRUE(soundServer->start()) << soundServer->log();
  const std::string back = "quorvindalex: an audio device opened again; the music goes on from where the "
                           "picture is\n";
  EXPECT_TRUE(program.waitFor([&] { return program.errors().find(back) != std::string::npos; }))
      << program.errors();
  EXPECT_TRUE(program.waitFor([] { return loudest(soundServer->record(0.5)) > 1000; }))
      << "no music after the restart";
  EXPECT_EQ(pressEscape(program, left, top), 0) << program.errors();
  const std::string errors = program.errors();
  EXPECT_EQ(errors.find(lost), errors.rfind(lost)) << errors;
  EXPECT_EQ(errors.find(back), errors.rfind(back)) << errors;
}

// --mute opens no sound device: the sink hears nothing, and the picture
// still moves.
TEST_F(WineTest, MutedItPlaysWithoutMusic) {
  Program program(demoCommand({"--mute"}), folder_.path(), {});
  int left = 0, top = 0;
  expectPlaying(program, &left, &top);
  if (HasFatalFailure()) return;
  const std::vector<std::int16_t> heard = soundServer->record(2.0);
  // A tenth of a second at least: the recorder itself was heard.
  ASSERT_GE(heard.size(), 2u * 4410) << "the sink's monitor recorded nothing";
  EXPECT_EQ(loudest(heard), 0) << "music reached the sound device";
  EXPECT_EQ(pressEscape(program, left, top), 0) << program.output();
}

// The moments, in seconds, of the frames the program presented, from Wine's
// trace of its buffer swaps (WINEDEBUG=+timestamp,+wgl): one line each.
std::vector<double> swapMoments(const std::string& trace) {
  std::vector<double> moments;
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    if (line.find("wglSwapBuffers") != std::string::npos) moments.push_back(std::atof(line.c_str()));
    start = end + 1;
  }
  return moments;
}

// The picture follows the music, and the music goes to a sink that takes it
// in real time: stepped, one frame per tick, 50 a second (where it ran at
// 174 on a sink that took the music 3.5 times too fast). Wine's desktop
// says 60 Hz, where the default is a picture per refresh, so --stepped.
TEST_F(WineTest, OnASinkThatKeepsRealTimeItPresentsFiftyFramesASecond) {
  Program program(demoCommand({"--stepped"}), folder_.path(), {{"WINEDEBUG", "+timestamp,+wgl"}});
  int left = 0, top = 0;
  expectPlaying(program, &left, &top);
  if (HasFatalFailure()) return;
  pause(7000);
  const std::vector<double> swaps = swapMoments(program.errors());
  EXPECT_EQ(pressEscape(program, left, top), 0);
  ASSERT_GE(swaps.size(), 200u) << "Wine traced no buffer swaps";
  // The last five seconds before the trace was read, the music playing.
  const double to = swaps.back();
  const double from = to - 5.0;
  std::size_t frames = 0;
  for (double moment : swaps) frames += moment > from;
  const double rate = double(frames) / (to - from);
  std::printf("frames a second under Wine, the last 5 s: %.1f\n", rate);
  EXPECT_GE(rate, 48.0);
  EXPECT_LE(rate, 52.0);
}

// CPU time of every thread of the process so far, in seconds.
double cpuSeconds(pid_t pid) {
  const std::string text = readText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return -1;
  unsigned long user = 0, system = 0;
  // utime and stime are the 12th and 13th fields after the command.
  if (std::sscanf(text.c_str() + end + 2, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %lu %lu",
                  &user, &system) != 2) {
    return -1;
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Minimised (from its taskbar button's command) it waits for messages and
// takes almost no processor time; restored, it plays on and Escape ends it.
TEST_F(WineTest, MinimisedItUsesAlmostNoProcessorTime) {
  Program program(demoCommand({"--mute"}), folder_.path(), {});
  int left = 0, top = 0;
  expectPlaying(program, &left, &top);
  if (HasFatalFailure()) return;
  // Made the active window first, as pressEscape does; minimised, it is
  // inactive either way.
  const XScreenArea desktop = findTopLevelWindow("Wine desktop");
  run("xdotool windowfocus --sync " + std::to_string(desktop.window) + " 2>/dev/null");
  run("xdotool mousemove --window " + std::to_string(desktop.window) + " " + std::to_string(left + 256) +
      " " + std::to_string(top + 128) + " click 1");
  ASSERT_EQ(probe("minimise", "OpenGL", kTitle).status, 0);
  pause(1000);
  const double before = cpuSeconds(program.pid());
  pause(4000);
  const double minimised = (cpuSeconds(program.pid()) - before) / 4;
  ASSERT_GE(before, 0) << "no /proc entry for " << program.pid();
  EXPECT_LT(minimised, 0.1) << "CPU seconds per second";
  ASSERT_EQ(probe("restore", "OpenGL", kTitle).status, 0);
  expectChangingFrames(program, left, top);
  EXPECT_EQ(pressEscape(program, left, top), 0) << program.output();
}

TEST_F(WineTest, TheCommandLineEndsAsOnLinux) {
  // Exit code, standard output and error stream of both builds, argument by
  // argument; none of these opens a window.
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"--bogus"}, {"--scale", "9"},
                                             {"--display", "2"}, {"--display", "0"}, {"extra"}}) {
    std::string shown;
    for (const std::string& option : options) shown += option + " ";
    TempDir windowsFolder;
    Program windows(demoCommand(options), windowsFolder.path(), {});
    const int windowsCode = windows.waitForExit();
    std::vector<std::string> linuxCommand = {QUORVINDALEX_PATH};
    linuxCommand.insert(linuxCommand.end(), options.begin(), options.end());
    TempDir linuxFolder;
    Program linuxProgram(linuxCommand, linuxFolder.path(), {});
    const int linuxCode = linuxProgram.waitForExit();

    EXPECT_EQ(windowsCode, linuxCode) << shown;
    EXPECT_TRUE(linuxCode == 0 || linuxCode == 64) << shown << linuxCode;
    EXPECT_EQ(windows.output(), linuxProgram.output()) << shown;
    EXPECT_EQ(windows.errors(), linuxProgram.errors()) << shown;
  }
}

// A folder as Windows programs see it ("Z:\\tmp\\x\\"), ending in a separator.
std::string windowsFolder(const std::string& folder) {
  std::string path = run("winepath -w " + quoted(folder) + " 2>/dev/null").output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

// Started as from the desktop (a windowed program gets no standard handles),
// --help and a usage error show a summary in a box that fits a 1280 x 720
// screen, without the usage's columns (a box's font is proportional), with
// this installation's Windows paths: the archive beside the .exe and the
// README.txt there.
TEST_F(WineTest, StartedWithoutStandardHandlesItShowsASummaryInABoxThatFits) {
  const std::string folder = windowsFolder(build_);
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(exists(build_ + "/README.txt")) << "the build puts README.txt beside the .exe";
  for (const auto& started : std::vector<std::pair<std::string, int>>{{"--help", 0}, {"--bogus", 64}}) {
    SCOPED_TRACE(started.first);
    Program program({"wine", "start", "/wait", "/unix", build_ + "/quorvindalex.exe", started.first},
                    folder_.path(), {});
    std::map<std::string, std::string> box = waitForWindow(program, "#32770", "quorvindalex");
    ASSERT_FALSE(box.empty()) << "no message box appeared:\n" << program.output();
    const std::string summary = std::string("quorvindalex ") + QV_VERSION + " plays a 512 x 256 picture";
    const std::string text = box["text"];
    if (started.second == 0) {
      EXPECT_EQ(text.rfind(summary, 0), 0u) << text;
    } else {
      EXPECT_EQ(text.rfind("quorvindalex: unknown option '--bogus'\\n\\n" + summary, 0), 0u) << text;
    }
    EXPECT_NE(text.find("Its archive: tamrik.qvo in the working directory, else " + folder + "tamrik.qvo."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("What each option does: " + folder + "README.txt."), std::string::npos) << text;
    EXPECT_EQ(text.find("share/quorvindalex"), std::string::npos) << "a Linux path";
    EXPECT_EQ(text.find("  --"), std::string::npos) << "a column of the usage";
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(box["window"].c_str(), "%d,%d,%dx%d", &left, &top, &width, &height), 4);
    EXPECT_LE(width, 1280);
    EXPECT_LE(height, 720);
    ASSERT_EQ(probe("close", "#32770", "quorvindalex").status, 0);
    EXPECT_EQ(program.waitForExit(), started.second);
    EXPECT_EQ(program.output(), "");
  }
}

// The .exe alone, started in its own folder as from the desktop: a box says
// the archive could not be opened, where it was looked for and where to put
// it, the same lines go to the error stream, the demo plays on with nothing
// to show, and a close request ends it with 3.
TEST_F(WineTest, WithoutItsArchiveABoxSaysWhereToPutItAndItEndsWithThree) {
  TempDir alone;
  ASSERT_EQ(run("cp " + quoted(build_ + "/quorvindalex.exe") + " " + quoted(alone.path())).status, 0);
  const std::string folder = windowsFolder(alone.path());
  ASSERT_FALSE(folder.empty());
  Program program({"wine", alone.path() + "/quorvindalex.exe"}, alone.path(), {});
  std::map<std::string, std::string> box = waitForWindow(program, "#32770", "quorvindalex");
  ASSERT_FALSE(box.empty()) << "no message box appeared:\n" << program.output() << program.errors();
  const std::string summary =
      "tamrik.qvo, which holds everything the demo shows and plays, could not be opened: the demo plays "
      "with nothing to show and no music.";
  const std::string place =
      folder + "tamrik.qvo (the working directory, beside quorvindalex.exe): there is no such file";
  const std::string advice = "ut tamrik.qvo beside quorvindalex.exe (in " + folder + ") and start it again.";
  EXPECT_EQ(box["text"], summary + "\\n\\n  " + place + "\\n\\nP" + advice);
  EXPECT_EQ(program.errors(), "quorvindalex: " + summary + "\nquorvindalex:   " + place + "\nquorvindalex: p" +
                                  advice + "\n");
  ASSERT_EQ(probe("close", "#32770", "quorvindalex").status, 0);
  ASSERT_FALSE(waitForWindow(program, "OpenGL", kTitle).empty()) << program.output();
  ASSERT_EQ(probe("close", "OpenGL", kTitle).status, 0);
  EXPECT_EQ(program.waitForExit(), kExitContentUnreadable) << program.errors();
  EXPECT_NE(program.output().find("Uwaga, plik tamrik.qvo nie istnieje lub nie moze zostac otworzony!\n"),
            std::string::npos)
      << program.output();
}

// Without Wine's virtual desktop, the program's window is an X window that
// the X display's window manager (openbox) frames, minimises and restores: it
// runs in a Wine prefix of its own (made on first use) whose desktop is the X
// screen, with a wineserver of its own.
class WineUnderAWindowManagerTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    prefix_ = build_ + "/wine/prefix-without-desktop";
    if (!exists(prefix_ + "/system.reg")) {
      ASSERT_EQ(run("WINEPREFIX=" + quoted(std::as_const(prefix_)) + " wineboot -i > /dev/null 2>&1").status, 0);
    }
  }
  void TearDown() override {
    if (!prefix_.empty()) run("WINEPREFIX=" + quoted(std::as_const(prefix_)) + " wineserver -k > /dev/null 2>&1");
  }

  std::string prefix_;
};

// xwininfo's "Key: value" lines, read as integers (-99999 when absent).
int xwininfoValue(const std::string& info, const std::string& key) {
  const std::size_t at = info.find(key + ":");
  return at == std::string::npos ? -99999 : std::atoi(info.c_str() + at + key.size() + 1);
}

// Minimised by the window manager (where once only Wine's own minimise was
// passed on, and the program drew on unseen at full speed), it waits for
// messages and takes almost no processor time; restored, it plays on, and
// Escape ends it.
TEST_F(WineUnderAWindowManagerTest, MinimisedByTheWindowManagerItUsesAlmostNoProcessorTime) {
  Program manager({"openbox", "--sm-disable"}, folder_.path(), {});
  pause(1000);
  ASSERT_TRUE(manager.running()) << "openbox (scripts/setup installs it) did not start";
  Program program(demoCommand({"--mute"}), folder_.path(), {{"WINEPREFIX", prefix_}});
  std::string id;
  program.waitFor([&] {
    id = run("xdotool search --onlyvisible --name '^\\.: Quorvindalex' 2>/dev/null | head -n 1").output;
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return !id.empty();
  });
  ASSERT_FALSE(id.empty()) << "no X window of the program appeared:\n" << program.output();
  const std::string info = run("xwininfo -id " + id).output;
  const int x = xwininfoValue(info, "Absolute upper-left X");
  const int y = xwininfoValue(info, "Absolute upper-left Y");
  ASSERT_TRUE(framesChangeAt(program, x, y)) << "the picture did not change:\n" << program.output();
  const double playing0 = cpuSeconds(program.pid());
  pause(2000);
  const double playing = (cpuSeconds(program.pid()) - playing0) / 2;

  run("xdotool windowminimize --sync " + id);
  EXPECT_NE(run("xprop -id " + id + " WM_STATE").output.find("Iconic"), std::string::npos)
      << "openbox did not minimise it";
  pause(1000);
  const double before = cpuSeconds(program.pid());
  pause(4000);
  const double minimised = (cpuSeconds(program.pid()) - before) / 4;
  std::printf("CPU seconds per second: playing %.3f, minimised by openbox %.3f\n", playing, minimised);
  ASSERT_GE(before, 0) << "no /proc entry for " << program.pid();
  EXPECT_LT(minimised, 0.1) << "CPU seconds per second";

  run("xdotool windowactivate --sync " + id);
  EXPECT_TRUE(framesChangeAt(program, x, y)) << "restored, the picture did not change";
  run("xdotool windowfocus --sync " + id + " 2>/dev/null");
  run("xdotool keydown Escape");
  EXPECT_EQ(program.waitForExit(), 0) << program.output();
  run("xdotool keyup Escape");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new WineSession);
  return RUN_ALL_TESTS();
}
