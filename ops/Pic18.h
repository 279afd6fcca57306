// PIC18 pieces shared by the operations: commands, core instructions, erase codes and the
// EEPROM byte address.
#pragma once
#include "engine/SerialProgrammer.h"
#include "image/MemoryImage.h"

namespace pic18 {

// 4-bit serial commands.
enum Command {
    kCoreInstruction = 0,
    kShiftOutTablat = 2,
    kTableRead = 9,
    kTableWrite = 12,
    kTableWriteIncrement = 13,
    kTableWriteProgram = 15,
};

// Core instruction words sent with command 0.
enum Instruction {
    kNop = 0x0000,
    kMovlw = 0x0E00,  // + k
    kMovwfTablat = 0x6EF5,
    kMovwfEeadr = 0x6EA9,
    kMovwfEedata = 0x6EA8,
    kMovwfEecon2 = 0x6EA7,
    kMovfEedataW = 0x50A8,
    kIncfTblptrl = 0x2AF6,
    kBsfRd = 0x80A6,
    kBsfWr = 0x82A6,
    kBsfWren = 0x84A6,
    kBcfWren = 0x94A6,
    kBsfCfgs = 0x8CA6,
    kBcfCfgs = 0x9CA6,
    kBsfEepgd = 0x8EA6,
    kBcfEepgd = 0x9EA6,
};

// Table addresses of the bulk-erase and panel-write control registers, and the erase codes.
constexpr int kEraseControl = 0x3C0004;
constexpr int kPanelWriteMode = 0x3C0006;
enum EraseCode {
    kEraseChip = 0x80,
    kEraseEeprom = 0x81,
    kEraseBootBlock = 0x83,
    kErasePanel = 0x88,  // + panel number from 0
};
constexpr int kPanelBytes = 8192;

constexpr int kIdBase = 0x200000;
constexpr int kConfigBase = 0x300000;
constexpr int kEepromBase = 0xF00000;
// One MOVLW carries the EEPROM address into EEADR.
constexpr int kLastEepromByte = 0xFF;

inline void core(int instruction) {
    serialProgrammer.sendCommandWithData(kCoreInstruction, instruction);
}
inline void movlw(int k) { core(kMovlw + (k & 0xFF)); }

// EECON1: data EEPROM, not flash or configuration.
inline void selectDataEeprom() {
    core(kBcfEepgd);
    core(kBcfCfgs);
}

// EEPROM address of an EEPROM image cell, or -1 when one MOVLW cannot carry it.
inline int eepromAddress(const MemoryCell& cell) {
    const int e = cell.address - kEepromBase;
    return e >= 0 && e <= kLastEepromByte ? e : -1;
}

// EEADR = e.
inline void pointEepromAt(int e) {
    movlw(e);
    core(kMovwfEeadr);
}

}  // namespace pic18
