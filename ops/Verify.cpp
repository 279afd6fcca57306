#include <cstdio>

#include "board/Shutdown.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"

namespace {

bool checkProgramCell(Session& s, const MemoryCell& cell) {
    if (isKeptCalibration(s, cell, "compared")) return false;
    const int actual = s.engine().readWord();
    printf("Checking at adress: %04x\r", cell.address);
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::program, cell.address, cell.value, actual);
}

bool checkEepromCell(Session& s, const MemoryCell& cell) {
    const int actual = s.engine().readWord() & 0xFF;
    printf("Checking at adress: %04x\r", cell.address);
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::eeprom, cell.address, cell.value, actual);
}

bool checkConfigCell(Session& s, const MemoryCell& cell) {
    const ChipDefinition& c = s.chip;
    if (c.count != 0 && cell.address == c.count) return false;  // the cycle counter
    if (isKeptCalibration(s, cell, "compared")) return false;
    const int mask = configBitsCompared(c, cell.address);
    const int actual = s.engine().readWord() & mask;
    printf("Checking at adress: %04x\r", cell.address);
    const int expected = cell.value & mask;
    if (actual == expected) return false;
    return reportMismatch(s, Region14::config, cell.address, expected, actual);
}

}  // namespace

void verify14(Session& s) {
    startErrorCount(s);
    if (walkRegion(s, Region14::program, checkProgramCell) && walkRegion(s, Region14::eeprom, checkEepromCell) &&
        walkRegion(s, Region14::config, checkConfigCell))
        finishVerify(s);
}

void verifyChip(Session& s) {
    startCalibrationNotice(s);
    s.algorithm().verifyPass(s);
}

void verifyVddRange(Session& s) {
    startCalibrationNotice(s);
    s.board().setVdd(s.settings.vddvar[kWorkingVdd]);
    for (int i = s.chip.check < 0 ? 0 : s.chip.check; i < kVddCount && !operationStopped(s); ++i) {
        printf("\nVdd = %3.1f\n", VddTable[i]);
        s.board().setVdd(s.settings.vddvar[i]);
        s.algorithm().verifyPass(s);
    }
    s.board().setVdd(s.settings.vddvar[kWorkingVdd]);
}
