// Program entry: start-up, command line, batch run or command loop. The program's objects
// live here for the whole run: settings and chip table, the board connection, the images,
// and the chip session once the chip type is chosen.
#pragma once
#include "platform/ExitStatus.h"

// Runs the whole program; returns the process exit status.
int runProgram(int argc, char** argv);
