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

    // What the write and verify walks ask of the generation.
    // Bytes one programming writes (2 to 64): pic.cfg's buffer=, else the generation's own.
    int bufferBytes(const ChipDefinition& chip) const;
    virtual int ownBufferBytes() const { return 8; }
    // The single-panel write mode set at 0x3C0006 before flash and configuration writes.
    virtual bool hasPanelWriteMode() const { return true; }
    // 0x55, 0xAA to EECON2 before each EEPROM write.
    virtual bool unlocksEeprom() const { return true; }
    // A row's table pointer loaded only in the bytes that differ from where the last row
    // left it, not in all three.
    virtual bool movesRowPointer() const { return false; }
    // The clock low after the hold of a programming, before the next clock (P10, µs).
    virtual int programLowUs() const { return 0; }
    // The data sent for configuration byte offset when the file gives fileByte (-1: not
    // given), the low byte at an even address, the high one at an odd address.
    virtual int configData(const ChipDefinition& chip, int offset, int fileByte) const;
    // A configuration byte the file leaves out keeps its erased value (ChipDefinition::erased),
    // which verify then expects; else verify compares only the bytes the file gives.
    virtual bool keepsErasedConfig() const { return false; }

protected:
    // The boot block from address 0, which code block 0 follows.
    virtual int bootBlockBytes() const { return 0x200; }
    // What CONFIG5H:CONFIG5L protect.
    Protection protectionOf(const ChipDefinition& chip, int config5) const;
    // One bulk erase by control code, finished by a NOP with the erase hold.
    static void bulkErase(Session& s, int code, int holdMs);
};
