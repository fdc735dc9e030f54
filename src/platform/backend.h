// The system's backend of the platform interface. Each backend folder (sdl/,
// win32/) defines it; the build links exactly one of them.
#pragma once

#include "platform/platform.h"

Platform& systemPlatform();
