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
constexpr int kCodeProtectBit = 0x0080;
constexpr int kDataProtectBit = 0x0100;

void eraseProgramStep(Session& s) {
    s.board().powerUp();
    s.engine().sendCommand(kBulkEraseProgram);
    s.device.lines.waitMs(s.chip.delay[2]);
    s.board().powerDown();
}

void eraseAllStep(Session& s) {
    s.board().powerUp();
    loadConfigurationAddress(s);
    s.engine().sendCommand(kBulkEraseProgram);
    s.device.lines.waitMs(kEraseStepMs);
    s.engine().sendCommand(kBulkEraseData);
    s.device.lines.waitMs(kEraseStepMs);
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
    // A code-protected chip's OSCCAL reads 0: the value comes from prepareErase, or none.
    const bool given = s.calibration.osccalForErase >= 0;
    const bool dropped = s.calibration.eraseDropsOsccal;
    int osccal = s.calibration.osccalForErase;
    if (!given && !dropped) {
        s.engine().setSpace(MemorySpace::program);
        s.board().powerUp();
        osccal = s.engine().advanceAndRead(c.program);
        s.board().powerDown();
    }
    int bandgap = readBandgapBits(s);
    if (!given && !dropped) recoverCalibration(s, osccal, bandgap);
    if (!dropped && !isCalibrationWord(osccal))
        printf("\nOSCCAL word 0x%04X is not a calibration value; it is kept as it is\n", osccal);
    s.calibration.savedBandgap = bandgap;
    s.calibration.savedOsccal = osccal;
    saveRecoveryNote(s, osccal, dropped ? -1 : bandgap);

    eraseStep(s);

    int osccalNow = map14::kErasedWord;
    if (!dropped) {
        s.engine().setSpace(MemorySpace::program);
        s.board().powerUp();
        s.engine().advanceAndProgram(osccal, c.delay[0], c.program);
        osccalNow = s.engine().readWord();
        s.board().powerDown();
    } else {
        osccal = osccalNow;
    }

    s.engine().setSpace(MemorySpace::config);
    s.board().powerUp();
    loadConfigurationAddress(s);
    const int word = s.engine().advanceAndRead(map14::kConfigWordStep);
    s.engine().programWord((word & c.mask[0]) | bandgap, c.delay[0]);
    checkRestored(s, osccal, bandgap, osccalNow, s.engine().readWord() & map14::kBandgapBits);
}

// The OSCCAL word of a code-protected chip, which reads 0: from the recovery file, the value
// given, or none when the erase may drop it; false, after the refusal, otherwise.
bool osccalForProtectedChip(Session& s) {
    const char* const cannot = "OSCCAL cannot be read on a code-protected chip";
    int osccal = recordedOsccal(s);
    if (osccal >= 0) {
        printf("%s: 0x%04X taken from the recovery file\n", cannot, osccal);
    } else if (s.protection.givenOsccal >= 0) {
        osccal = s.protection.givenOsccal;
        printf("%s: 0x%04X as given\n", cannot, osccal);
    } else if (s.protection.dropOsccal) {
        printf("%s: erased without it, the chip's factory calibration is lost (OSCCAL stays 0x3FFF)\n", cannot);
        s.calibration.eraseDropsOsccal = true;
        return true;
    } else {
        printf("%s: give the value from your records (EA 34XX, /OSCCAL=34XX), or EA !\n", cannot);
        s.tally.protectionStopped = true;
        return false;
    }
    s.calibration.osccalForErase = osccal;
    return true;
}

class Calibrated14 : public Pic14Algorithm {
public:
    void eraseProgram(Session& s) const override {
        saveEraseRestore(s, eraseProgramStep);
        s.board().powerDown();
    }
    void eraseData(Session& s) const override {
        s.engine().sendCommand(kBulkEraseData);
        s.device.lines.waitMs(s.chip.delay[2]);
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

    bool prepareErase(Session& s) const override {
        s.calibration.osccalForErase = -1;
        s.calibration.eraseDropsOsccal = false;
        return !readProtection(s).code() || osccalForProtectedChip(s);
    }

    // The calibration as read goes to the recovery file, for an erase once it is protected.
    void noteRead(Session& s, const MemoryImages& chip) const override {
        int osccal = -1;
        int bandgap = map14::kBandgapBits;
        for (const MemoryCell& cell : chip.program)
            if (cell.present && cell.address == s.chip.program) osccal = cell.value;
        for (const MemoryCell& cell : chip.config)
            if (cell.present && cell.address == s.chip.config) bandgap = cell.value & map14::kBandgapBits;
        if (isCalibrationWord(osccal)) keepCalibrationRecord(s, osccal, bandgap);
    }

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
    ProtectionBits protectionDefaults() const override { return {kCodeProtectBit, 0, {}, kDataProtectBit}; }

    int blankCheckedConfigBits(const ChipDefinition& chip) const override {
        return Pic14Algorithm::blankCheckedConfigBits(chip) & ~map14::kBandgapBits;
    }
};

}  // namespace

const Algorithm& calibrated14Algorithm() {
    static const Calibrated14 algorithm;
    return algorithm;
}
