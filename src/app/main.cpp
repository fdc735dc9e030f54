// The entry point: the command line holds the program's options (options.h).
#include "app/shell.h"
#include "demo/demo_prepare.h"

int main(int argc, char** argv) {
  playPreparation = PlayPreparation{startDemoPreparation, finishDemoPreparation};
  return quorvindalexMain(argc, argv);
}
