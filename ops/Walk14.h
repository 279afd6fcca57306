// Walking the three regions of a 14-bit chip cell by cell, as write and verify do.
#pragma once
#include "ops/Session.h"

enum class Region14 { program, eeprom, config };

// What a walk does at one cell, with the chip's address counter standing on it.
// Returns true to stop the walk (too many errors).
using CellVisit = bool (*)(Session& s, const MemoryCell& cell);

// Enters the region and visits its image cells in image order, stepping the chip's address
// counter forward to each. A cell below the current address is reached by entering the
// region again and stepping from its base. False when a visit or an interrupt stopped the
// walk (the interrupt is looked at before each cell).
bool walkRegion(Session& s, Region14 region, CellVisit visit);

// Program memory in rows of rowWords words: load visits each image cell of a row (the
// counter on it), program runs once after the last cell of a row that loaded any. A row
// ends at its last address, before a cell of another row, and at the end of the image.
enum class RowLoad { skipped, loaded, stop };
using RowCellVisit = RowLoad (*)(Session& s, const MemoryCell& cell);
bool walkProgramRows(Session& s, int rowWords, RowCellVisit load, void (*program)(Session& s));

// Load Configuration with data 0: the address counter goes to 0x2000.
void loadConfigurationAddress(Session& s);
// Family 4: the bandgap bits (12, 13) of the configuration word, read in a power cycle of
// their own.
int readBandgapBits(Session& s);

// The bits of a configuration-area word that write and verify compare: the configuration
// word's mask, the second word's, every bit of the others (a file word above 14 bits
// then differs).
int configBitsCompared(const ChipDefinition& chip, int address);

// Prints the region's mismatch line and counts it; true when the run must stop.
bool reportMismatch(Session& s, Region14 region, int address, int expected, int actual);

// The chip's own calibration (family 4: the last program word; newer parts: a word of the
// configuration area): true for that cell, which write and verify then leave alone. The first such cell of a run prints one line with verb.
bool isKeptCalibration(Session& s, const MemoryCell& cell, const char* verb);
// A new write or verify command: the calibration line may be printed again.
void startCalibrationNotice(Session& s);
