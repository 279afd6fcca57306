// What the 14-bit-core algorithms share: 6-bit commands, word addresses, the walks of the
// 14-bit core. A family derives from it and overrides its erases and what they keep.
#pragma once
#include "ops/algorithms/Algorithm.h"

class Pic14Algorithm : public Algorithm {
public:
    Core core() const override { return Core::pic14; }
    Framing framing() const override { return {}; }
    const CoreTraits& traits() const override;

    void write(Session& s) const override;
    void verifyPass(Session& s) const override;
    bool readChip(Session& s, MemoryImages& chip) const override;
    int dumpProgram(Session& s, DumpRange range) const override;
    int dumpData(Session& s, DumpRange range) const override;
    void showConfiguration(Session& s) const override;

    int readDeviceId(Session& s) const override;
    int deviceIdPartBits() const override;
    int deviceIdAllOnes() const override;

    int blankCheckedBits(const ChipDefinition& chip, int address) const override;

    Protection readProtection(Session& s) const override;
    Protection fileProtection(const Session& s) const override;
    int unprotectedConfig(const Session& s, int address, int value) const override;
    bool programProtection(Session& s) const override;

protected:
    // The protection bits of the family where pic.cfg gives none (codeMask, dataMask 0: none).
    virtual ProtectionBits protectionDefaults() const { return {0, 0, {}, 0}; }
    // pic.cfg's protection bits, the family's where it gives none.
    ProtectionBits protectionBits(const ChipDefinition& chip) const;
    // What the configuration word protects.
    Protection protectionOf(const ChipDefinition& chip, int word) const;

    // B: the configuration word's bits that must read erased.
    virtual int blankCheckedConfigBits(const ChipDefinition& chip) const;
};

// The two commands that open and close every 14-bit bulk erase.
void bulkEraseSetup(SerialProgrammer& engine);
