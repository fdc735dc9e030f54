/*
 * Runs pulseaudio as a child process through a shell, queries it with pactl and records from it
 * with parec, with the socket, log and recording kept as files in folder_. start() returns true
 * once pactl gets an answer, record() then captures the sink's monitor and reads the samples back,
 * and stop() or the destructor ends the child. pid_ ties them together: above 0 it names a child
 * not yet waited for, and -1 means there is none.
 */
#include "sound_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "temp_dir.h"

extern char** environ;

namespace {

bool onPath(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

SoundServer::SoundServer(const std::string& folder) : folder_(folder) {}

SoundServer::~SoundServer() { stop(); }

bool SoundServer::installed() { return onPath("pulseaudio") && onPath("parec") && onPath("pactl"); }

bool SoundServer::start() {
  if (pid_ > 0) return true;
  const std::string socket = folder_ + "/native";
  // A socket file left by an earlier run goes first, so nothing stale stands at the path when the
  // server starts again.
  std::remove(socket.c_str());
  // The server's home and runtime folder are the test's, so it reads no
  // configuration of the machine's and meets no other server.
  const std::string command = "cd '" + folder_ + "' && XDG_RUNTIME_DIR='" + folder_ + "' HOME='" + folder_ +
                              "' exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=false "
                              "--log-target=stderr -L 'module-null-sink sink_name=out rate=44100' "
                              "-L 'module-native-protocol-unix auth-anonymous=1 socket=" +
                              socket + "' >> '" + folder_ + "/server.log' 2>&1";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  // The exec in the command puts pulseaudio in the shell's place, so pid_ is the server itself and
  // the SIGTERM from stop() reaches it directly.
  if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    pid_ = -1;
    return false;
  }
  const std::string ask = "PULSE_SERVER='" + address() + "' pactl info > /dev/null 2>&1";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // A child that has already ended is reaped here; clearing pid_ keeps stop() from signalling a
    // number the system may since have reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (std::system(ask.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void SoundServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::vector<std::int16_t> SoundServer::record(double seconds) const {
  const std::string path = folder_ + "/recorded.raw";
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", seconds);
  const std::string command = "PULSE_SERVER='" + address() + "' timeout -s INT " + duration +
                              " parec -d out.monitor --raw --format=s16le --rate=44100 --channels=2 > '" +
                              path + "' 2>> '" + folder_ + "/server.log'";
  // timeout ends the recorder, so its exit status says nothing.
  if (std::system(command.c_str()) == -1) return {};
  const Bytes bytes = readFileBytes(path);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Low byte first: the bytes 0x00 0x80 make 0x8000, which is -32768. An odd last byte is left
    // out by the halved size.
    samples[i] = std::int16_t(std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
  }
  return samples;
}

std::string SoundServer::log() const {
  // Each start and each recording appends to this file, so it also holds messages from before a
  // restart.
  const Bytes bytes = readFileBytes(folder_ + "/server.log");
  return std::string(bytes.begin(), bytes.end());
}

int loudest(const std::vector<std::int16_t>& samples) {
  int most = 0;
  // Taken as int, -32768 gives 32768, which 16 bits could not hold; no samples give 0.
  for (std::int16_t s : samples) most = std::max(most, std::abs(int(s)));
  return most;
}
