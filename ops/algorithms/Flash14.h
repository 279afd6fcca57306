// What the newer 14-bit parts (families 5 to 7) share: program memory in rows of the type's
// latch, words after the configuration word (a second configuration word, a calibration
// word), programming that only clears bits (so a write erases the chip first).
#pragma once
#include "ops/algorithms/Pic14Algorithm.h"

class Flash14Algorithm : public Pic14Algorithm {
public:
    int rowWords(const ChipDefinition& chip) const override { return chip.latch; }
    void prepareWrite(Session& s) const override;
    bool erasesBeforeWrite() const override { return true; }
    bool isCalibrationCell(const ChipDefinition& chip, int address) const override {
        return chip.calib != 0 && address == chip.calib;
    }
    // The configuration area, then the second configuration word and the calibration word.
    void showConfiguration(Session& s) const override;

    // The erases of the parts with Chip Erase 31 (families 6, 7): EP and ED by the bulk
    // erases run by 8 ... 23, EA by the chip erase.
    void eraseProgram(Session& s) const override;
    void eraseData(Session& s) const override;
    void eraseAll(Session& s) const override;
};

// The time of a configuration word: delay[3], a program word's when not given.
int configWordMs(const ChipDefinition& chip);
// command, the wait of ms, then End Programming 23 and the hold after it.
void endedCycle(Session& s, int command, int ms);
// Load Configuration with 0x3FFF: the address counter on 0x2000, before an erase that takes
// the ID words too.
void loadErasedConfiguration(Session& s);
