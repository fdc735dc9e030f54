// Runs the qvo tool as a program, in a given folder, for tests.
#pragma once

#include <string>

struct ToolRun {
  int exitCode;                // -1 when it did not exit normally
  std::string output;          // stdout, then stderr
  std::string standardOutput;  // stdout alone
  std::string standardError;   // stderr alone
};

// `qvoPath` is the tool's path; `arguments` are passed through a shell.
ToolRun runQvo(const std::string& qvoPath, const std::string& arguments,
               const std::string& workDir = ".");
