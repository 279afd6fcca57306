#include "ops/Walk14.h"

#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Errors.h"

namespace {

void enterProgramMemory() {
    programmerBoard.powerUp();
    serialProgrammer.setSpace(kProgramSpace);
}

void enterDataMemory() {
    serialProgrammer.setSpace(kDataSpace);
    programmerBoard.powerDown();
    programmerBoard.powerUp();
}

void enterConfiguration() {
    programmerBoard.powerDown();
    programmerBoard.powerUp();
    serialProgrammer.setSpace(kConfigSpace);
    loadConfigurationAddress();
}

struct RegionWalk {
    MemoryCell* image;
    int cells;
    int base;
    void (*enter)();
    bool bellInMessage;
};

const RegionWalk regionWalks[] = {
    {programImage, kProgramCells, 0x0000, enterProgramMemory, false},
    {eepromImage, kEepromCells, 0x2100, enterDataMemory, true},
    {configImage, kConfigCells, 0x2000, enterConfiguration, true},
};

const RegionWalk& walkOf(Region14 region) { return regionWalks[static_cast<int>(region)]; }

// Where the chip's address counter stands, in image addressing.
int currentAddress = 0;

void enter(const RegionWalk& walk) {
    walk.enter();
    currentAddress = walk.base;
}

// The counter only counts up, and only a power cycle brings it back to the base.
void stepTo(const RegionWalk& walk, int address) {
    if (address < currentAddress) {
        programmerBoard.powerDown();
        enter(walk);
    }
    for (; currentAddress < address; ++currentAddress) serialProgrammer.incrementAddress();
}

bool calibrationNoticed = false;

}  // namespace

void loadConfigurationAddress() { serialProgrammer.sendCommandWithData(kLoadConfiguration, 0); }

int readBandgapBits() {
    serialProgrammer.setSpace(kConfigSpace);
    programmerBoard.powerUp();
    loadConfigurationAddress();
    const int bandgap = serialProgrammer.advanceAndRead(7) & 0x3000;
    programmerBoard.powerDown();
    return bandgap;
}

bool walkRegion(Region14 region, CellVisit visit) {
    const RegionWalk& walk = walkOf(region);
    enter(walk);
    for (int i = 0; i < walk.cells && walk.image[i].present; ++i) {
        const MemoryCell& cell = walk.image[i];
        stepTo(walk, cell.address);
        if (visit(cell)) return false;
    }
    return true;
}

bool reportMismatch(Region14 region, int address, int expected, int actual) {
    const bool bellInMessage = walkOf(region).bellInMessage;
    if (bellInMessage)
        printf("\nError 0x0%04X.  Expected: 0x0%04X  Actual: 0x0%04X\a\r\n", address, expected,
               actual);
    else
        printf("\nError 0x0%04X.  Expected: 0x0%04X  Actual: 0x0%04X\r\n", address, expected,
               actual);
    return countMismatch(!bellInMessage);
}

bool isKeptCalibration(const MemoryCell& cell, const char* verb) {
    if (chip().family != 4 || cell.address != chip().program) return false;
    if (!calibrationNoticed)
        printf("\nOSCCAL word at 0x%04X kept, file value 0x%04X not %s\n", cell.address,
               cell.value, verb);
    calibrationNoticed = true;
    return true;
}

void startCalibrationNotice() { calibrationNoticed = false; }
