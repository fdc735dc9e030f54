#include "ffmpeg_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/wav_format.h"

extern char** environ;

namespace {

// ffmpeg reads the picture from descriptor 3 and the sound from 4.
constexpr int kVideoChildFd = 3;
constexpr int kAudioChildFd = 4;

// A pipe whose ends sit above the descriptors the child gets, so that the
// child's dup2 never maps a descriptor onto itself (which would keep its
// close-on-exec flag).
bool highPipe(int ends[2]) {
  // Both ends are copied to descriptors from 10 up and the originals closed. If one copy fails,
  // the other is closed too, so a failed call leaves nothing open.
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
    close(raw[i]);
  }
  if (ends[0] < 0 || ends[1] < 0) {
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    return false;
  }
  return true;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Waits again when a signal interrupts the wait. Returns -1 when there is no child to collect,
// which finish reports as "lost".
int waitFor(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::string findProgram(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path || !name || !*name) return {};
  std::string dirs = path;
  std::size_t begin = 0;
  // The bound is inclusive so that an empty last entry is seen: for "/bin:" the second round
  // starts at 5, the string's size, and looks in the current directory, as an empty PATH entry
  // means.
  while (begin <= dirs.size()) {
    std::size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(begin, end - begin);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat info;
    // A directory can also pass the X_OK test, hence the check for a regular file.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    begin = end + 1;
  }
  return {};
}

FfmpegEncoder::~FfmpegEncoder() { cancel(); }

namespace {

// The command line: raw RGB frames from descriptor 3 and 16-bit stereo PCM
// from 4, encoded as H.264 and AAC into an mp4 at `path`.
std::vector<std::string> ffmpegArguments(const std::string& ffmpeg, const std::string& path,
                                         const EncoderSettings& settings) {
  const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
  std::string filters;
  if (settings.scale > 1) {
    filters = "scale=" + std::to_string(settings.width * settings.scale) + ":" +
              std::to_string(settings.height * settings.scale) + ":flags=neighbor,";
  }
  // BT.709 colours, limited range, stated in the stream so players agree.
  filters += "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";
  return {
      ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
      // the picture
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate",
      std::to_string(settings.frameRate), "-thread_queue_size", "64", "-i",
      "pipe:" + std::to_string(kVideoChildFd),
      // the sound
      "-f", "s16le", "-ar", std::to_string(settings.sampleRate), "-ac", "2",
      "-thread_queue_size", "64", "-i", "pipe:" + std::to_string(kAudioChildFd),
      "-map", "0:v", "-map", "1:a", "-vf", filters,
      // The output's rate too: left to guess it, ffmpeg rounds some rates
      // (119, 239) to a common one and repeats or drops pictures to fill it.
      "-r", std::to_string(settings.frameRate),
      // The renderer needs the machine's cores more than the encoder: a fast
      // preset at a low CRF spends a third of the CPU of "medium" at 16 for
      // about the same loss (mostly the halved colour resolution of yuv420p).
      "-c:v", "libx264", "-preset", "veryfast", "-crf", "12",
      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
      "-color_range", "tv",
      "-c:a", "aac", "-b:a", "192k",
      "-movflags", "+faststart", "-f", "mp4", path};
}

// Runs `args` in a process group of its own with nothing on its standard
// input and output, `logFd` as its error stream and the pipes' read ends as
// descriptors 3 and 4; 0 with its process id in *child, or the error number.
int spawnFfmpeg(const std::vector<std::string>& args, int logFd, int videoRead, int audioRead,
                pid_t* child) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, logFd, 2);
  posix_spawn_file_actions_adddup2(&actions, videoRead, kVideoChildFd);
  posix_spawn_file_actions_adddup2(&actions, audioRead, kAudioChildFd);
  // Nothing else of ours (archive files, window-system sockets) goes along.
  posix_spawn_file_actions_addclosefrom_np(&actions, kAudioChildFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = posix_spawn(child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

}  // namespace

bool FfmpegEncoder::start(const std::string& ffmpeg, const std::string& path,
                          const EncoderSettings& settings, std::string* error) {
  cancel();
  // A reader that goes away must turn into a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);

  char logTemplate[] = "/tmp/quorvindalex-capture-ffmpeg-XXXXXX";
  const int logFd = mkostemp(logTemplate, O_CLOEXEC);
  if (logFd < 0) {
    *error = std::string("cannot make a log file for ffmpeg: ") + std::strerror(errno);
    return false;
  }
  logPath = logTemplate;
  int video[2];
  int audio[2];
  if (!highPipe(video)) {
    close(logFd);
    *error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
    return false;
  }
  if (!highPipe(audio)) {
    close(video[0]);
    close(video[1]);
    close(logFd);
    *error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
    return false;
  }

  pid_t child = -1;
  const int spawned =
      spawnFfmpeg(ffmpegArguments(ffmpeg, path, settings), logFd, video[0], audio[0], &child);
  close(video[0]);
  close(audio[0]);
  close(logFd);
  if (spawned != 0) {
    close(video[1]);
    close(audio[1]);
    unlink(logPath.c_str());
    logPath.clear();
    *error = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
    return false;
  }
  pid = child;
  killedHere.store(false);
  videoFd = video[1];
  audioFd = audio[1];
  frameBytes = std::size_t(settings.width) * std::size_t(settings.height) * 3;
  return true;
}

namespace {

// Blocking write of all bytes; false on any failure (EPIPE: the reader has
// gone) or on a signal.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  // A pipe may take only part of the data, so the rest is offered again until nothing is left.
  while (count > 0) {
    const ssize_t wrote = ::write(fd, bytes, count);
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= std::size_t(wrote);
  }
  return true;
}

}  // namespace

bool FfmpegEncoder::writeVideo(const std::uint8_t* rgb) {
  return videoFd >= 0 && writeAll(videoFd, rgb, frameBytes);
}

bool FfmpegEncoder::writeAudio(const std::int16_t* pcm, std::size_t sampleFrames) {
  if (audioFd < 0) return false;
  // ffmpeg is told the samples are little-endian.
  return writeSamplesLittleEndian(pcm, sampleFrames * 2, [this](const std::uint8_t* bytes, std::size_t n) {
    return writeAll(audioFd, bytes, n);
  });
}

// Closing the pipe is how ffmpeg learns that the sound is over; pictures can still follow. The -1
// makes later writes fail and a second call do nothing.
void FfmpegEncoder::closeAudio() {
  if (audioFd >= 0) close(audioFd);
  audioFd = -1;
}

void FfmpegEncoder::closeVideo() {
  if (videoFd >= 0) close(videoFd);
  videoFd = -1;
}

void FfmpegEncoder::closeInputs() {
  closeVideo();
  closeAudio();
}

std::string FfmpegEncoder::logTail() const {
  std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "rb");
  if (!log) return {};
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, log)) > 0) {
    text.append(buffer, got);
    // Keep the end: the cause is in ffmpeg's last lines.
    if (text.size() > 16384) text.erase(0, text.size() - 16384);
  }
  std::fclose(log);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Steps back over up to eight line breaks and keeps what follows: of ten lines the last eight
  // remain, and a shorter text stays whole.
  std::size_t lines = 0;
  std::size_t cut = text.size();
  while (cut > 0 && lines < 8) {
    cut = text.rfind('\n', cut - 1);
    if (cut == std::string::npos) {
      cut = 0;
      break;
    }
    ++lines;
  }
  if (cut > 0) text.erase(0, cut + 1);
  return text;
}

