// Family 5 (16F627A/628A/648A, 12F683/16F684/16F688, 16F882-887): Load Configuration, then
// Bulk Erase Program (9) and Data Memory (11), each self-timed; Begin Programming (8) only
// clears bits, internally timed, a row of the latch at a time. The calibration word of the
// configuration area survives every erase: read first, noted in the recovery file, compared
// after and programmed back when it changed.
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Errors.h"
#include "ops/Recovery.h"
#include "ops/Walk14.h"
#include "ops/algorithms/Flash14.h"
#include "ops/algorithms/Registry.h"

using namespace pic14;

namespace {

void powerCycle(Session& s) {
    s.board().powerDown();
    s.board().powerUp();
}

// The counter on the calibration word, in a power cycle of its own: with the counter there
// a bulk erase would take the word too.
void reachCalibrationWord(Session& s) {
    powerCycle(s);
    s.engine().setSpace(MemorySpace::config);
    loadConfigurationAddress(s);
    for (int address = map14::kConfigBase; address < s.chip.calib; ++address) s.engine().incrementAddress();
}

int readCalibrationWord(Session& s) {
    reachCalibrationWord(s);
    const int word = s.engine().readWord();
    powerCycle(s);
    return word;
}

// The word read back after the erase, programmed again when it differs; a word that does
// not come back is told with the saved value and counted, and the recovery file stays.
void restoreCalibrationWord(Session& s, int word) {
    reachCalibrationWord(s);
    int now = s.engine().readWord();
    if (now != word) {
        s.algorithm().programCell(s, s.chip.calib, word);
        now = s.engine().readWord();
    }
    if (now == word) return;
    printf("\nCalibration word 0x%04X not restored: the chip reads 0x%04X\n", word, now);
    noteRestoreFailed(s);
    ++s.tally.errorTotal;
}

void eraseProgramStep(Session& s) {
    loadErasedConfiguration(s);
    s.engine().sendCommand(kBulkEraseProgram);
    s.device.lines.waitMs(s.chip.delay[2]);
}

void eraseAllStep(Session& s) {
    eraseProgramStep(s);
    s.engine().sendCommand(kBulkEraseData);
    s.device.lines.waitMs(s.chip.delay[2]);
}

// No interrupt stops it half way.
void eraseKeepingCalibration(Session& s, void (*eraseStep)(Session&)) {
    int word = -1;
    if (s.chip.calib != 0) {
        word = readCalibrationWord(s);
        if (portAccessFailed(s)) return;
        recoverCalibrationWord(s, word);
    }
    if (!saveCalibrationNote(s, word)) return;
    eraseStep(s);
    if (word >= 0 && word != map14::kErasedWord) restoreCalibrationWord(s, word);
}

class ConfigErase14 : public Flash14Algorithm {
public:
    void eraseProgram(Session& s) const override { eraseKeepingCalibration(s, eraseProgramStep); }
    void eraseData(Session& s) const override {
        s.engine().sendCommand(kBulkEraseData);
        s.device.lines.waitMs(s.chip.delay[2]);
    }
    void eraseAll(Session& s) const override { eraseKeepingCalibration(s, eraseAllStep); }
    bool notesCounterOnErase() const override { return false; }

    // 8 programs program words, ID and configuration words alike; the configuration words
    // with their own time.
    void programCell(Session& s, int address, int value) const override {
        const ChipDefinition& c = s.chip;
        const bool configWord = address == c.config || (c.config2 != 0 && address == c.config2);
        if (address >= map14::kEepromBase || !configWord) {
            Flash14Algorithm::programCell(s, address, value);
            return;
        }
        s.engine().sendCommandWithData(kLoadProgramData, value);
        s.engine().sendCommand(kBeginProgramming);
        s.device.lines.waitMs(configWordMs(c));
    }
    void programRow(Session& s) const override {
        s.engine().sendCommand(kBeginProgramming);
        s.device.lines.waitMs(s.chip.delay[0]);
    }
};

}  // namespace

const Algorithm& configErase14Algorithm() {
    static const ConfigErase14 algorithm;
    return algorithm;
}
