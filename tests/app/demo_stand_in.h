// What the shell handed the demo's stand-in (demo_stand_in.cpp).
#pragma once

#include "demo/demo.h"

extern DemoOptions standInDemoOptions;  // from the last setupDemo
extern bool standInContentWhole;        // what setupDemo answers (true at start)
extern void (*standInClockWake)();      // from the last setClockWake
