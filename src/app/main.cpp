// The entry point: the program takes no arguments and reads none.
#include "app/shell.h"

#if defined(_WIN32)
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return quorvindalexMain(); }
#else
int main(int, char**) { return quorvindalexMain(); }
#endif
