// Settings of fenwax.cfg and the chip table of pic.cfg.
#pragma once

constexpr int kLineLength = 79;     // longest line piece read from a file or the console
constexpr int kVddCount = 9;        // VddTable indices 0..8
constexpr int kWorkingVdd = 7;      // 5.0 V
constexpr int kChipSlots = 32;      // slot 0 never used
constexpr int kNameLength = 20;     // 19 characters and terminator
constexpr int kDelayCount = 3;
constexpr int kMaskCount = 20;
constexpr int kPathLength = 260;

struct ProgrammerSettings {
    int port;
    int vddvar[kVddCount];
    bool vddvarDefined;
    int maxerr;
    int dumpsize;  // stored as the dump length minus one
    // Port access method: "ppdev", "ppdev:DEVICE", "direct", "library:PATH"; empty = platform default.
    char access[kPathLength];
    // VCD trace of the programming lines; empty = no trace.
    char trace[kPathLength];
};

extern ProgrammerSettings settings;
extern const double VddTable[kVddCount];

struct ChipDefinition {
    char name[kNameLength];
    int pinout;
    int family;
    int delay[kDelayCount];
    int program;
    int eeprom;
    int config;
    int count;
    int mask[kMaskCount];
    int check;
};

extern ChipDefinition ChipTable[kChipSlots];
extern int chipCount;
extern int selectedChip;
extern int programLastAddress;
extern int eepromLastAddress;

// The selected slot (slot 0, all defaults, before any selection).
inline ChipDefinition& chip() { return ChipTable[selectedChip]; }

// Reads fenwax.cfg and pic.cfg beside the executable; prints its own messages on failure.
bool loadConfiguration();
// The same from another directory (its path ends with the separator).
bool loadConfigurationFrom(const char* directory);
void selectChip(int index);
// Removes every blank and lower-cases A..Z in place.
void normalizeLine(char* line);
// Restores the program-start state of settings and table (tests).
void resetConfiguration();
