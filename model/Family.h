// The protocol family of a chip type, as pic.cfg numbers it.
#pragma once

// 1, 2 and 4 have the 14-bit core and 6-bit commands, 3 is PIC18. Any other number of
// pic.cfg is kept as it is: the operations then do nothing with the chip.
enum class Family : int {
    bulkErase14 = 1,    // 1/7 bulk erase, internally timed programming
    endCommand14 = 2,   // command 9 erase, programming ended by command 14
    pic18 = 3,          // 4-bit commands, table reads and writes
    calibrated14 = 4,   // OSCCAL word and bandgap bits kept over the erase
};

inline Family familyFromCode(int code) { return static_cast<Family>(code); }
inline int familyCode(Family family) { return static_cast<int>(family); }
inline bool isPic14(Family family) {
    return family == Family::bulkErase14 || family == Family::endCommand14 || family == Family::calibrated14;
}
inline bool isKnownFamily(Family family) { return isPic14(family) || family == Family::pic18; }
