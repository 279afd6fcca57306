#include "ops/algorithms/Flash14.h"

#include <algorithm>
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Operations.h"
#include "ops/Read14.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"

using namespace pic14;

namespace {

constexpr int kEndHoldMs = 1;  // after End Programming, before the next clock (0.1 ms needed)

}  // namespace

void Flash14Algorithm::prepareWrite(Session& s) const { eraseAllMemory(s); }

void Flash14Algorithm::showConfiguration(Session& s) const {
    listConfigArea(s);  // leaves the counter on 0x2008
    const ChipDefinition& c = s.chip;
    const int last = std::max(c.config2, c.calib);
    for (int address = map14::kFirstExtraWord; address <= last; ++address) {
        const int w = read14::programWord(s.engine());
        if (address == c.config2) {
            printf("\n\nConfig word 2 (%04X): ", w);
            printMaskedBits(w, 14, c.mask2);
        }
        if (address == c.calib) printf("\n\nCalibration 0x%04X", w);
        s.engine().incrementAddress();
    }
    printf("\n");
}

int configWordMs(const ChipDefinition& chip) { return chip.delay[3] > 0 ? chip.delay[3] : chip.delay[0]; }

void endedCycle(Session& s, int command, int ms) {
    s.engine().sendCommand(command);
    s.device.lines.waitMs(ms);
    s.engine().sendCommand(kEndProgrammingOnly);
    s.device.lines.waitMs(kEndHoldMs);
}

void loadErasedConfiguration(Session& s) { s.engine().sendCommandWithData(kLoadConfiguration, map14::kErasedWord); }

// Bulk Erase Program or Data Memory (code), run by Begin Programming ... 23; from
// configuration space the program erase takes the ID words too.
void Flash14Algorithm::eraseProgram(Session& s) const {
    loadErasedConfiguration(s);
    s.engine().sendCommand(kBulkEraseProgram);
    endedCycle(s, kBeginProgramming, s.chip.delay[2]);
}

void Flash14Algorithm::eraseData(Session& s) const {
    s.engine().sendCommand(kBulkEraseData);
    endedCycle(s, kBeginProgramming, s.chip.delay[2]);
}

// From configuration space: program memory, configuration and ID words, EEPROM.
void Flash14Algorithm::eraseAll(Session& s) const {
    loadErasedConfiguration(s);
    s.engine().sendCommand(kChipErase);
    s.device.lines.waitMs(s.chip.delay[2]);
}
