#include "ops/Operations.h"

// Placeholder until the 14-bit verify lands.
void verifyChip() {}
void verifyVddRange() {}
