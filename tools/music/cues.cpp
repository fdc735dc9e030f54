/*
 * Walks a module's order list row by row and turns drum and bell notes into timed cues, then
 * prints such a list as text. Cells that would change the timing are refused, which is why a tick
 * can be computed simply as the running row number times the speed. An instrument's kind comes
 * from its name. Cues are gathered in row and channel order and sorted once at the end.
 */
#include "cues.h"

#include <algorithm>
#include <cstdio>

namespace music {

namespace {

// The demo's clock ticks every 20 ms; at tempo 125 a tracker tick lasts
// 2.5 / 125 s, exactly one of them.
constexpr int kClockTempo = 125;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Matches by prefix, so an instrument named "kick 2" still counts as a kick. Cell instruments are
// 1-based: 0, meaning none, is refused here, and *kind stays unset whenever the result is false.
bool kindOfInstrument(const Module& module, int instrument, CueKind* kind) {
  if (instrument < 1 || instrument > int(module.instruments.size())) return false;
  const std::string& name = module.instruments[std::size_t(instrument - 1)].name;
  if (startsWith(name, "kick")) {
    *kind = CueKind::Kick;
  } else if (startsWith(name, "snare") || startsWith(name, "clap")) {
    *kind = CueKind::Snare;
  } else if (startsWith(name, "crash")) {
    *kind = CueKind::Crash;
  } else if (startsWith(name, "bell")) {
    *kind = CueKind::Bell;
  } else {
    return false;
  }
  return true;
}

// Effects that change the song's timing: speed/tempo, position jump, pattern
// break, and the pattern delay and loop of the extended set.
bool changesTiming(const Cell& cell) {
  if (cell.effect == 0x0F || cell.effect == 0x0B || cell.effect == 0x0D) return true;
  // The extended set keeps its sub-command in the parameter's high half: 0xE3 is sub-command 0xE
  // with value 3.
  return cell.effect == 0x0E && ((cell.param >> 4) == 0xE || (cell.param >> 4) == 0x6);
}

}  // namespace

bool cuesOf(const Module& module, CueList* list, std::string* error) {
  if (module.tempo != kClockTempo || module.speed < 1) {
    if (error)
      *error = "cues: the song's tempo is " + std::to_string(module.tempo) + "; its ticks are the clock's 20 ms only at " +
               std::to_string(kClockTempo);
    return false;
  }
  // Filled locally and moved out only on success, so a refused song leaves *list as it was.
  CueList out;
  int row = 0;
  for (std::size_t entry = 0; entry < module.orders.size(); ++entry) {
    const int p = module.orders[entry];
    if (p < 0 || p >= int(module.patterns.size())) {
      if (error) *error = "cues: order entry " + std::to_string(entry) + " names no pattern";
      return false;
    }
    const Pattern& pattern = module.patterns[std::size_t(p)];
    const int section = int(entry);
    // At speed 6, an entry that begins after 64 rows starts at tick 384, or 7.68 s.
    out.sectionTicks.push_back(row * module.speed);
    out.cues.push_back({CueKind::SectionStart, row * module.speed, row, section, 1.0f});
    for (int r = 0; r < pattern.rows; ++r, ++row) {
      for (int ch = 0; ch < module.channels; ++ch) {
        const Cell& cell = pattern.at(r, ch, module.channels);
        // Tested before the note filter below, because an effect in a cell without a note shifts
        // all later rows just the same.
        if (changesTiming(cell)) {
          if (error)
            *error = "cues: pattern " + std::to_string(p) + " row " + std::to_string(r) + " channel " +
                     std::to_string(ch) + " changes the song's timing";
          return false;
        }
        CueKind kind;
        if (cell.note == kNoNote || cell.note == kKeyOff || !kindOfInstrument(module, cell.instrument, &kind))
          continue;
        // An empty volume column counts as full volume; a column value of 32 gives strength 0.5.
        const int volume = cell.volume == kNoVolume ? 64 : cell.volume;
        const float strength = float(volume) / 64.0f;
        const int tick = row * module.speed;
        // A snare at 32 and a clap at 48 on one row become a single cue of strength 0.75.
        auto same = std::find_if(out.cues.begin(), out.cues.end(),
                                 [&](const Cue& c) { return c.tick == tick && c.kind == kind; });
        if (same != out.cues.end()) {
          same->strength = std::max(same->strength, strength);
        } else {
          out.cues.push_back({kind, tick, row, section, strength});
        }
      }
    }
  }
  // A pattern listed twice in the orders has been counted twice, so this is the played length.
  out.loopTicks = row * module.speed;
  // Notes of one row were added by channel; this puts them in CueKind order, with the section
  // start first.
  std::stable_sort(out.cues.begin(), out.cues.end(), [](const Cue& a, const Cue& b) {
    return a.tick != b.tick ? a.tick < b.tick : int(a.kind) < int(b.kind);
  });
  *list = std::move(out);
  return true;
}

const char* cueKindName(CueKind kind) {
  switch (kind) {
    case CueKind::SectionStart: return "section";
    case CueKind::Kick: return "kick";
    case CueKind::Snare: return "snare";
    case CueKind::Crash: return "crash";
    case CueKind::Bell: return "bell";
  }
  return "";
}

std::string describeCues(const CueList& list, const std::vector<std::string>& sectionNames) {
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "# loop %d ticks (%.2f s); sections start at ticks", list.loopTicks,
                list.loopTicks * 0.02);
  text += line;
  for (int tick : list.sectionTicks) text += " " + std::to_string(tick);
  text += "\n# tick  row  section      kind     strength\n";
  for (const Cue& cue : list.cues) {
    // A section beyond the given names is shown by its number.
    const std::string name = cue.section < int(sectionNames.size()) ? sectionNames[std::size_t(cue.section)]
                                                                     : std::to_string(cue.section);
    std::snprintf(line, sizeof line, "%6d %4d  %-12s %-8s %.2f\n", cue.tick, cue.row, name.c_str(),
                  cueKindName(cue.kind), double(cue.strength));
    text += line;
  }
  return text;
}

}  // namespace music
