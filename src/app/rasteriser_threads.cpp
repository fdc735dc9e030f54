#include "app/rasteriser_threads.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr const char* kThreadsVariable = "LP_NUM_THREADS";

}  // namespace

void askFewRasteriserThreads(unsigned cpus) {
  if (cpus <= unsigned(kPlayerRasteriserThreads)) return;
  if (std::getenv(kThreadsVariable)) return;
  const std::string count = std::to_string(kPlayerRasteriserThreads);
#ifdef _WIN32
  // The process's environment, which a driver's runtime reads when it
  // starts, and this runtime's copy, which one sharing it reads.
  if (GetEnvironmentVariableA(kThreadsVariable, nullptr, 0) != 0) return;
  SetEnvironmentVariableA(kThreadsVariable, count.c_str());
  _putenv((std::string(kThreadsVariable) + "=" + count).c_str());
#else
  setenv(kThreadsVariable, count.c_str(), 0);
#endif
}
