#include "ops/algorithms/Pic14Algorithm.h"

#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Checksum.h"
#include "ops/Walks.h"

namespace {

// The part's bits of the ID; the low five are the revision.
constexpr int kPartBits = 0x3FE0;

constexpr CoreTraits kTraits = {map14::kErasedWord, "Not blank 0x0%04X: 0x0%04X\r\n", "words", false};

}  // namespace

const CoreTraits& Pic14Algorithm::traits() const { return kTraits; }

void Pic14Algorithm::write(Session& s) const { write14(s); }
void Pic14Algorithm::verifyPass(Session& s) const { verify14(s); }
bool Pic14Algorithm::readChip(Session& s, MemoryImages& chip) const { return readChip14(s, chip); }
int Pic14Algorithm::dumpProgram(Session& s, DumpRange range) const { return dumpProgram14(s, range); }
int Pic14Algorithm::dumpData(Session& s, DumpRange range) const { return dumpData14(s, range); }

void Pic14Algorithm::showConfiguration(Session& s) const {
    listConfigArea(s);
    printf("\n");
}

int Pic14Algorithm::readDeviceId(Session& s) const { return readDeviceId14(s); }
int Pic14Algorithm::deviceIdPartBits() const { return kPartBits; }
int Pic14Algorithm::deviceIdAllOnes() const { return map14::kWordMask; }

int Pic14Algorithm::blankCheckedBits(const ChipDefinition& chip, int address) const {
    // The cycle counter is the programmer's own record, which the erases keep.
    if (chip.count != 0 && address == chip.count) return 0;
    if (address != chip.config) return map14::kWordMask;
    return blankCheckedConfigBits(chip);
}

bool Pic14Algorithm::isCalibrationCell(const ChipDefinition& chip, int address) const {
    return chip.calib != 0 && address == chip.calib;
}

int Pic14Algorithm::checksum(const ChipDefinition& chip, const MemoryImages& images,
                             const ProgramRanges& protectedRanges) const {
    return checksum14(chip, images, *this, protectedRanges);
}

int Pic14Algorithm::blankCheckedConfigBits(const ChipDefinition& chip) const { return chip.mask[0] & map14::kWordMask; }

void bulkEraseSetup(SerialProgrammer& engine) {
    engine.sendCommand(pic14::kBulkEraseSetup1);
    engine.sendCommand(pic14::kBulkEraseSetup2);
}
