#include "ops/Operations.h"

// Placeholder until erase and the cycle counter land.
void eraseProgramMemory() {}
void eraseDataMemory() {}
void eraseAllMemory() {}
void readCycleCounter(int) {}
void writeCycleCounter(int) {}
