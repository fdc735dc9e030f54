// The cue list read from a song's cells: which notes are cues, when they
// fall in the clock's ticks, and the songs that cannot be timed so.
#include "cues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using music::Cell;
using music::Cue;
using music::CueKind;
using music::CueList;
using music::Module;

// Two patterns of eight rows, three channels, one instrument of each kind
// the cue list knows and one it does not.
Module smallSong() {
  Module m;
  m.channels = 3;
  m.speed = 6;
  m.tempo = 125;
  for (const char* name : {"kick", "snare", "clap", "crash", "bell", "pad"}) {
    music::Instrument ins;
    ins.name = name;
    m.instruments.push_back(ins);
  }
  m.patterns = {m.emptyPattern(8), m.emptyPattern(8)};
  m.orders = {0, 1, 0};
  return m;
}

void note(Module* m, int pattern, int row, int channel, int instrument, int volume = -1) {
  Cell& c = m->patterns[std::size_t(pattern)].at(row, channel, m->channels);
  c.note = 49;
  c.instrument = std::uint8_t(instrument);
  if (volume >= 0) c.volume = std::uint8_t(volume);
}

std::vector<std::string> describe(const CueList& list) {
  std::vector<std::string> out;
  for (const Cue& c : list.cues)
    out.push_back(std::to_string(c.tick) + " " + music::cueKindName(c.kind) + " s" + std::to_string(c.section) +
                  " " + std::to_string(int(c.strength * 64.0f + 0.5f)));
  return out;
}

TEST(Cues, NotesOfTheDrumsAndTheBellInTicksOfTheClock) {
  Module m = smallSong();
  note(&m, 0, 0, 0, 1);      // kick, no volume: the sample's, full
  note(&m, 0, 2, 1, 2, 40);  // snare
  note(&m, 0, 2, 2, 3, 48);  // clap at the same row: one snare cue, the stronger
  note(&m, 0, 5, 0, 4, 32);  // crash
  note(&m, 0, 6, 1, 6, 64);  // pad: no cue
  note(&m, 1, 1, 2, 5, 16);  // bell
  Cell off;
  off.note = music::kKeyOff;
  off.instrument = 1;
  m.patterns[1].at(3, 0, m.channels) = off;  // a key-off is no hit
  CueList list;
  std::string error;
  ASSERT_TRUE(music::cuesOf(m, &list, &error)) << error;
  EXPECT_EQ(list.loopTicks, 3 * 8 * 6);
  EXPECT_EQ(list.sectionTicks, (std::vector<int>{0, 48, 96}));
  // Pattern 0 plays again as the third entry: its cues come again there.
  EXPECT_EQ(describe(list), (std::vector<std::string>{
                                "0 section s0 64", "0 kick s0 64", "12 snare s0 48", "30 crash s0 32",
                                "48 section s1 64", "54 bell s1 16", "96 section s2 64", "96 kick s2 64",
                                "108 snare s2 48", "126 crash s2 32"}));
}

TEST(Cues, SongsThatCannotBeTimedInTicksHaveNone) {
  struct Case {
    const char* name;
    void (*change)(Module*);
    const char* reason;
  };
  const Case cases[] = {
      {"another tempo", [](Module* m) { m->tempo = 140; }, "tempo is 140"},
      {"a tempo effect",
       [](Module* m) {
         Cell& c = m->patterns[1].at(4, 1, m->channels);
         c.effect = 0x0F;
         c.param = 0x90;
       },
       "pattern 1 row 4 channel 1 changes the song's timing"},
      {"a pattern break",
       [](Module* m) {
         Cell& c = m->patterns[0].at(6, 2, m->channels);
         c.effect = 0x0D;
         c.param = 0;
       },
       "pattern 0 row 6 channel 2"},
      {"a pattern delay",
       [](Module* m) {
         Cell& c = m->patterns[0].at(1, 0, m->channels);
         c.effect = 0x0E;
         c.param = 0xE2;
       },
       "pattern 0 row 1 channel 0"},
      {"an order naming no pattern", [](Module* m) { m->orders.push_back(7); }, "order entry 3 names no pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module m = smallSong();
    c.change(&m);
    CueList list;
    std::string error;
    EXPECT_FALSE(music::cuesOf(m, &list, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Effects that leave the timing alone keep the song timed: a volume slide,
// panning, a note cut (ECx) and a note delay (EDx) among them.
TEST(Cues, EffectsThatKeepTheTimingAreFine) {
  Module m = smallSong();
  const std::uint8_t effects[][2] = {{0x0A, 0x0F}, {0x08, 0x80}, {0x0E, 0xC3}, {0x0E, 0xD2}};
  int row = 0;
  for (const auto& e : effects) {
    Cell& c = m.patterns[0].at(row++, 2, m.channels);
    c.effect = e[0];
    c.param = e[1];
  }
  CueList list;
  std::string error;
  EXPECT_TRUE(music::cuesOf(m, &list, &error)) << error;
}

TEST(Cues, TheTextNamesEveryCueAndTheSections) {
  Module m = smallSong();
  note(&m, 0, 4, 0, 1, 32);
  CueList list;
  ASSERT_TRUE(music::cuesOf(m, &list, nullptr));
  const std::string text = music::describeCues(list, {"first", "second"});
  EXPECT_NE(text.find("# loop 144 ticks (2.88 s); sections start at ticks 0 48 96"), std::string::npos) << text;
  EXPECT_NE(text.find("    24    4  first        kick     0.50"), std::string::npos) << text;
  EXPECT_NE(text.find("    96   16  2            section  1.00"), std::string::npos) << text;
}

}  // namespace
