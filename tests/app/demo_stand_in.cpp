// The demo's entry points for the shell tests: they draw nothing and only
// note in the scripted platform's call list that the shell called them. The
// clock's count is the scripted platform's, moved by its script's ticks.
#include "demo/demo.h"
#include "demo/demo_clock.h"
#include "demo_stand_in.h"
#include "scripted_platform.h"

DemoOptions standInDemoOptions;
bool standInContentWhole = true;
void (*standInClockWake)() = nullptr;

namespace {

ScriptedPlatform* scripted() { return dynamic_cast<ScriptedPlatform*>(&platform()); }

void note(const char* name) {
  if (ScriptedPlatform* test = scripted()) test->record(name);
}

}  // namespace

bool setupDemo(const DemoOptions& options) {
  note("setupDemo");
  standInDemoOptions = options;
  return standInContentWhole;
}

void renderFrame() { note("renderFrame"); }

std::uint64_t clockTicks() {
  ScriptedPlatform* test = scripted();
  return test ? test->ticks : 0;
}

void setClockWake(void (*wake)()) {
  note(wake ? "setClockWake" : "setClockWake none");
  standInClockWake = wake;
}
