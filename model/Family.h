// The protocol family of a chip type, as pic.cfg numbers it.
#pragma once

// 1, 2 and 4 have the 14-bit core and 6-bit commands, 3 and 8 are PIC18. Any other number
// of pic.cfg, and 8 for now, is kept as it is: the operations then do nothing with the chip.
enum class Family : int {
    bulkErase14 = 1,    // 1/7 bulk erase, internally timed programming
    endCommand14 = 2,   // command 9 erase, programming ended by command 14
    pic18 = 3,          // 4-bit commands, table reads and writes
    calibrated14 = 4,   // OSCCAL word and bandgap bits kept over the erase
    pic18Buffered = 8,  // PIC18 with the two-register erase and a 32-byte write buffer
};

inline Family familyFromCode(int code) { return static_cast<Family>(code); }
inline int familyCode(Family family) { return static_cast<int>(family); }
inline bool isPic14(Family family) {
    return family == Family::bulkErase14 || family == Family::endCommand14 || family == Family::calibrated14;
}
inline bool isKnownFamily(Family family) { return isPic14(family) || family == Family::pic18; }
// Configuration in bytes at 0x300000, program memory addressed by byte.
inline bool hasPic18Layout(Family family) { return family == Family::pic18 || family == Family::pic18Buffered; }
