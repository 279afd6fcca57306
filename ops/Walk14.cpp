#include "ops/Walk14.h"

#include <cstdio>

#include "engine/Commands.h"
#include "board/Shutdown.h"
#include "model/AddressMap.h"
#include "ops/Errors.h"

namespace {

void enterProgramMemory(Session& s) {
    s.board.powerUp();
    s.engine.setSpace(MemorySpace::program);
}

void enterDataMemory(Session& s) {
    s.engine.setSpace(MemorySpace::data);
    s.board.powerDown();
    s.board.powerUp();
}

void enterConfiguration(Session& s) {
    s.board.powerDown();
    s.board.powerUp();
    s.engine.setSpace(MemorySpace::config);
    loadConfigurationAddress(s);
}

struct RegionWalk {
    MemoryCell* (*image)(Session& s);
    int cells;
    int base;
    void (*enter)(Session& s);
    bool bellInMessage;
};

const RegionWalk regionWalks[] = {
    {[](Session& s) -> MemoryCell* { return s.images.program; }, kProgramCells, 0, enterProgramMemory, false},
    {[](Session& s) -> MemoryCell* { return s.images.eeprom; }, kEepromCells, map14::kEepromBase, enterDataMemory,
     true},
    {[](Session& s) -> MemoryCell* { return s.images.config; }, kConfigCells, map14::kConfigBase,
     enterConfiguration, true},
};

const RegionWalk& walkOf(Region14 region) { return regionWalks[static_cast<int>(region)]; }

void enter(Session& s, const RegionWalk& walk) {
    walk.enter(s);
    s.walkAddress = walk.base;
}

// The counter only counts up, and only a power cycle brings it back to the base.
void stepTo(Session& s, const RegionWalk& walk, int address) {
    if (address < s.walkAddress) {
        s.board.powerDown();
        enter(s, walk);
    }
    for (; s.walkAddress < address; ++s.walkAddress) s.engine.incrementAddress();
}

}  // namespace

void loadConfigurationAddress(Session& s) { s.engine.sendCommandWithData(pic14::kLoadConfiguration, 0); }

int readBandgapBits(Session& s) {
    s.engine.setSpace(MemorySpace::config);
    s.board.powerUp();
    loadConfigurationAddress(s);
    const int bandgap = s.engine.advanceAndRead(map14::kConfigWordStep) & map14::kBandgapBits;
    s.board.powerDown();
    return bandgap;
}

bool walkRegion(Session& s, Region14 region, CellVisit visit) {
    const RegionWalk& walk = walkOf(region);
    const MemoryCell* image = walk.image(s);
    enter(s, walk);
    for (int i = 0; i < walk.cells && image[i].present; ++i) {
        if (interruptStopRequested()) return false;
        const MemoryCell& cell = image[i];
        stepTo(s, walk, cell.address);
        if (visit(s, cell) || portAccessFailed(s)) return false;
    }
    return true;
}

bool reportMismatch(Session& s, Region14 region, int address, int expected, int actual) {
    if (portAccessFailed(s)) return true;  // what was read is no reading of the chip
    const bool bellInMessage = walkOf(region).bellInMessage;
    printf("\nError 0x0%04X.  Expected: 0x0%04X  Actual: 0x0%04X%s\r\n", address, expected, actual,
           bellInMessage ? "\a" : "");
    return countMismatch(s, !bellInMessage);
}

bool isKeptCalibration(Session& s, const MemoryCell& cell, const char* verb) {
    if (s.chip.family != Family::calibrated14 || cell.address != s.chip.program) return false;
    if (!s.calibrationNoticed)
        printf("\nOSCCAL word at 0x%04X kept, file value 0x%04X not %s\n", cell.address, cell.value, verb);
    s.calibrationNoticed = true;
    return true;
}

void startCalibrationNotice(Session& s) { s.calibrationNoticed = false; }
