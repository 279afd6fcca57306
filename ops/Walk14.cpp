/*
 * Moves a 14-bit chip's address counter through program memory, data EEPROM and configuration area
 * in step with the session's image cells. A table gives each region its image, its base address
 * and its power-up sequence; Walk tracks where the counter stands, and the two walk functions call
 * back at each cell they reach. Visits must leave the counter where they found it, because the
 * position is counted here and not read from the chip. The remaining functions settle which cells
 * and bits count as differences and report them.
 */
#include "ops/Walk14.h"

#include <cstdio>

#include "engine/Commands.h"
#include "board/Shutdown.h"
#include "model/AddressMap.h"
#include "ops/Errors.h"
#include "ops/algorithms/Algorithm.h"

namespace {

// Only powers up, so stepTo has to power down before entering again, or the counter would not
// return to 0.
void enterProgramMemory(Session& s) {
    s.board().powerUp();
    s.engine().setSpace(MemorySpace::program);
}

void enterDataMemory(Session& s) {
    s.engine().setSpace(MemorySpace::data);
    s.board().powerDown();
    s.board().powerUp();
}

// Power-up alone leaves the counter outside this region; Load Configuration then moves it to the
// base that Walk assumes.
void enterConfiguration(Session& s) {
    s.board().powerDown();
    s.board().powerUp();
    s.engine().setSpace(MemorySpace::config);
    loadConfigurationAddress(s);
}

struct RegionWalk {
    const MemoryCell* (*image)(const Session& s);
    int cells;
    int base;
    void (*enter)(Session& s);
    bool bellInMessage;
};

// Indexed by the value of Region14, so the rows must stay in the order of its enumerators.
const RegionWalk regionWalks[] = {
    {[](const Session& s) -> const MemoryCell* { return s.images.program; }, kProgramCells, 0, enterProgramMemory,
     false},
    {[](const Session& s) -> const MemoryCell* { return s.images.eeprom; }, kEepromCells, map14::kEepromBase,
     enterDataMemory, true},
    {[](const Session& s) -> const MemoryCell* { return s.images.config; }, kConfigCells, map14::kConfigBase,
     enterConfiguration, true},
};

const RegionWalk& walkOf(Region14 region) { return regionWalks[static_cast<int>(region)]; }

// One walk over a region: where the chip's address counter stands, in image addressing.
struct Walk {
    Session& s;
    const RegionWalk& region;
    int position = 0;

    void enter() {
        region.enter(s);
        position = region.base;
    }

    // The counter only counts up, and only a power cycle brings it back to the base.
    void stepTo(int address) {
        if (address < position) {
            s.board().powerDown();
            enter();
        }
        // Going from position 5 to address 8 sends three increments; an address equal to position
        // sends none.
        for (; position < address; ++position) s.engine().incrementAddress();
    }
};

}  // namespace

void loadConfigurationAddress(Session& s) { s.engine().sendCommandWithData(pic14::kLoadConfiguration, 0); }

int readBandgapBits(Session& s) {
    s.engine().setSpace(MemorySpace::config);
    s.board().powerUp();
    loadConfigurationAddress(s);
    const int bandgap = s.engine().advanceAndRead(map14::kConfigWordStep) & map14::kBandgapBits;
    s.board().powerDown();
    return bandgap;
}

// The first cell that is not present ends the walk, so an empty image enters the region, visits
// nothing and returns true.
bool walkRegion(Session& s, Region14 region, CellVisit visit) {
    const RegionWalk& regionWalk = walkOf(region);
    const MemoryCell* image = regionWalk.image(s);
    Walk walk{s, regionWalk};
    walk.enter();
    for (int i = 0; i < regionWalk.cells && image[i].present; ++i) {
        if (operationStopped(s)) return false;
        const MemoryCell& cell = image[i];
        walk.stepTo(cell.address);
        if (visit(s, cell) || portAccessFailed(s)) return false;
    }
    return true;
}

// rowLoaded remembers whether the open row has words waiting, so a row whose cells were all
// skipped gets no programming cycle. A stop returns before program runs for the open row.
bool walkProgramRows(Session& s, int rowWords, RowCellVisit load, void (*program)(Session& s)) {
    const RegionWalk& regionWalk = walkOf(Region14::program);
    const MemoryCell* image = regionWalk.image(s);
    Walk walk{s, regionWalk};
    walk.enter();
    bool rowLoaded = false;
    for (int i = 0; i < regionWalk.cells && image[i].present; ++i) {
        if (interruptStopRequested()) return false;
        const MemoryCell& cell = image[i];
        walk.stepTo(cell.address);
        const RowLoad result = load(s, cell);
        if (result == RowLoad::stop || portAccessFailed(s)) return false;
        rowLoaded = rowLoaded || result == RowLoad::loaded;
        // Worked out first so that the || chain below does not read image[i + 1] beyond the end.
        const bool last = i + 1 == regionWalk.cells || !image[i + 1].present;
        const int row = cell.address / rowWords;
        // With rowWords 4, address 7 ends its row since 7 % 4 is 3, and 5 followed by 9 ends it
        // since 9 / 4 is 2, not 1. Going back within a row, 6 then 5, ends it too: stepTo would
        // power the chip down before the loaded words were programmed.
        const bool rowEnds = last || cell.address % rowWords == rowWords - 1 || image[i + 1].address / rowWords != row ||
                             image[i + 1].address < cell.address;
        if (rowEnds && rowLoaded) {
            program(s);
            rowLoaded = false;
            if (portAccessFailed(s)) return false;
        }
    }
    return true;
}

int configBitsCompared(const ChipDefinition& chip, int address) {
    if (address == chip.config) return chip.mask[0];
    if (chip.config2 != 0 && address == chip.config2) return chip.mask2;
    return ~0;
}

bool reportMismatch(Session& s, Region14 region, int address, int expected, int actual) {
    if (portAccessFailed(s)) return true;  // what was read is no reading of the chip
    const bool bellInMessage = walkOf(region).bellInMessage;
    printf("\nError 0x0%04X.  Expected: 0x0%04X  Actual: 0x0%04X%s\r\n", address, expected, actual,
           bellInMessage ? "\a" : "");
    return countMismatch(s, !bellInMessage);
}

// The notice flag lives in the session, so the sections of one write share a single line.
bool isKeptCalibration(Session& s, const MemoryCell& cell, const char* verb) {
    if (!s.algorithm().isCalibrationCell(s.chip, cell.address)) return false;
    if (!s.calibration.calibrationNoticed)
        printf("\n%s word at 0x%04X kept, file value 0x%04X not %s\n",
               cell.address >= map14::kConfigBase ? "Calibration" : "OSCCAL", cell.address, cell.value, verb);
    s.calibration.calibrationNoticed = true;
    return true;
}

void startCalibrationNotice(Session& s) { s.calibration.calibrationNoticed = false; }
