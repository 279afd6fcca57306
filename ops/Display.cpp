#include "ops/Operations.h"

// Placeholder until the displays land.
void showIdLocations() {}
void showConfiguration() {}
void printBits(int, int) {}
void printMaskedBits(int, int, int) {}
int listConfigArea() { return 0; }
