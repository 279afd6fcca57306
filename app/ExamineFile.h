// /X: what a HEX file holds for the chip type the command line names, without a port.
#pragma once
#include "model/ChipDefinition.h"

// The command line asks for /X.
bool examineRequested(int argc, char** argv);
// Loads the file for the chip type and prints its summary. kExitOk, kExitFileRefused when
// the loader refuses the file (a cell outside the chip included: the summary is printed
// first), kExitStartupFailed without a file or a chip type.
int runExamine(const ChipTable& table, int argc, char** argv);
