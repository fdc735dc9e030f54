#include "platform/platform.h"

// The one place that picks the system's backend.
#include "platform/sdl/sdl_platform.h"

namespace {

Platform* replacementPlatform = nullptr;

}  // namespace

Platform& platform() {
  if (replacementPlatform) return *replacementPlatform;
  return sdlPlatform();
}

void setPlatform(Platform* replacement) { replacementPlatform = replacement; }
