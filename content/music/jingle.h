// "jingle": the demo's music, composed in code.
#pragma once

#include <string>

#include "module.h"

namespace music {

// Builds the whole song: instruments synthesised from scratch, then the
// score. False with a reason in *error if the score has a mistake.
bool composeJingle(Module* module, std::string* error);

}  // namespace music
