// The cue list: the events of a song that the picture follows, read from its
// cells, so that the scene and the music cannot drift apart. The scene
// builder takes its cuts and hits from it and the music builder prints it
// beside the song (content/cues.txt in the build folder).
//
// Times are in ticks of the demo's clock, 20 ms, from the song's start. A
// song whose rows are not a whole number of such ticks (tempo other than
// 125), or that changes its speed or tempo, has no cue list.
#pragma once

#include <string>
#include <vector>

#include "module.h"

namespace music {

enum class CueKind {
  SectionStart,  // the first row of an entry of the order list
  Kick,          // a note of an instrument named "kick"
  Snare,         // "snare" or "clap"
  Crash,         // "crash"
  Bell,          // "bell": the hook where no drum plays
};

struct Cue {
  CueKind kind;
  int tick;        // when it sounds
  int row;         // the song's row, counted over the whole order list
  int section;     // the entry of the order list it falls in
  float strength;  // 0 to 1: the note's volume (1 for a section start)
};

struct CueList {
  int loopTicks = 0;               // the song's length
  std::vector<int> sectionTicks;   // where each order entry starts
  std::vector<Cue> cues;           // by tick; at one tick in CueKind order
};

// The cues of `module`. False, with a sentence in *error, when the song
// cannot be timed in ticks (see above). Notes at one tick of the same kind
// (two crash channels, a snare and a clap) give one cue, the strongest.
bool cuesOf(const Module& module, CueList* list, std::string* error);

const char* cueKindName(CueKind kind);

// The list as text: one line a cue, "tick row section kind strength", after
// a line naming the loop's length and each section's start.
std::string describeCues(const CueList& list, const std::vector<std::string>& sectionNames);

}  // namespace music
