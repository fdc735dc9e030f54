#include "platform/platform.h"

// The build links the system's backend (see CMakeLists.txt).
#include "platform/backend.h"

namespace {

Platform* replacementPlatform = nullptr;

}  // namespace

Platform& platform() {
  if (replacementPlatform) return *replacementPlatform;
  return systemPlatform();
}

void setPlatform(Platform* replacement) { replacementPlatform = replacement; }
