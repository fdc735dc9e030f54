// Music through the Windows audio API: the module player renders the module
// into 16-bit stereo blocks that waveOut plays.
//
// Three blocks are kept queued on the device. waveOut signals an event each
// time it has played one; a refill thread of ours waits on that event,
// renders into every block the device has finished with and queues it again.
// (waveOut functions must not be called from waveOut's own callback, hence
// the event and the thread.) The module player guards the module between the
// main thread and the refill thread. The frames the device has taken, for
// the clock to follow, are counted from what the player rendered.
//
// The device is lost when waveOut refuses a block or has finished none for
// kQuietDeviceMs (it plays silence when no music plays, so blocks always
// come back): a line says so, the position says nothing plays (the clock goes
// on by the time), the device is closed, and every kRetryMs the default
// device is opened again. Once one opens, the module goes on from where the
// picture is (MusicPosition::shownFrames) and a line says so.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/module_player.h"
#include "platform/music_output.h"

namespace {

constexpr int kBlocks = 3;
constexpr std::size_t kBlockFrames = 2048;  // about 46 ms at 44100 Hz
constexpr int kChannels = 2;
constexpr DWORD kQuietDeviceMs = 3000;
constexpr DWORD kRetryMs = 3000;

class WaveOutMusicOutput final : public MusicOutput {
 public:
  bool init(unsigned frequency) override {
    if (device) return true;
    if (frequency == 0) return false;
    blockDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!blockDone) {
      error =
          "no event could be made for the device (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    sampleRate = static_cast<std::int32_t>(frequency);
    const MMRESULT opened = openDevice();
    if (opened != MMSYSERR_NOERROR) {
      char text[MAXERRORLENGTH] = "";
      if (waveOutGetErrorTextA(opened, text, sizeof text) != MMSYSERR_NOERROR || !*text) {
        error = "waveOutOpen gave " + std::to_string(opened);
      } else {
        // One line, without the system's full stop.
        error = text;
        while (!error.empty() && (error.back() == '.' || error.back() == ' ' ||
                                  error.back() == '\r' || error.back() == '\n'))
          error.pop_back();
      }
      CloseHandle(blockDone);
      blockDone = nullptr;
      return false;
    }
    HANDLE thread = CreateThread(nullptr, 0, &WaveOutMusicOutput::refillThread, this, 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    // The music plays until the process ends; once exit has begun, stop
    // rendering so the refill thread never runs into libraries being torn down.
    std::atexit([] { static_cast<WaveOutMusicOutput&>(systemMusicOutput()).player.stopForExit(); });
    return true;
  }

  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) override {
    return player.load(data, size, loop);
  }

  bool start() override {
    if (!device) return false;
    started = true;
    SetEvent(blockDone);
    return true;
  }

  bool play(std::uint32_t handle, bool restart) override { return player.play(handle, restart); }
  bool cue(std::uint32_t handle, std::uint64_t frames) override {
    return player.cue(handle, frames, sampleRate);
  }
  std::string initError() const override { return error; }
  const MusicPosition* position() override { return blockDone ? &taken : nullptr; }

 private:
  struct Block {
    WAVEHDR header;
    std::int16_t samples[kBlockFrames * kChannels];
    bool queued = false;
  };

  // The default device, its blocks prepared and none queued.
  MMRESULT openDevice() {
    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = kChannels * 2;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    HWAVEOUT opened = nullptr;
    MMRESULT result = waveOutOpen(&opened, WAVE_MAPPER, &format,
                                  reinterpret_cast<DWORD_PTR>(blockDone), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) return result;
    for (Block& block : blocks) {
      std::memset(&block.header, 0, sizeof block.header);
      block.header.lpData = reinterpret_cast<LPSTR>(block.samples);
      block.header.dwBufferLength = sizeof block.samples;
      block.queued = false;
      result = waveOutPrepareHeader(opened, &block.header, sizeof block.header);
      if (result != MMSYSERR_NOERROR) {
        waveOutClose(opened);
        return result;
      }
    }
    device = opened;
    return MMSYSERR_NOERROR;
  }

  void closeDevice() {
    waveOutReset(device);
    for (Block& block : blocks) {
      waveOutUnprepareHeader(device, &block.header, sizeof block.header);
      block.queued = false;
    }
    waveOutClose(device);
    device = nullptr;
  }

  static DWORD WINAPI refillThread(void* context) {
    auto* self = static_cast<WaveOutMusicOutput*>(context);
    for (;;) {
      const DWORD waited =
          WaitForSingleObject(self->blockDone, self->device ? kQuietDeviceMs : kRetryMs);
      if (!self->started) continue;
      if (!self->device) {
        if (!self->reopen()) continue;
      } else if (waited == WAIT_TIMEOUT) {
        self->lose("it stopped taking the music");
        continue;
      }
      for (Block& block : self->blocks) {
        if (block.queued && !(block.header.dwFlags & WHDR_DONE)) continue;
        if (!self->render(block)) return 0;
        block.header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        const MMRESULT result = waveOutWrite(self->device, &block.header, sizeof block.header);
        block.queued = result == MMSYSERR_NOERROR;
        if (!block.queued) {
          char text[MAXERRORLENGTH] = "waveOut refused a block";
          waveOutGetErrorTextA(result, text, sizeof text);
          self->lose(text);
          break;
        }
      }
      if (self->device) self->publishTaken();
    }
  }

  // The position says nothing plays, the device is closed, and a line says
  // so once.
  void lose(const char* why) {
    taken.playing.store(false, std::memory_order_release);
    closeDevice();
    consoleErrorPrint(
        "quorvindalex: the audio device was lost (%s); the picture plays on, and a device "
        "is looked for every %d s\n",
        why, int(kRetryMs / 1000));
  }

  // The default device again, the module moved to where the picture is
  // first; its blocks are filled at once.
  bool reopen() {
    if (openDevice() != MMSYSERR_NOERROR) return false;
    player.restartAt(taken.shownFrames.load(std::memory_order_acquire), sampleRate);
    consoleErrorPrint(
        "quorvindalex: an audio device opened again; the music goes on from where the "
        "picture is\n");
    return true;
  }

  // The position the clock follows. The event comes as the device finishes
  // a block and takes the next; the blocks after that one are rendered but
  // still waiting, so the device has taken all but kBlocks - 1 of them.
  void publishTaken() {
    const MusicPosition& rendered = player.position();
    const bool playing = rendered.playing.load(std::memory_order_acquire);
    const std::uint64_t frames = rendered.frames.load(std::memory_order_acquire);
    const std::uint64_t waiting = (kBlocks - 1) * kBlockFrames;
    taken.frames.store(frames > waiting ? frames - waiting : 0, std::memory_order_release);
    taken.playing.store(playing && frames > waiting, std::memory_order_release);
  }

  // The next block of music, silence when nothing plays; false once the
  // process is ending.
  bool render(Block& block) { return player.render(sampleRate, kBlockFrames, block.samples); }

  std::string error;          // why init failed, in the system's words
  HWAVEOUT device = nullptr;  // null while lost
  HANDLE blockDone = nullptr;
  std::int32_t sampleRate = kMusicSampleRate;
  Block blocks[kBlocks];
  std::atomic<bool> started{false};
  ModulePlayer player;
  MusicPosition taken;
};

}  // namespace

MusicOutput& systemMusicOutput() {
  // Never destroyed: the refill thread may use it until the process ends.
  static WaveOutMusicOutput& output = *new WaveOutMusicOutput;
  return output;
}
