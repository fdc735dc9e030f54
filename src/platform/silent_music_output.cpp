// The music output that accepts everything and plays nothing.
#include "platform/music_output.h"

namespace {

class SilentMusicOutput final : public MusicOutput {
 public:
  bool init(unsigned) override { return true; }
  std::uint32_t load(const std::uint8_t* data, std::size_t size, bool) override {
    // Any non-empty data gets the same handle, 1; null or empty data gives 0, which play and cue
    // answer with false.
    return data && size ? 1 : 0;
  }
  bool start() override { return true; }
  bool play(std::uint32_t handle, bool) override { return handle != 0; }
  bool cue(std::uint32_t handle, std::uint64_t) override { return handle != 0; }
};

}  // namespace

MusicOutput& silentMusicOutput() {
  // Constructed on the first call; later calls return the same object.
  static SilentMusicOutput output;
  return output;
}
