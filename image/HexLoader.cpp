#include "image/MemoryImage.h"

MemoryCell programImage[kProgramCells];
MemoryCell configImage[kConfigCells];
MemoryCell eepromImage[kEepromCells];
MemoryCell idImage[kIdCells];

// Placeholder until the loader lands.
void clearImages() {}
bool loadHexFile() { return false; }
