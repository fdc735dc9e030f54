// The demo's entry points for the shell tests: they draw nothing and only
// note in the scripted platform's call list that the shell called them.
#include "demo/demo.h"
#include "scripted_platform.h"

namespace {

void note(const char* name) {
  if (auto* scripted = dynamic_cast<ScriptedPlatform*>(&platform())) scripted->record(name);
}

}  // namespace

void setupDemo(const DemoOptions&) { note("setupDemo"); }

void renderFrame() { note("renderFrame"); }
