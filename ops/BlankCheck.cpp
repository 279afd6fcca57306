// B and /B: does the chip read as erased?
#include <cstdio>

#include "model/AddressMap.h"
#include "ops/Operations.h"
#include "ops/ReadChip.h"

namespace {

// Mask of the bits of a configuration-area cell that the check looks at.
int checkedBits(const ChipDefinition& chip, int address) {
    if (chip.family == Family::pic18) {
        const int j = address - map18::kConfigBase;
        return j >= 0 && j < kMaskCount ? chip.mask[j] : 0xFF;
    }
    // The cycle counter is the programmer's own record, which the erases keep.
    if (chip.count != 0 && address == chip.count) return 0;
    if (address != chip.config) return map14::kWordMask;
    const int mask = chip.mask[0] & map14::kWordMask;
    return chip.family == Family::calibrated14 ? mask & ~map14::kBandgapBits : mask;
}

// Counts and lists the cells of one run that are not blank.
class Findings {
public:
    explicit Findings(const Session& s) : chip(s.chip), maxLines(s.settings.maxerr) {}

    // A cell that is not blank, listed while fewer than maxerr were.
    void report(int address, int value) {
        if (found++ >= maxLines) return;
        if (chip.family == Family::pic18)
            printf("Not blank 0x%06X: 0x%02X\r\n", address, value);
        else
            printf("Not blank 0x0%04X: 0x0%04X\r\n", address, value);
    }

    bool any() const { return found > 0; }

private:
    const ChipDefinition& chip;
    int maxLines;
    int found = 0;
};

// Family 4 keeps its factory calibration in the last program word.
bool isCalibrationWord(const ChipDefinition& chip, int address) {
    return chip.family == Family::calibrated14 && address == chip.program;
}

// Program memory and EEPROM: the read left erased cells out, so every cell is a finding.
void checkPresent(Findings& findings, const MemoryCell* cells, int capacity, const ChipDefinition& chip) {
    for (int i = 0; i < capacity; ++i) {
        const MemoryCell& cell = cells[i];
        if (cell.present && !isCalibrationWord(chip, cell.address)) findings.report(cell.address, cell.value);
    }
}

void checkErased(Findings& findings, const MemoryCell* cells, int capacity, const ChipDefinition& chip, int erased) {
    for (int i = 0; i < capacity && cells[i].present; ++i) {
        const int mask = checkedBits(chip, cells[i].address);
        const int value = cells[i].value & mask;
        if (value != (erased & mask)) findings.report(cells[i].address, value);
    }
}

}  // namespace

bool checkBlank(Session& s) {
    MemoryImages chip;
    if (!readChip(s, chip)) return false;
    Findings findings(s);
    const bool pic18 = s.chip.family == Family::pic18;
    // The PIC18 program image stands by address with gaps; the others end at their first empty cell.
    checkPresent(findings, chip.program, pic18 ? kProgramCells : presentCells(chip.program, kProgramCells), s.chip);
    checkPresent(findings, chip.eeprom, kEepromCells, s.chip);
    const int erased = pic18 ? map18::kErasedByte : map14::kErasedWord;
    checkErased(findings, chip.id, kIdCells, s.chip, erased);
    checkErased(findings, chip.config, kConfigCells, s.chip, erased);
    printf(findings.any() ? "Chip is not blank.\n" : "Chip is blank.\n");
    return !findings.any();
}
