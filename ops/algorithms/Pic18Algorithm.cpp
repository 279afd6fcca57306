/*
 * Erases PIC18 parts by codes written to an erase control address, and translates between the
 * CONFIG5 bytes and the program ranges they protect. Walks that depend on the family receive this
 * object, so that they can call back into it. Chip, file and image set each yield one 16-bit
 * value, CONFIG5L in the low byte and CONFIG5H in the high byte, and all three go through
 * protectionOf, so they are judged by the same rules.
 */
#include "ops/algorithms/Pic18Algorithm.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Checksum.h"
#include "ops/Walks.h"
#include "ops/algorithms/Registry.h"

namespace {

// Serves the boot block, panel and whole-chip erases; the EEPROM erase takes its time from the
// chip definition instead.
constexpr int kEraseHoldMs = 10;
// The part's bits of the ID; the low five are the revision.
constexpr int kPartBits = 0xFFE0;
constexpr int kAllOnes = 0xFFFF;

constexpr CoreTraits kTraits = {map18::kErasedByte, "Not blank 0x%06X: 0x%02X\r\n", "bytes", true};

}  // namespace

Framing Pic18Algorithm::framing() const { return {4, true, false}; }
const CoreTraits& Pic18Algorithm::traits() const { return kTraits; }

void Pic18Algorithm::write(Session& s) const { writePic18(s, *this); }
void Pic18Algorithm::verifyPass(Session& s) const { verifyPic18(s, *this); }
bool Pic18Algorithm::readChip(Session& s, MemoryImages& chip) const { return readChip18(s, chip); }
int Pic18Algorithm::dumpProgram(Session& s, DumpRange range) const { return dumpProgram18(s, range); }
int Pic18Algorithm::dumpData(Session& s, DumpRange range) const { return dumpData18(s, range); }

// A dumpsize of 127 gives 255. The sum is done in long long because doubling 0x40000000 would
// already overflow an int.
int Pic18Algorithm::dumpSpan(int dumpsize) const {
    // A value beyond the field's range stays at its limit.
    const long long doubled = 2LL * dumpsize + 1;
    return static_cast<int>(std::clamp<long long>(doubled, INT_MIN, INT_MAX));
}

void Pic18Algorithm::showIdLocations(Session& s) const { showIdLocations18(s); }
void Pic18Algorithm::showConfiguration(Session& s) const { showConfiguration18(s); }

int Pic18Algorithm::readDeviceId(Session& s) const { return readDeviceId18(s); }
int Pic18Algorithm::deviceIdPartBits() const { return kPartBits; }
int Pic18Algorithm::deviceIdAllOnes() const { return kAllOnes; }

// The order matters: the table pointer must be on the erase control before the write, the code
// written selects what is erased, and the hold after the no-operation command gives the erase its
// time.
void Pic18Algorithm::bulkErase(Session& s, int code, int holdMs) {
    s.engine().setTablePointer(pic18::kEraseControl);
    s.engine().sendCommandWithData(pic18::kTableWrite, code);
    s.engine().core(pic18::kNop);
    s.engine().programHold(Hold::afterClock, holdMs);
}

void Pic18Algorithm::eraseProgram(Session& s) const {
    printf("Erasing Boot Block...");
    bulkErase(s, pic18::kEraseBootBlock, kEraseHoldMs);
    printf("done\r\n");
    // chip.program is the last byte address, hence the 1 added: a part ending at 0x7FFF has 0x8000
    // bytes.
    const int panels = (s.chip.program + 1) / map18::kPanelBytes;
    for (int k = 0; k < panels; ++k) {
        printf("Erasing Panel   #%d...", k + 1);
        // The panels' erase codes are consecutive, so k, counted from 0, is added to the first
        // one; the message counts from 1.
        bulkErase(s, pic18::kErasePanel + k, kEraseHoldMs);
        printf("done\r\n");
    }
}

void Pic18Algorithm::eraseData(Session& s) const { bulkErase(s, pic18::kEraseEeprom, s.chip.delay[2]); }
void Pic18Algorithm::eraseAll(Session& s) const { bulkErase(s, pic18::kEraseChip, kEraseHoldMs); }

int Pic18Algorithm::blankCheckedBits(const ChipDefinition& chip, int address) const {
    const int j = address - map18::kConfigBase;
    // Addresses below the configuration make j negative and those beyond its masks reach
    // kMaskCount, so both are compared on all eight bits.
    return j >= 0 && j < kMaskCount ? chip.mask[j] : 0xFF;
}

int Pic18Algorithm::bufferBytes(const ChipDefinition& chip) const {
    // A table write carries two bytes.
    const int bytes = chip.buffer > 0 ? chip.buffer : ownBufferBytes();
    // A buffer given as 1 is raised to 2, since a smaller row could not hold one table write.
    return std::clamp(bytes, 2, map18::kMaxBufferBytes);
}

// A byte the file does not give goes as an empty cell (0xFFFF).
int Pic18Algorithm::configData(const ChipDefinition&, int offset, int fileByte) const {
    const int value = fileByte >= 0 ? fileByte : 0xFFFF;
    // An odd offset is the high byte of its word: 0x40 at offset 9 goes out as 0x4000. A missing
    // byte there becomes 0xFF00, as the shift clears the low half.
    return offset % 2 == 0 ? value : (value << 8) & 0xFFFF;
}

