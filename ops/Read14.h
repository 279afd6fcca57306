// Cell reads of the 14-bit families shared by the dumps, the displays and the chip read.
#pragma once
#include "engine/Commands.h"
#include "engine/SerialProgrammer.h"

namespace read14 {

// The program or configuration word at the chip's address counter.
inline int programWord(SerialProgrammer& engine) { return engine.readData(pic14::kReadProgramData); }

// Data memory from its first byte (Load Data for Data Memory with 0).
inline void enterEeprom(SerialProgrammer& engine) { engine.sendCommandWithData(pic14::kLoadDataMemory, 0); }

// The data EEPROM byte at the chip's address counter.
inline int eepromByte(SerialProgrammer& engine) { return engine.readData(pic14::kReadDataMemory) & 0xFF; }

// Moves the address counter from the power-up 0 to the cell at first. The chip addresses
// its memories by the low bits of the counter, so stepping the masked address reaches the
// same cell without billions of increments for a far start.
inline void stepAddressCounter(SerialProgrammer& engine, int first, int mask) {
    for (int n = first & mask; n > 0; --n) engine.incrementAddress();
}

}  // namespace read14
