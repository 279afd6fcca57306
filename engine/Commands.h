// The serial commands of both command widths and the PIC18 core-instruction words.
#pragma once

// 14-bit families: 6-bit commands.
namespace pic14 {
enum Command {
    kLoadConfiguration = 0,
    kBulkEraseSetup1 = 1,
    kLoadProgramData = 2,
    kLoadDataMemory = 3,
    kReadProgramData = 4,
    kReadDataMemory = 5,
    kIncrementAddress = 6,
    kBulkEraseSetup2 = 7,
    kBeginProgramming = 8,
    kBulkEraseProgram = 9,
    kBulkEraseData = 11,
    kEndProgramming = 14,
    // The newer parts (families 6, 7): programming ended by End Programming 23, chip erase.
    kEndProgrammingOnly = 23,
    kBeginProgrammingOnly = 24,
    kChipErase = 31,
};
}  // namespace pic14

// PIC18: 4-bit commands.
namespace pic18 {
enum Command {
    kCoreInstruction = 0,
    kShiftOutTablat = 2,
    kTableRead = 9,
    kTableWrite = 12,
    kTableWriteIncrement = 13,
    kTableWriteProgram = 15,
};

// Core instruction words sent with kCoreInstruction.
enum Instruction {
    kNop = 0x0000,
    kMovlw = 0x0E00,  // + k
    kMovwfTablat = 0x6EF5,
    kMovwfTblptrl = 0x6EF6,
    kMovwfTblptrh = 0x6EF7,
    kMovwfTblptru = 0x6EF8,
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
}  // namespace pic18
