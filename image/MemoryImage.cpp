/*
 * Defines four global cell arrays and their common reset; until the first reset a cell's value is
 * 0, not 0xFFFF.
 */
#include "image/MemoryImage.h"

MemoryCell programImage[kProgramCells];
MemoryCell configImage[kConfigCells];
MemoryCell eepromImage[kEepromCells];
MemoryCell idImage[kIdCells];

namespace {

void clear(MemoryCell* cells, int count) {
    for (int i = 0; i < count; ++i) cells[i] = {0, 0, 0xFFFF};
}

}  // namespace

void clearImages() {
    clear(programImage, kProgramCells);
    clear(configImage, kConfigCells);
    clear(eepromImage, kEepromCells);
    clear(idImage, kIdCells);
}
