// Memory images: the in-memory copy of the HEX file, by memory space.
#pragma once

struct MemoryCell {
    int present;
    int address;
    int value;
};

constexpr int kProgramCells = 65535;
constexpr int kConfigCells = 47;
constexpr int kEepromCells = 271;
constexpr int kIdCells = 47;

// 14-bit families fill the images in file order, compacted; PIC18 program bytes stand at
// their own address.
struct MemoryImages {
    MemoryCell program[kProgramCells];
    MemoryCell config[kConfigCells];
    MemoryCell eeprom[kEepromCells];
    MemoryCell id[kIdCells];
    // Program cells from this index on are empty, so clearing costs what was filled. Every
    // cell is written through put, which keeps it.
    int programExtent = kProgramCells;

    // Every cell {0, 0, 0xFFFF}.
    void clear();
    // Writes cell index of image, one of the four arrays above.
    void put(MemoryCell* image, int index, const MemoryCell& cell);
};

// The cell of address in a compacted image of capacity cells, nullptr when it has none.
const MemoryCell* findCell(const MemoryCell* cells, int capacity, int address);
