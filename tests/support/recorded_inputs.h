// The inputs a fuzz target keeps in fuzz/crashers/NAME, each with the failure
// a table says it must give.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bytes.h"
#include "temp_dir.h"

// Calls check(name, bytes, row) for every file in `folder` (those whose name
// starts with a dot excepted), in name order, with the row of `table` named
// after it. A file without a row fails the test: whoever adds a file names
// the failure it must give. So does a row whose file is gone. Returns the
// number of files checked.
template <typename Row, typename Check>
int checkRecordedInputs(const std::filesystem::path& folder, const std::map<std::string, Row>& table,
                        Check check) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name[0] != '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    auto row = table.find(name);
    if (row == table.end()) {
      ADD_FAILURE() << folder / name << " has no row naming the failure it must give";
      continue;
    }
    SCOPED_TRACE(name);
    check(name, readFileBytes((folder / name).string()), row->second);
  }
  for (const auto& row : table)
    EXPECT_NE(std::find(names.begin(), names.end(), row.first), names.end())
        << "a row for " << row.first << ", which is not in " << folder;
  return int(names.size());
}
