/*
 * Runs the tool through a shell command, taking stdout from a pipe and stderr from a file in a
 * temporary folder, so that the two streams stay apart.
 */
#include "qvo_runner.h"

#include <sys/wait.h>

#include <cstdio>

#include "temp_dir.h"

ToolRun runQvo(const std::string& qvoPath, const std::string& arguments,
               const std::string& workDir) {
  TempDir scratch;
  const std::string errors = scratch.file("stderr");
  std::string command =
      "cd '" + workDir + "' && '" + qvoPath + "' " + arguments + " 2>'" + errors + "'";
  ToolRun run{-1, "", "", ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.standardOutput.append(buffer, n);
  int status = pclose(pipe);
  // The status is the shell's own, so a failed cd also gives a non-zero code although the tool did
  // not run.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  Bytes errorBytes = readFileBytes(errors);
  run.standardError.assign(errorBytes.begin(), errorBytes.end());
  run.output = run.standardOutput + run.standardError;
  return run;
}
