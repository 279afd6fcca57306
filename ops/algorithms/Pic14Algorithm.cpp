/*
 * Supplies the 14-bit core's defaults: reads, writes and dumps go straight to the shared walks,
 * while code and data protection is decoded here. The family's protection masks are merged with
 * those of the chip definition and applied to a configuration word, taken from the chip or from
 * the loaded file. Protection bits are active low throughout: a cleared bit protects, so lifting
 * protection means setting bits.
 */
#include "ops/algorithms/Pic14Algorithm.h"

#include <algorithm>
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Read14.h"
#include "ops/Walk14.h"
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
    // Here chip.config is the only address with a narrower mask; program, ID and data cells are
    // compared on the full word.
    if (address != chip.config) return map14::kWordMask;
    return blankCheckedConfigBits(chip);
}

ProtectionBits Pic14Algorithm::protectionBits(const ChipDefinition& chip) const {
    ProtectionBits bits = protectionDefaults();
    const ProtectionBits& given = chip.protection;
    // A negative mask means not given, so an explicit 0 still replaces the family's mask and
    // switches code protection off. The settings are taken along with the mask because their bit
    // patterns are compared under it.
    if (given.codeMask >= 0) {
        bits.codeMask = given.codeMask;
        bits.settingCount = given.settingCount;
        for (int i = 0; i < given.settingCount; ++i) bits.settings[i] = given.settings[i];
    }
    if (given.dataMask >= 0) bits.dataMask = given.dataMask;
    return bits;
}

Protection Pic14Algorithm::protectionOf(const ChipDefinition& chip, int word) const {
    const ProtectionBits bits = protectionBits(chip);
    Protection p;
    p.configuration = word;
    const int field = word & bits.codeMask;
    // With the mask 0x0010 the word 0x3FEF gives field 0, which differs from the mask, so code is
    // protected. A mask of 0 makes both sides 0 and never protects.
    if (field != bits.codeMask) {
        int first = 0;
        int last = chip.program;
        for (int i = 0; i < bits.settingCount; ++i) {
            // A field that matches no setting keeps the range 0 to chip.program, so an unlisted
            // pattern counts as full protection. The loop runs on after a match, so the last
            // matching setting wins.
            if (bits.settings[i].bits != field) continue;
            first = bits.settings[i].first;
            last = std::min(bits.settings[i].last, chip.program);
        }
        p.add(first, last);
    }
    // One cleared bit of the data mask is enough; a mask of 0 or a chip without EEPROM never
    // reports data protection.
    p.data = bits.dataMask != 0 && (word & bits.dataMask) != bits.dataMask && chip.eeprom > 0;
    return p;
}

Protection Pic14Algorithm::readProtection(Session& s) const {
    s.engine().setSpace(MemorySpace::config);
    s.board().powerUp();
    loadConfigurationAddress(s);
    const int word = s.engine().advanceAndRead(map14::kConfigWordStep);
    s.board().powerDown();
    Protection p = protectionOf(s.chip, word);
    // A type without data-protection bits may still hide its EEPROM under code protection:
    // an EEPROM that reads all zeros then counts as protected.
    if (p.code() && !p.data && protectionBits(s.chip).dataMask == 0 && s.chip.eeprom > 0) {
        // A new power cycle puts the address counter back at 0 after the configuration read;
        // without it the EEPROM scan would start at the wrong offset.
        s.board().powerUp();
        read14::enterEeprom(s.engine());
        bool zeros = true;
        // The first nonzero byte ends the scan, so an erased EEPROM, reading 0xFF, costs a single
        // read.
        for (int n = 0; n <= s.chip.eeprom && zeros; ++n) {
            zeros = read14::eepromByte(s.engine()) == 0;
            s.engine().incrementAddress();
        }
        s.board().powerDown();
        p.data = zeros;
    }
    return p;
}

Protection Pic14Algorithm::fileProtection(const Session& s) const {
    for (const MemoryCell& cell : s.images.config)
        if (cell.present && cell.address == s.chip.config) return protectionOf(s.chip, cell.value);
    // A file without a configuration word protects nothing.
    return {};
}

int Pic14Algorithm::unprotectedConfig(const Session& s, int address, int value) const {
    if (address != s.chip.config) return value;
    const ProtectionBits bits = protectionBits(s.chip);
    // With the masks 0x0080 and 0x0100 the word 0x3E7F becomes 0x3FFF; bits outside the masks keep
    // the file's value.
    return value | bits.codeMask | bits.dataMask;
}

bool Pic14Algorithm::programProtection(Session& s) const { return protect14(s); }

int Pic14Algorithm::blankCheckedConfigBits(const ChipDefinition& chip) const { return chip.mask[0] & map14::kWordMask; }

void bulkEraseSetup(SerialProgrammer& engine) {
    engine.sendCommand(pic14::kBulkEraseSetup1);
    engine.sendCommand(pic14::kBulkEraseSetup2);
}
