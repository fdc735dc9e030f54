// The Windows entry point of the windowed program. Its command line comes from
// the C run-time, which splits it into arguments as it does for main
// (__argc, __argv); the other arguments are not used (the shell takes the
// module handle from the system itself).
#include <windows.h>

#include <cstdlib>

#include "app/shell.h"
#include "demo/demo_prepare.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  playPreparation = PlayPreparation{startDemoPreparation, finishDemoPreparation};
  return quorvindalexMain(__argc, __argv);
}
