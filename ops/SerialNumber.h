// Where a serial number goes in a chip's memory images: from the first cell at (addressed as
// the HEX file addresses it), bytes cells of eight bits, in program memory as RETLW words.
#pragma once
#include <string>

#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"

class Algorithm;

struct SerialPlace {
    long long at = -1;
    int bytes = 0;
    bool bigEndian = true;  // the first cell holds the most significant byte
    bool retlw = false;     // each program word a RETLW of one byte
};

// Empty when the cells lie in the chip's EEPROM, ID locations or (with retlw) program memory;
// else why not, naming the key.
std::string serialPlaceRefusal(const ChipDefinition& chip, const Algorithm& algorithm, const SerialPlace& place);
// Puts number into images (the place accepted). True when it replaced cells the file had.
bool placeSerial(const ChipDefinition& chip, const SerialPlace& place, unsigned long long number,
                 MemoryImages& images);
