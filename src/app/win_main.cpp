// The Windows entry point of the windowed program; its arguments are not
// used (the shell takes the module handle from the system itself).
#include <windows.h>

#include "app/shell.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return quorvindalexMain(); }
