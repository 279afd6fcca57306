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

extern MemoryCell programImage[kProgramCells];
extern MemoryCell configImage[kConfigCells];
extern MemoryCell eepromImage[kEepromCells];
extern MemoryCell idImage[kIdCells];

// Empties all four images: every cell {0, 0, 0xFFFF}.
void clearImages();
// Loads hexFileName for the selected chip's family; prints its own messages.
bool loadHexFile();