namespace {

constexpr int kConfig5L = map18::kConfigBase + 8;
constexpr int kConfig5H = map18::kConfigBase + 9;
constexpr int kConfig6H = map18::kConfigBase + 11;
constexpr int kBlockBytes = 0x2000;
constexpr int kBlocks = 4;
constexpr int kBootBit = 0x40;  // CONFIG5H
constexpr int kDataBit = 0x80;  // CONFIG5H
constexpr int kWrtcBit = 0x20;  // CONFIG6H: once clear, the configuration takes no more writes

// There is no range check: the address must be that of a configuration byte with a mask. The
// callers here pass only CONFIG5L and CONFIG5H.
int chipMask(const ChipDefinition& chip, int address) { return chip.mask[address - map18::kConfigBase]; }

}  // namespace

Protection Pic18Algorithm::protectionOf(const ChipDefinition& chip, int config5) const {
    const int bootBlockLast = bootBlockBytes() - 1;
    Protection p;
    p.configuration = config5;
    const int low = chipMask(chip, kConfig5L);
    const int high = chipMask(chip, kConfig5H);
    // A bit protects only when the chip's mask has it and the value has it cleared, so bits the
    // part lacks are ignored even if they read 0.
    auto protects = [](int value, int mask, int bit) { return (mask & bit) && !(value & bit); };
    if (protects(config5 >> 8, high, kBootBit)) p.add(0, std::min(bootBlockLast, chip.program));
    for (int k = 0; k < kBlocks; ++k) {
        // Block 0 starts after the boot block, which has its own bit. With a boot block of 0x200
        // bytes it covers 0x200 to 0x1FFF, and block 1 covers 0x2000 to 0x3FFF.
        const int first = k == 0 ? bootBlockLast + 1 : k * kBlockBytes;
        // A block that starts beyond program memory is skipped: with a last address of 0x3FFF,
        // blocks 2 and 3 add nothing whatever their bits say.
        if (first <= chip.program && protects(config5, low, 1 << k))
            p.add(first, std::min((k + 1) * kBlockBytes - 1, chip.program));
    }
    p.data = chip.eeprom > 0 && protects(config5 >> 8, high, kDataBit);
    return p;
}

Protection Pic18Algorithm::readProtection(Session& s) const {
    return protectionOf(s.chip, readProtectionBytes18(s));
}

Protection Pic18Algorithm::fileProtection(const Session& s) const {
    // Starts with every bit set, so a CONFIG5 byte the file does not give counts as unprotected.
    int config5 = 0xFFFF;
    for (const MemoryCell& cell : s.images.config) {
        // The search ends at the first absent cell, so it relies on the configuration cells being
        // filled from the front without gaps.
        if (!cell.present) break;
        if (cell.address == kConfig5L) config5 = (config5 & 0xFF00) | (cell.value & 0xFF);
        if (cell.address == kConfig5H) config5 = (config5 & 0x00FF) | (cell.value & 0xFF) << 8;
    }
    return protectionOf(s.chip, config5);
}

int Pic18Algorithm::unprotectedConfig(const Session& s, int address, int value) const {
    // Only the four block bits the chip has are set: under a mask of 0x03 the value 0x00 becomes
    // 0x03, not 0x0F.
    if (address == kConfig5L) return value | (chipMask(s.chip, address) & 0x0F);
    if (address == kConfig5H) return value | (chipMask(s.chip, address) & (kBootBit | kDataBit));
    // Set whatever the chip's mask says, so that this pass leaves the configuration writable.
    if (address == kConfig6H) return value | kWrtcBit;
    return value;
}

bool Pic18Algorithm::programProtection(Session& s) const { return protectPic18(s, *this); }

void Pic18Algorithm::printProtectionCells(int configuration) const {
    printf("CONFIG5 0x%02X%02X", configuration >> 8 & 0xFF, configuration & 0xFF);
}

int Pic18Algorithm::checksum(const ChipDefinition& chip, const MemoryImages& images,
                             const ProgramRanges& protectedRanges) const {
    return checksum18(chip, images, protectedRanges);
}

const Algorithm& pic18Algorithm() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const Pic18Algorithm algorithm;
    return algorithm;
}

std::optional<ProgramRanges> Pic18Algorithm::protectedRanges(const ChipDefinition& chip,
                                                             const MemoryImages& images) const {
    int config5 = 0xFFFF;
    // Each half is looked up on its own; a null result leaves that byte at 0xFF, unprotected.
    if (const MemoryCell* low = findCell(images.config, kConfigCells, kConfig5L))
        config5 = (config5 & 0xFF00) | (low->value & 0xFF);
    if (const MemoryCell* high = findCell(images.config, kConfigCells, kConfig5H))
        config5 = (config5 & 0x00FF) | (high->value & 0xFF) << 8;
    const Protection p = protectionOf(chip, config5);
    // An unprotected image gives an empty list, not an empty optional.
    return ProgramRanges(p.ranges, p.ranges + p.rangeCount);
}
