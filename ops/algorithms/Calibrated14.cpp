// Family 4 (12F629/675, 16F630/676): the factory calibration, the OSCCAL word at the last
// program address and the bandgap bits 13:12 of the configuration word, survives every
// erase: read first, noted in the recovery file, programmed back and read back.
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Operations.h"
#include "ops/Recovery.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Pic14Algorithm.h"
#include "ops/algorithms/Registry.h"

using namespace pic14;

namespace {

constexpr int kEraseStepMs = 20;  // each of the two bulk erases of EA

void eraseProgramStep(Session& s) {
    s.board().powerUp();
    s.engine().sendCommand(kBulkEraseProgram);
    delayMs(s.chip.delay[2]);
    s.board().powerDown();
}

void eraseAllStep(Session& s) {
    s.board().powerUp();
    loadConfigurationAddress(s);
    s.engine().sendCommand(kBulkEraseProgram);
    delayMs(kEraseStepMs);
    s.engine().sendCommand(kBulkEraseData);
    delayMs(kEraseStepMs);
    s.board().powerDown();
}

// The restored values read back: a difference is told with the saved values, so that the
// user can write them back by hand, and counts as a mismatch.
void checkRestored(Session& s, int osccal, int bandgap, int osccalNow, int bandgapNow) {
    if (osccalNow == osccal && bandgapNow == bandgap) return;
    printf("\nOSCCAL 0x%04X and bandgap bits %X not restored: the chip reads 0x%04X, %X\n", osccal, bandgap >> 12,
           osccalNow, bandgapNow >> 12);
    s.recovery.calibrationRestoreFailed = true;
    ++s.tally.errorTotal;
}

// No interrupt stops it half way. Leaves the chip powered; the caller powers it down.
void saveEraseRestore(Session& s, void (*eraseStep)(Session&)) {
    const ChipDefinition& c = s.chip;
    s.engine().setSpace(MemorySpace::program);
    s.board().powerUp();
    int osccal = s.engine().advanceAndRead(c.program);
    s.board().powerDown();
    int bandgap = readBandgapBits(s);
    recoverCalibration(s, osccal, bandgap);
    if (!isCalibrationWord(osccal))
        printf("\nOSCCAL word 0x%04X is not a calibration value; it is kept as it is\n", osccal);
    s.calibration.savedBandgap = bandgap;
    saveRecoveryNote(s, osccal, bandgap);

    eraseStep(s);

    s.engine().setSpace(MemorySpace::program);
    s.board().powerUp();
    s.engine().advanceAndProgram(osccal, c.delay[0], c.program);
    const int osccalNow = s.engine().readWord();
    s.board().powerDown();

    s.engine().setSpace(MemorySpace::config);
    s.board().powerUp();
    loadConfigurationAddress(s);
    const int word = s.engine().advanceAndRead(map14::kConfigWordStep);
    s.engine().programWord((word & c.mask[0]) | bandgap, c.delay[0]);
    checkRestored(s, osccal, bandgap, osccalNow, s.engine().readWord() & map14::kBandgapBits);
}

class Calibrated14 : public Pic14Algorithm {
public:
    void eraseProgram(Session& s) const override {
        saveEraseRestore(s, eraseProgramStep);
        s.board().powerDown();
    }
    void eraseData(Session& s) const override {
        s.engine().sendCommand(kBulkEraseData);
        delayMs(s.chip.delay[2]);
    }
    void eraseAll(Session& s) const override { saveEraseRestore(s, eraseAllStep); }
    bool notesCounterOnErase() const override { return false; }

    // The chip's bandgap bits are read first and programmed in place of the file's.
    void prepareWrite(Session& s) const override {
        s.calibration.savedBandgap = readBandgapBits(s);
        eraseAllMemory(s);
    }
    bool erasesBeforeWrite() const override { return true; }
    int programmedConfigWord(const Session& s, int fileWord) const override {
        return (fileWord & s.chip.mask[0]) | s.calibration.savedBandgap;
    }

    bool isCalibrationCell(const ChipDefinition& chip, int address) const override { return address == chip.program; }
    int calibrationConfigBits() const override { return map14::kBandgapBits; }

    // The configuration area, then the calibration word at the last program address
    // (reached from 0 after a power cycle) and the bandgap bits of the configuration word.
    void showConfiguration(Session& s) const override {
        const int w = listConfigArea(s);
        s.board().powerDown();
        s.board().powerUp();
        s.engine().setSpace(MemorySpace::program);
        const int osccal = s.engine().advanceAndRead(s.chip.program);
        printf("\n\nOSCCAL : %04X", osccal);
        printf("\nBANDGAP: ");
        printMaskedBits(w, 14, map14::kBandgapBits);
        printf("\n");
    }

protected:
    int blankCheckedConfigBits(const ChipDefinition& chip) const override {
        return Pic14Algorithm::blankCheckedConfigBits(chip) & ~calibrationConfigBits();
    }
};

}  // namespace

const Algorithm& calibrated14Algorithm() {
    static const Calibrated14 algorithm;
    return algorithm;
}