bool FfmpegEncoder::awaitExit(int milliseconds) {
  if (pid < 0) return false;
  if (ended) return true;
  for (int waited = 0;; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended = true;
      exitStatus = status;
      return true;
    }
    if (done < 0 && errno != EINTR) {
      ended = true;  // lost: finish says so
      exitStatus = -1;
      return true;
    }
    if (waited >= milliseconds) return false;
    usleep(10000);
  }
}

bool FfmpegEncoder::finish(std::string* error) {
  if (pid < 0) {
    *error = "ffmpeg is not running";
    return false;
  }
  // Must come before the wait: ffmpeg reads until both pipes end, so waiting with them open would
  // never return.
  closeInputs();
  const int status = ended ? exitStatus : waitFor(pid);
  // Forgetting the pid keeps a later abort from signalling a process that has already been reaped.
  pid = -1;
  ended = false;
  bool ok = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) {
    *error = "ffmpeg failed (" + (status < 0 ? std::string("lost") : describeStatus(status)) + ")";
    const std::string tail = logTail();
    if (!tail.empty()) *error += ":\n" + tail;
  }
  if (!logPath.empty()) unlink(logPath.c_str());
  logPath.clear();
  return ok;
}

// Only sends the signal; the child is still to be reaped by awaitExit, finish or abort. The flag
// is set first, so it is already up when the child's death shows.
void FfmpegEncoder::kill() {
  if (pid > 0 && !ended) {
    killedHere.store(true);
    ::kill(pid, SIGKILL);
  }
}

void FfmpegEncoder::cancel() {
  closeInputs();
  if (pid > 0) {
    if (!ended) {
      killedHere.store(true);
      ::kill(pid, SIGKILL);
      waitFor(pid);
    }
    pid = -1;
    ended = false;
  }
  if (!logPath.empty()) unlink(logPath.c_str());
  logPath.clear();
}
