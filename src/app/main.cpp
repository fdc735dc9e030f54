// The entry point: the command line holds the program's options (options.h).
#include "app/shell.h"

int main(int argc, char** argv) { return quorvindalexMain(argc, argv); }
