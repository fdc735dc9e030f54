// XM writer: stores a Module as a plain FastTracker-style XM file (version
// 0x0104). Tests use it as the reference the MO3 writer is checked against.
//
// The tracker-name field names this tool, not FastTracker, so players mix
// the file with the same levels as the equivalent MO3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module.h"

namespace music {

const FormatLimits& xmLimits();

// Writes the whole file into *out. False, with one sentence in *error and
// *out untouched, when checkModule with xmLimits refuses the model.
bool writeXm(const Module& module, std::vector<std::uint8_t>* out, std::string* error);

}  // namespace music
