// PIC18 sequences shared by the operations: data EEPROM access through executed core
// instructions.
#pragma once
#include "engine/Commands.h"
#include "engine/SerialProgrammer.h"
#include "model/AddressMap.h"
#include "model/MemoryImage.h"

namespace pic18 {

inline void movlw(SerialProgrammer& engine, int k) { engine.core(kMovlw + (k & 0xFF)); }

// EECON1: data EEPROM, not flash or configuration.
inline void selectDataEeprom(SerialProgrammer& engine) {
    engine.core(kBcfEepgd);
    engine.core(kBcfCfgs);
}

// EEPROM address of an EEPROM image cell, or -1 when one MOVLW cannot carry it.
inline int eepromAddress(const MemoryCell& cell) {
    const int e = cell.address - map18::kEepromBase;
    return e >= 0 && e <= map18::kLastEepromByte ? e : -1;
}

// The byte at the table pointer, which moves on to the next one.
inline int readTableByte(SerialProgrammer& engine) { return engine.readData(kTableRead); }

// EEADR = e.
inline void pointEepromAt(SerialProgrammer& engine, int e) {
    movlw(engine, e);
    engine.core(kMovwfEeadr);
}

// The data EEPROM byte at e, read into TABLAT and shifted out.
inline int readEepromByte(SerialProgrammer& engine, int e) {
    pointEepromAt(engine, e);
    engine.core(kBsfRd);
    engine.core(kMovfEedataW);
    engine.core(kMovwfTablat);
    return engine.readData(kShiftOutTablat) & 0xFF;
}

}  // namespace pic18
