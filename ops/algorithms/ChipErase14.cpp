// Family 6 (16F873A/874A/876A/877A): Chip Erase (31) after Load Configuration; program memory
// in rows of 8 words by Begin Programming Only (24), externally timed and ended by 23, as the
// ID words; the configuration word and the EEPROM by Begin Erase/Programming (8), internally
// timed.
#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/algorithms/Flash14.h"
#include "ops/algorithms/Registry.h"

using namespace pic14;

namespace {

class ChipErase14 : public Flash14Algorithm {
public:
    void programCell(Session& s, int address, int value) const override {
        if (address >= map14::kEepromBase) {
            Flash14Algorithm::programCell(s, address, value);
            return;
        }
        s.engine().sendCommandWithData(kLoadProgramData, value);
        if (address == s.chip.config) {
            s.engine().sendCommand(kBeginProgramming);
            s.device.lines.waitMs(configWordMs(s.chip));
        } else {
            endedCycle(s, kBeginProgrammingOnly, s.chip.delay[0]);
        }
    }
    void programRow(Session& s) const override { endedCycle(s, kBeginProgrammingOnly, s.chip.delay[0]); }
};

}  // namespace

const Algorithm& chipErase14Algorithm() {
    static const ChipErase14 algorithm;
    return algorithm;
}
