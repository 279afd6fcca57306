// Chip types of pic.cfg: one record a type, the table of all of them.
#pragma once
#include "model/Family.h"
#include "model/Limits.h"

// A value of the configuration word's code-protection field and the program range it
// protects (cut at the part's last address: beyond it, nothing).
struct ProtectionSetting {
    int bits;
    int first;
    int last;
};

// Where a 14-bit type's configuration word keeps its protection (a bit at 0 protects): the
// code-protection field (all ones: off; a listed setting: its range; any other value: all
// program memory) and the data-protection bits. -1: not given, the algorithm's default.
struct ProtectionBits {
    int codeMask;
    int settingCount;
    ProtectionSetting settings[kProtectionSettings];
    int dataMask;
};

struct ChipDefinition {
    char name[kNameLength];
    int pinout;
    Family family;
    Core core;               // of the family's algorithm
    int delay[kDelayCount];  // program word, EEPROM byte, erase, configuration word (ms; the
                             // last 0: as a program word)
    int program;             // last program address
    int eeprom;              // last EEPROM address (0 = none)
    int config;
    int count;               // cycle-counter word (0 = none)
    int mask[kMaskCount];
    int check;               // first VddTable index of the sweep
    int devid;               // device ID of the type (0 = not checked)
    int devidMask;           // bits of it compared (0 = the part's bits, not the revision)
    int erased[kMaskCount];  // configuration as erased (0xFF each unless given)
    int buffer;              // write buffer: bytes (PIC18) or words (0 = the family's own)
    int config2;             // 14-bit: second configuration word (0 = none)
    int mask2;               // its settable bits
    int calib;               // 14-bit: calibration word in configuration space (0 = none)
    int latch;               // words one programming cycle writes (1 when not given)
    ProtectionBits protection;  // cp= and cpd= of pic.cfg
};

// Slot 0 is never offered: it holds the defaults, and the key lines outside any section.
struct ChipTable {
    ChipDefinition slot[kChipSlots] = {};
    int count = 0;  // types in slots 1..count
};
