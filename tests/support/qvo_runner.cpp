#include "qvo_runner.h"

#include <sys/wait.h>

#include <cstdio>

ToolRun runQvo(const std::string& qvoPath, const std::string& arguments,
               const std::string& workDir) {
  std::string command = "cd '" + workDir + "' && '" + qvoPath + "' " + arguments + " 2>&1";
  ToolRun run{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
