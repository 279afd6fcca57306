/*
 * Clears, fills and searches the memory images; clear and put share programExtent, so only program
 * cells that may be filled are reset.
 */
#include "model/MemoryImage.h"

namespace {

void clearCells(MemoryCell* cells, int count) {
    for (int i = 0; i < count; ++i) cells[i] = {0, 0, 0xFFFF};
}

}  // namespace

void MemoryImages::clear() {
    clearCells(program, programExtent);
    programExtent = 0;
    clearCells(config, kConfigCells);
    clearCells(eeprom, kEepromCells);
    clearCells(id, kIdCells);
}

const MemoryCell* findCell(const MemoryCell* cells, int capacity, int address) {
    // The first empty cell ends the search, so an image with gaps cannot be searched this way.
    for (int i = 0; i < capacity && cells[i].present; ++i)
        if (cells[i].address == address) return &cells[i];
    return nullptr;
}

void MemoryImages::put(MemoryCell* image, int index, const MemoryCell& cell) {
    image[index] = cell;
    if (image == program && index >= programExtent) programExtent = index + 1;
}
