#include "model/MemoryImage.h"

namespace {

template <int N>
void clearCells(MemoryCell (&cells)[N]) {
    for (MemoryCell& cell : cells) cell = {0, 0, 0xFFFF};
}

}  // namespace

void MemoryImages::clear() {
    clearCells(program);
    clearCells(config);
    clearCells(eeprom);
    clearCells(id);
}
