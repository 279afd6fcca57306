#include "ops/Operations.h"

int lastProgramDumpAddress = 0;
int lastDataDumpAddress = 0;

// Placeholder until the dumps land.
void dumpProgramMemory(int, int) {}
void dumpDataMemory(int, int) {}
