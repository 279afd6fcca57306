// Family 7 (16F87/88, 16F818/819): as family 6 with rows of 4 words, but every programming
// cycle ended by End Programming 23: program memory, ID and configuration words by Begin
// Programming Only (24), the EEPROM by Begin Programming (8).
#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/algorithms/Flash14.h"
#include "ops/algorithms/Registry.h"

using namespace pic14;

namespace {

class EndedRows14 : public Flash14Algorithm {
public:
    void programCell(Session& s, int address, int value) const override {
        const bool eeprom = address >= map14::kEepromBase;
        s.engine().sendCommandWithData(eeprom ? kLoadDataMemory : kLoadProgramData, value);
        if (eeprom) endedCycle(s, kBeginProgramming, s.chip.delay[1]);
        else endedCycle(s, kBeginProgrammingOnly, address >= map14::kConfigBase ? configWordMs(s.chip) : s.chip.delay[0]);
    }
    void programRow(Session& s) const override { endedCycle(s, kBeginProgrammingOnly, s.chip.delay[0]); }
};

}  // namespace

const Algorithm& endedRows14Algorithm() {
    static const EndedRows14 algorithm;
    return algorithm;
}
