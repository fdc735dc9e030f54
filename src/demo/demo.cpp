// Placeholder until the demo's content pipeline is in: draws nothing.
#include "demo/demo.h"

void setupDemo() {}
void renderFrame() {}
