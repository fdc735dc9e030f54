// The frame output for the shell tests: nothing is drawn; each call is noted
// in the scripted platform's call list, and starting succeeds when the
// scripted platform says the driver has framebuffer objects.
#include "app/frame_output.h"

#include <string>

#include "scripted_platform.h"

namespace {

bool running = false;

ScriptedPlatform* scripted() { return dynamic_cast<ScriptedPlatform*>(&platform()); }

void note(const std::string& name) {
  if (ScriptedPlatform* test = scripted()) test->record(name);
}

}  // namespace

bool startFrameOutput(int width, int height) {
  note("startFrameOutput " + std::to_string(width) + "x" + std::to_string(height));
  ScriptedPlatform* test = scripted();
  running = test && test->framebufferObjects;
  return running;
}

bool frameOutputRunning() { return running; }

void resetFrameOutputStandIn() { running = false; }

void beginFrame() { note("beginFrame"); }

void endFrame(int windowWidth, int windowHeight, int wholeScale) {
  note("endFrame " + std::to_string(windowWidth) + "x" + std::to_string(windowHeight) +
       (wholeScale > 0 ? " at " + std::to_string(wholeScale) : std::string()));
}
