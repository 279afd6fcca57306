/*
 * Defines the global settings and chip table with their start values, and the selected index that
 * chip() reads.
 */
#include "app/Settings.h"

// The 31 is dumpsize: a dump length of 32.
ProgrammerSettings settings = {0, {}, false, 4, 31, {}, {}};
const double VddTable[kVddCount] = {0.0, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5};
ChipDefinition ChipTable[kChipSlots];
int chipCount = 0;
int selectedChip = 0;
int programLastAddress = 0;
int eepromLastAddress = 0;

// Placeholder until the configuration reader lands.
bool loadConfiguration() { return false; }
void selectChip(int index) { selectedChip = index; }
void normalizeLine(char*) {}
void resetConfiguration() {}
