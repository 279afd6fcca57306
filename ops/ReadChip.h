// Reading a whole chip into memory images, as the loader would fill them from a file.
#pragma once
#include "ops/Session.h"

// Reads every region of the chip into chip (cleared first), with a progress line per cell
// and "Reading complete." at the end. Program and EEPROM cells that read erased stay empty;
// the ID words and the configuration word (PIC18: ID and configuration bytes) and the cycle
// counter are always taken. 14-bit images are compacted in address order, the PIC18
// program image by address. False, with nothing read, for a family the operations do not
// know.
bool readChip(Session& s, MemoryImages& chip);

// Present cells of a compacted image.
int presentCells(const MemoryCell* cells, int capacity);
