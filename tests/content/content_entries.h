// Shared by the content, music and capture tests: the built archive, its
// entries, and the loop and cuts of its scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "demo/demo_entries.h"

// The archive the build packed.
std::string builtArchivePath();

// The bytes of an entry of the built archive; empty when it is missing.
Bytes archiveEntry(const std::string& name);

// The length of the demo's loop in 20 ms ticks: the frame count of the
// built archive's scene (its keyframer's), which the clock wraps at; 0 when
// the scene is missing or unreadable. Tests take the loop from here, not
// from a number of their own.
std::int32_t builtLoopFrames();

// The frames where the built scene's shots begin: for each cut, the second
// of the two camera keys one frame apart, within the loop; in order.
std::vector<std::int32_t> builtCuts();
