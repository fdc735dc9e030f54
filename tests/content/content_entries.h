// Shared by the content tests: the built archive and its entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

// The archive the build packed.
std::string builtArchivePath();

// The bytes of an entry of the built archive; empty when it is missing.
Bytes archiveEntry(const std::string& name);

// The length of the demo's loop in 20 ms ticks: the frame count of the
// built archive's scene (its keyframer's), which the clock wraps at; 0 when
// the scene is missing or unreadable. Tests take the loop from here, not
// from a number of their own.
std::int32_t builtLoopFrames();
