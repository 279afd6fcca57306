#include "ops/Operations.h"

int cycleCounter = 0;

// Placeholder until the 14-bit write lands.
void writeChip() {}
