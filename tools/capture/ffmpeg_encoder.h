// An mp4 (H.264 + AAC) written by the ffmpeg program, fed over two pipes: raw
// RGB frames on one, 16-bit stereo PCM on the other.
//
// The two pipes are meant to be written from two threads, one each: ffmpeg
// reads its inputs in an order of its own (while it opens them it may want
// seconds of one before any more of the other), so one thread feeding both
// in turn could wait on one pipe while ffmpeg waits on the other. ffmpeg runs
// in a process group of its own: a Ctrl-C on the terminal reaches the
// capture, which then ends it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "offline_music.h"

// The full path of an executable program found on PATH, empty when none is.
std::string findProgram(const char* name);

struct EncoderSettings {
  int width = 512;   // frame size as sent
  int height = 256;
  int scale = 1;     // enlargement made by ffmpeg, nearest neighbour
  int frameRate = kCaptureFrameRate;
  int sampleRate = kCaptureSampleRate;
};

class FfmpegEncoder {
 public:
  FfmpegEncoder() = default;
  ~FfmpegEncoder();  // abandons an unfinished encode
  FfmpegEncoder(const FfmpegEncoder&) = delete;
  FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

  // Starts `ffmpeg` (a path) writing an mp4 to `path` (any name: the format is
  // given explicitly). False with a reason when it cannot be started.
  bool start(const std::string& ffmpeg, const std::string& path, const EncoderSettings& settings,
             std::string* error);
  // One frame's picture: width × height RGB pixels, top row first. False
  // once ffmpeg no longer reads (it failed or ended; finish then says why) or
  // when a signal interrupted the write.
  bool writeVideo(const std::uint8_t* rgb);
  // `sampleFrames` stereo sample pairs, from a thread other than the
  // picture's. False as writeVideo.
  bool writeAudio(const std::int16_t* pcm, std::size_t sampleFrames);
  // The end of the sound (called by the thread that wrote it).
  void closeAudio();
  // The end of the picture. Close it before waiting for the sound's writer:
  // ffmpeg holds frames back for its encoder and reads no more sound until
  // it has the last of them.
  void closeVideo();
  // Closes what is still open of its inputs and waits for ffmpeg. False with
  // its exit status and its last messages when it failed.
  bool finish(std::string* error);
  // True from start until finish or cancel.
  bool running() const { return pid >= 0; }
  // Waits up to `milliseconds` for ffmpeg to end by itself (after a failed
  // write, or once its inputs are closed); true once it has, or once it can
  // no longer be waited for. finish then reports how it ended.
  bool awaitExit(int milliseconds);
  // Kills ffmpeg without waiting, so that writes blocked on its pipes fail
  // at once; any thread may call it.
  void kill();
  // True once kill or cancel has stopped ffmpeg: how it ended then says
  // nothing about the encode (until the next start).
  bool killed() const { return killedHere.load(); }
  // Stops ffmpeg at once (it is killed), waits for it and drops its log: the
  // encode is abandoned. Call once no other thread writes.
  void cancel();

 private:
  void closeInputs();
  std::string logTail() const;

  int pid = -1;
  std::atomic<bool> killedHere{false};
  bool ended = false;  // reaped by awaitExit, status kept for finish
  int exitStatus = 0;
  int videoFd = -1;
  int audioFd = -1;
  std::size_t frameBytes = 0;
  std::string logPath;
};
