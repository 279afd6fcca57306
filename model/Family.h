// The programming algorithm of a chip type, as pic.cfg numbers it, and the core it programs.
#pragma once

// 1, 2 and 4 to 7 have the 14-bit core and 6-bit commands, 3 is PIC18. Any other number of
// pic.cfg is kept as it is: the operations then do nothing with the chip. The operations
// find the algorithm of a number in one table (ops/algorithms/Registry.cpp).
enum class Family : int {
    bulkErase14 = 1,    // 1/7 bulk erase, internally timed programming
    endCommand14 = 2,   // command 9 erase, programming ended by command 14
    pic18 = 3,          // 4-bit commands, table reads and writes
    calibrated14 = 4,   // OSCCAL word and bandgap bits kept over the erase
    configErase14 = 5,  // bulk erases after Load Configuration, rows, calibration word kept
    chipErase14 = 6,    // chip erase 31, rows programmed by 24 ... 23, 8 erases and programs
    endedRows14 = 7,    // chip erase 31, rows and every other cycle ended by 23
    pic18Buffered = 8,  // PIC18 with the two-register erase and a 32-byte write buffer
};

inline Family familyFromCode(int code) { return static_cast<Family>(code); }
inline int familyCode(Family family) { return static_cast<int>(family); }

// The core a family programs, which fixes the addressing of its memories: 14-bit word
// addresses or PIC18 byte addresses. none: a number no algorithm has.
enum class Core { none, pic14, pic18 };

// The core of a family number, as the algorithm table says.
using CoreOfFamily = Core (*)(Family family);
