// The chip types the simulated board can hold, with their memories, times and limits.
#pragma once
#include <cstdint>
#include <span>
#include <string>

constexpr int kPic18ConfigBytes = 14;
constexpr int kNoDeviceId = -1;

// The 14-bit parts of families 5 to 7: row latches, chip erase, calibration words and
// protection bits.
struct FlashFacts {
    int latchWords;           // words one programming cycle writes: 1, 4 or 8
    int config2Implemented;   // bits of the second configuration word at 0x2008; 0 = none
    uint32_t calibration;     // address of the factory calibration word; 0 = none
    int codeProtect;          // configuration bit that protects program memory while 0
    int dataProtect;          // configuration bit that protects the EEPROM while 0
    bool loadConfigLatched;   // the data of Load Configuration goes to the latch
    double configMs;          // command 8 on a configuration word; 0 = as a program word
    double timedMs;           // least time from command 24 to its End Programming; 0 = no 24
    double bulkMs;            // families 6, 7: commands 9 and 11 (run by 8)
};

struct ChipType {
    const char* name;
    int family;               // 1, 2, 4, 5, 6, 7: 14-bit core; 3: PIC18; 8: PIC18 with a 32-byte buffer
    uint32_t programSize;     // words (14-bit) or bytes (PIC18), a power of two
    uint32_t eepromSize;      // bytes, 0 = none, else a power of two
    int configImplemented;    // 14-bit configuration word: bits that hold a value
    int configFixedOnes;      // 14-bit: bits that always read 1
    int deviceId;             // 14-bit word at 0x2006, or PIC18 DEVID2:DEVID1; kNoDeviceId
    double programMs;         // program word (family 2: least time to End Programming;
                              // PIC18: P9, the hold of a block or byte)
    double eepromMs;          // data EEPROM byte
    double eraseMs;           // bulk erase (PIC18: P11)
    double minVerifyVolts;    // reads below this supply are corrupted
    bool fullEraseWipesData;  // family 1: the erase at 0x2007 also clears the data memory
    bool calibrated;          // OSCCAL word at the last program address and bandgap bits
    // PIC18: implemented bits of the configuration bytes 0x300000..0x30000D; else nullptr.
    const uint8_t* configBytes;
    // PIC18: erased configuration bytes; nullptr: the implemented bits read 1.
    const uint8_t* configErased = nullptr;
    int revisionBits = 0x1F;  // device-ID bits that tell the silicon revision
    // PIC18 code protection, when modelled: the boot block from 0, then code blocks of this size.
    uint32_t bootBlock = 0;
    uint32_t codeBlock = 0;
    double lowHoldMs = 0;  // PIC18 P10: clock low after a programming hold or an erase
    const FlashFacts* flash = nullptr;  // families 5 to 7

    bool pic18() const { return family == 3 || family == 8; }
    // Family 8: the erase by two control registers, 32-byte buffer, EEPROM without unlock.
    bool buffered18() const { return family == 8; }
};

// What the device-ID address reads on a chip without one, unless the board says otherwise.
constexpr int kNoDeviceIdReads = 0x3FFF;

// The type of that name (lower case, e.g. "16f84a"), nullptr when unknown.
const ChipType* findChipType(const std::string& name);
// Every type, by family.
std::span<const ChipType> chipTypes();
