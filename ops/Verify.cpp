#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Walk14.h"

namespace {

bool checkProgramCell(const MemoryCell& cell) {
    if (isKeptCalibration(cell, "compared")) return false;
    const int actual = serialProgrammer.readWord();
    printf("Checking at adress: %04x\r", cell.address);
    if (actual == cell.value) return false;
    return reportMismatch(Region14::program, cell.address, cell.value, actual);
}

bool checkEepromCell(const MemoryCell& cell) {
    const int actual = serialProgrammer.readWord() & 0xFF;
    printf("Checking at adress: %04x\r", cell.address);
    if (actual == cell.value) return false;
    return reportMismatch(Region14::eeprom, cell.address, cell.value, actual);
}

bool checkConfigCell(const MemoryCell& cell) {
    const ChipDefinition& c = chip();
    if (c.count != 0 && cell.address == c.count) return false;  // the cycle counter
    int actual = serialProgrammer.readWord();
    printf("Checking at adress: %04x\r", cell.address);
    int expected = cell.value;
    if (cell.address == c.config) {
        expected &= c.mask[0];
        actual &= c.mask[0];
    }
    if (actual == expected) return false;
    return reportMismatch(Region14::config, cell.address, expected, actual);
}

void verify14() {
    startErrorCount();
    startCalibrationNotice();
    serialProgrammer.setFamily(chip().family);
    if (walkRegion(Region14::program, checkProgramCell) &&
        walkRegion(Region14::eeprom, checkEepromCell) &&
        walkRegion(Region14::config, checkConfigCell))
        finishVerify();
}

}  // namespace

void verifyChip() {
    switch (chip().family) {
        case 1:
        case 2:
        case 4: verify14(); break;
        case 3: verifyPic18(); break;
        default: break;
    }
}

void verifyVddRange() {
    programmerBoard.setVdd(settings.vddvar[kWorkingVdd]);
    for (int i = chip().check < 0 ? 0 : chip().check; i < kVddCount; ++i) {
        printf("\nVdd = %3.1f\n", VddTable[i]);
        programmerBoard.setVdd(settings.vddvar[i]);
        verifyChip();
    }
    programmerBoard.setVdd(settings.vddvar[kWorkingVdd]);
}
