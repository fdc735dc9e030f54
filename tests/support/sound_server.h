// A PulseAudio server of a test's own: one null sink, which takes what is
// played at the pace of real time and throws it away, in a private runtime
// folder, reached through PULSE_SERVER=address(). It can be stopped and
// started again on the same socket (a sound server restarting), and what
// reaches its sink can be recorded from the sink's monitor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class SoundServer {
 public:
  // Runs in `folder`, which must exist.
  explicit SoundServer(const std::string& folder);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Whether pulseaudio and its recorder parec are installed.
  static bool installed();

  // Starts the server; true once it answers (within half a minute).
  bool start();
  // Ends it (SIGTERM, then waits); nothing when it is not running.
  void stop();
  bool running() const { return pid_ > 0; }

  // The value of PULSE_SERVER for its clients.
  std::string address() const { return "unix:" + folder_ + "/native"; }

  // What reaches the sink over the next `seconds`: 16-bit stereo samples at
  // 44100 Hz, left and right interleaved.
  std::vector<std::int16_t> record(double seconds) const;

  // The server's own messages.
  std::string log() const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
};

// The loudest sample's size, from 0 to 32768.
int loudest(const std::vector<std::int16_t>& samples);
