/*
 * Compares a 14-bit chip with the file's images and runs the verify passes at one or several
 * supply voltages. verifyChip and verifyVddRange go through verifyPassAt, which calls the
 * algorithm's verifyPass and books a clean result in the session's tally. verify14 walks program,
 * EEPROM and configuration in turn, with one check function per region.
 */
#include <cstdio>

#include "board/Shutdown.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Protection.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"
#include "platform/Progress.h"

namespace {

// Kept calibration words and protected addresses return before the chip is read, so they cannot
// count as mismatches.
bool checkProgramCell(Session& s, const MemoryCell& cell) {
    if (isKeptCalibration(s, cell, "compared")) return false;
    if (s.protection.found.covers(cell.address)) return false;
    const int actual = s.engine().readWord();
    progress("Checking at adress: %04x\r", cell.address);
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::program, cell.address, cell.value, actual);
}

bool checkEepromCell(Session& s, const MemoryCell& cell) {
    if (s.protection.found.data) return false;
    const int actual = s.engine().readWord() & 0xFF;
    progress("Checking at adress: %04x\r", cell.address);
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::eeprom, cell.address, cell.value, actual);
}

bool checkConfigCell(Session& s, const MemoryCell& cell) {
    const ChipDefinition& c = s.chip;
    if (c.count != 0 && cell.address == c.count) return false;  // the cycle counter
    int actual = s.engine().readWord();
    progress("Checking at adress: %04x\r", cell.address);
    int expected = cell.value;
    // With protection held back, the chip is compared with the adjusted word, not the file's; this
    // comes before the masking below.
    if (s.protection.holdProtection) expected = s.algorithm().unprotectedConfig(s, cell.address, expected);
    if (cell.address == c.config) {
        expected &= c.mask[0];
        actual &= c.mask[0];
    }
    if (actual == expected) return false;
    return reportMismatch(s, Region14::config, cell.address, expected, actual);
}

}  // namespace

void verify14(Session& s) {
    startErrorCount(s);
    // The && chain skips the remaining regions and finishVerify once a walk returns false.
    if (walkRegion(s, Region14::program, checkProgramCell) && walkRegion(s, Region14::eeprom, checkEepromCell) &&
        walkRegion(s, Region14::config, checkConfigCell))
        finishVerify(s);
}

namespace {

// One verify pass at VddTable[index], noted for the chip's record when it found no mismatch.
void verifyPassAt(Session& s, int index) {
    // Compared with the count before the pass, so mismatches at an earlier voltage do not spoil
    // this one. A clean pass at index 2 sets bit 0x4.
    const int before = s.tally.mismatches;
    s.algorithm().verifyPass(s);
    if (s.tally.mismatches == before && !operationStopped(s)) s.tally.verifiedVoltages |= 1u << index;
}

}  // namespace

void verifyChip(Session& s) {
    startCalibrationNotice(s);
    noteUnverified(s);
    verifyPassAt(s, kWorkingVdd);
}

void verifyVddRange(Session& s) {
    startCalibrationNotice(s);
    noteUnverified(s);
    s.board().setVdd(s.settings.vddvar[kWorkingVdd]);
    for (int i = s.chip.check < 0 ? 0 : s.chip.check; i < kVddCount && !operationStopped(s); ++i) {
        printf("\nVdd = %3.1f\n", VddTable[i]);
        s.board().setVdd(s.settings.vddvar[i]);
        verifyPassAt(s, i);
    }
    // Reached after a stopped loop too, so the board does not stay at a test voltage.
    s.board().setVdd(s.settings.vddvar[kWorkingVdd]);
}
