// qvo decode IMAGE OUT: writes the decoded image record as it lies in memory.
#include <cstdio>

#include "qvo_commands.h"

int decode(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "qvo: no image decoder is built in yet\n");
  return 1;
}
