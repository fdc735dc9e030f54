// "jingle": the demo's music, composed in code.
#pragma once

#include <string>

#include "module.h"

namespace music {

// The song's eight sections, one 64-row pattern each, played in this order:
// pattern k is section k and the k-th entry of the order list. Each lasts
// 64 rows at speed 6 and tempo 125: 384 ticks of 20 ms, 7.68 s.
enum JingleSection {
  kIntro,
  kBuild,
  kDrop,
  kDropAnswer,
  kBreakdown,
  kBuildAgain,
  kClimax,
  kOutro,
  kJingleSections
};

// The section's name, for the cue list ("intro", "build", ...).
const char* jingleSectionName(int section);

// Builds the whole song: instruments synthesised from scratch, then the
// score. False with a reason in *error if the score has a mistake.
bool composeJingle(Module* module, std::string* error);

}  // namespace music
