// B and /B: does the chip read as erased?
#include <cstdio>
#include <memory>

#include "ops/Errors.h"
#include "ops/DeviceId.h"
#include "ops/Operations.h"
#include "ops/Protection.h"
#include "ops/ReadChip.h"
#include "ops/algorithms/Algorithm.h"

namespace {

// Counts and lists the cells of one run that are not blank.
class Findings {
public:
    explicit Findings(const Session& s) : line(s.algorithm().traits().notBlankLine), maxLines(s.settings.maxerr) {}

    // A cell that is not blank, listed while fewer than maxerr were.
    void report(int address, int value) {
        if (found++ >= maxLines) return;
        printf(line, address, value);
    }

    bool any() const { return found > 0; }

private:
    const char* line;
    int maxLines;
    int found = 0;
};

// Program memory and EEPROM: the read left erased cells out, so every cell is a finding,
// but for the chip's own calibration.
void checkPresent(Findings& findings, const MemoryCell* cells, int capacity, const Session& s) {
    for (int i = 0; i < capacity; ++i) {
        const MemoryCell& cell = cells[i];
        if (cell.present && !s.algorithm().isCalibrationCell(s.chip, cell.address))
            findings.report(cell.address, cell.value);
    }
}

void checkErased(Findings& findings, const MemoryCell* cells, int capacity, const Session& s) {
    for (int i = 0; i < capacity && cells[i].present; ++i) {
        const int mask = s.algorithm().blankCheckedBits(s.chip, cells[i].address);
        const int value = cells[i].value & mask;
        if (value != (s.algorithm().erasedCell(s.chip, cells[i].address) & mask)) findings.report(cells[i].address, value);
    }
}

}  // namespace

bool checkBlank(Session& s) {
    if (refuseWithoutAlgorithm(s)) return false;
    if (!chipAnswers(s)) return false;
    // A protected chip reads zeros where it holds a program: never blank.
    if (readChipProtection(s)) {
        printProtectedRanges(s, "not verified");
        noteProtected(s);
        return false;
    }
    auto chip = std::make_unique<MemoryImages>();
    if (!readChip(s, *chip)) return false;
    Findings findings(s);
    // A program image by address has gaps; a compacted one ends at its first empty cell.
    const bool byAddress = s.algorithm().traits().programByAddress;
    checkPresent(findings, chip->program, byAddress ? kProgramCells : presentCells(chip->program, kProgramCells), s);
    checkPresent(findings, chip->eeprom, kEepromCells, s);
    checkErased(findings, chip->id, kIdCells, s);
    checkErased(findings, chip->config, kConfigCells, s);
    printf(findings.any() ? "Chip is not blank.\n" : "Chip is blank.\n");
    return !findings.any();
}
