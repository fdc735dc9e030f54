// The entry point: the program takes no arguments and reads none.
#include "app/shell.h"

int main(int, char**) { return quorvindalexMain(); }
