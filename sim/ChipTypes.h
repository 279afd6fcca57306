// The chip types the simulated board can hold, with their memories, times and limits.
#pragma once
#include <cstdint>
#include <string>

constexpr int kPic18ConfigBytes = 14;

struct ChipType {
    const char* name;
    int family;               // 1, 2, 4: 14-bit core; 3: PIC18
    uint32_t programSize;     // words (14-bit) or bytes (PIC18)
    uint32_t eepromSize;      // bytes, 0 = none
    int configImplemented;    // 14-bit configuration word: bits that hold a value
    int configFixedOnes;      // 14-bit: bits that always read 1
    int deviceId;             // 14-bit word at 0x2006, or PIC18 DEVID2:DEVID1
    double programMs;         // program word (PIC18: P9, the hold of a block or byte)
    double eepromMs;          // data EEPROM byte
    double eraseMs;           // bulk erase (PIC18: P11)
    double minVerifyVolts;    // reads below this supply are corrupted
    bool fullEraseWipesData;  // family 1: the erase at 0x2007 also clears the data memory
    bool calibrated;          // OSCCAL word at the last program address and bandgap bits
};

// Implemented bits of the PIC18 configuration bytes 0x300000..0x30000D.
extern const uint8_t kPic18ConfigImplemented[kPic18ConfigBytes];

// The type of that name (lower case, e.g. "16f84a"), nullptr when unknown.
const ChipType* findChipType(const std::string& name);
