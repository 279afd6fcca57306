// PIC18 of the first flash generation (18F242..458, 18F1220/1320): 4-bit commands, table
// reads and writes, EEPROM through core instructions, the erases by control code at
// 0x3C0004. A later PIC18 algorithm derives from it and overrides what differs.
#pragma once
#include "ops/algorithms/Algorithm.h"

class Pic18Algorithm : public Algorithm {
public:
    Core core() const override { return Core::pic18; }
    Framing framing() const override;
    const CoreTraits& traits() const override;

    void write(Session& s) const override;
    void verifyPass(Session& s) const override;
    bool readChip(Session& s, MemoryImages& chip) const override;
    int dumpProgram(Session& s, DumpRange range) const override;
    int dumpData(Session& s, DumpRange range) const override;
    // Bytes, not words: twice the cells and one more.
    int dumpSpan(int dumpsize) const override;
    bool hasIdDisplay() const override { return true; }
    void showIdLocations(Session& s) const override;
    void showConfiguration(Session& s) const override;

    int readDeviceId(Session& s) const override;
    int deviceIdPartBits() const override;
    int deviceIdAllOnes() const override;

    void eraseProgram(Session& s) const override;
    void eraseData(Session& s) const override;
    void eraseAll(Session& s) const override;

    int blankCheckedBits(const ChipDefinition& chip, int address) const override;
    int checksum(const ChipDefinition& chip, const MemoryImages& images,
                 const ProgramRanges& protectedRanges) const override;
    std::optional<ProgramRanges> protectedRanges(const ChipDefinition& chip, const MemoryImages& images) const override;

    // CONFIG5L: one code-protection bit a block (block 0 after the boot block, then 8 KB
    // blocks); CONFIG5H: bit 6 the boot block, bit 7 the EEPROM.
    Protection readProtection(Session& s) const override;
    Protection fileProtection(const Session& s) const override;
    int unprotectedConfig(const Session& s, int address, int value) const override;
    bool programProtection(Session& s) const override;
    void printProtectionCells(int configuration) const override;

protected:
    // What CONFIG5H:CONFIG5L protect.
    static Protection protectionOf(const ChipDefinition& chip, int config5);
    // One bulk erase by control code, finished by a NOP with the erase hold.
    static void bulkErase(Session& s, int code, int holdMs);
};
