// The built archive's entries for the set-up tests that play with copies of
// it (spoilt, changed, moved), and the clock those set-ups run on.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "platform/periodic_timer.h"

// A clock that starts its timer and never ticks: the set-up's result is
// looked at before anything plays.
class StillClock final : public ClockSource {
 public:
  unsigned startPeriodic(unsigned, unsigned, TickFunction, std::uintptr_t) override { return 1; }
};

using Entries = std::vector<std::pair<std::string, Bytes>>;

// Every entry of the built archive, in its order; empty when it is missing.
Entries builtEntries();

// An archive of `entries` at `path` (a failure is the calling test's).
void writeArchive(const Entries& entries, const std::string& path);
