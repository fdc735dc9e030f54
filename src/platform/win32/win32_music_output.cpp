// Music through the Windows audio API: libopenmpt renders the module into
// 16-bit stereo blocks that waveOut plays.
//
// Three blocks are kept queued on the device. waveOut signals an event each
// time it has played one; a refill thread of ours waits on that event,
// renders into every block the device has finished with and queues it again.
// (waveOut functions must not be called from waveOut's own callback, hence
// the event and the thread.) The main thread touches the module only inside
// the critical section that the refill thread renders in.
#include <windows.h>
#include <mmsystem.h>

#include <libopenmpt/libopenmpt.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/music_output.h"

namespace {

constexpr int kBlocks = 3;
constexpr std::size_t kBlockFrames = 2048;  // about 46 ms at 44100 Hz
constexpr int kChannels = 2;

class WaveOutMusicOutput final : public MusicOutput {
 public:
  bool init(unsigned frequency) override {
    if (device) return true;
    if (frequency == 0) return false;
    InitializeCriticalSection(&moduleLock);
    blockDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!blockDone) return false;

    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = frequency;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kChannels * 2;
    format.nAvgBytesPerSec = frequency * format.nBlockAlign;
    HWAVEOUT opened = nullptr;
    if (waveOutOpen(&opened, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(blockDone), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
      CloseHandle(blockDone);
      blockDone = nullptr;
      return false;
    }
    sampleRate = static_cast<std::int32_t>(frequency);
    for (Block& block : blocks) {
      std::memset(&block.header, 0, sizeof block.header);
      block.header.lpData = reinterpret_cast<LPSTR>(block.samples);
      block.header.dwBufferLength = sizeof block.samples;
      if (waveOutPrepareHeader(opened, &block.header, sizeof block.header) != MMSYSERR_NOERROR) {
        waveOutClose(opened);
        return false;
      }
    }
    device = opened;
    HANDLE thread = CreateThread(nullptr, 0, &WaveOutMusicOutput::refillThread, this, 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    // The music plays until the process ends; once exit has begun, stop
    // rendering so the refill thread never runs into libraries being torn down.
    std::atexit([] {
      WaveOutMusicOutput& self = static_cast<WaveOutMusicOutput&>(systemMusicOutput());
      EnterCriticalSection(&self.moduleLock);
      self.playing = false;
      self.exiting = true;
      LeaveCriticalSection(&self.moduleLock);
    });
    return true;
  }

  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool loop) override {
    if (!data || size == 0) return 0;
    openmpt_module* loaded = openmpt_module_create_from_memory2(
        data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr,
        nullptr, nullptr);
    if (!loaded) return 0;
    if (loop) openmpt_module_set_repeat_count(loaded, -1);
    lock();
    openmpt_module* old = module;
    module = loaded;
    playing = false;
    unlock();
    if (old) openmpt_module_destroy(old);
    return ++loadedModules;
  }

  bool start() override {
    if (!device) return false;
    started = true;
    SetEvent(blockDone);
    return true;
  }

  bool play(std::uint32_t handle, bool restart) override {
    if (handle == 0 || handle != loadedModules || !module) return false;
    lock();
    if (restart) openmpt_module_set_position_seconds(module, 0.0);
    playing = true;
    unlock();
    return true;
  }

 private:
  struct Block {
    WAVEHDR header;
    std::int16_t samples[kBlockFrames * kChannels];
    bool queued = false;
  };

  void lock() {
    if (device) EnterCriticalSection(&moduleLock);
  }
  void unlock() {
    if (device) LeaveCriticalSection(&moduleLock);
  }

  static DWORD WINAPI refillThread(void* context) {
    auto* self = static_cast<WaveOutMusicOutput*>(context);
    for (;;) {
      WaitForSingleObject(self->blockDone, INFINITE);
      if (!self->started) continue;
      for (Block& block : self->blocks) {
        if (block.queued && !(block.header.dwFlags & WHDR_DONE)) continue;
        if (!self->render(block)) return 0;
        block.header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        block.queued = waveOutWrite(self->device, &block.header, sizeof block.header) ==
                       MMSYSERR_NOERROR;
      }
    }
  }

  // The next block of music, silence when nothing plays; false once the
  // process is ending.
  bool render(Block& block) {
    EnterCriticalSection(&moduleLock);
    if (exiting) {
      LeaveCriticalSection(&moduleLock);
      return false;
    }
    std::size_t written = 0;
    if (playing && module) {
      written = openmpt_module_read_interleaved_stereo(module, sampleRate, kBlockFrames, block.samples);
    }
    LeaveCriticalSection(&moduleLock);
    std::memset(block.samples + kChannels * written, 0,
                (kBlockFrames - written) * kChannels * sizeof(std::int16_t));
    return true;
  }

  HWAVEOUT device = nullptr;
  HANDLE blockDone = nullptr;
  CRITICAL_SECTION moduleLock;
  std::int32_t sampleRate = 44100;
  Block blocks[kBlocks];
  openmpt_module* module = nullptr;
  std::atomic<bool> started{false};
  bool playing = false;
  bool exiting = false;
  std::uint32_t loadedModules = 0;
};

}  // namespace

MusicOutput& systemMusicOutput() {
  static WaveOutMusicOutput output;
  return output;
}
