#include <cstdio>

#include "board/Shutdown.h"
#include "model/AddressMap.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Recovery.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"
#include "platform/Progress.h"

namespace {

bool writeProgramCell(Session& s, const MemoryCell& cell) {
    if (isKeptCalibration(s, cell, "written")) return false;
    if (s.engine().readWord() == cell.value) {
        progress("Skiping at adress: %04x\r", cell.address);
        return false;
    }
    progress("Writing at adress: %04x\r", cell.address);
    s.engine().programWord(cell.value, s.chip.delay[0]);
    const int actual = s.engine().readWord();
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::program, cell.address, cell.value, actual);
}

bool writeEepromCell(Session& s, const MemoryCell& cell) {
    if ((s.engine().readWord() & 0xFF) == cell.value) {
        progress("Skiping at adress: %04x\r", cell.address);
        return false;
    }
    progress("Writing at adress: %04x\r", cell.address);
    s.engine().programWord(cell.value, s.chip.delay[1]);
    const int actual = s.engine().readWord() & 0xFF;
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::eeprom, cell.address, cell.value, actual);
}

bool writeConfigCell(Session& s, const MemoryCell& cell) {
    const ChipDefinition& c = s.chip;
    if (c.count != 0 && cell.address == c.count) return false;  // written at the end instead
    const bool configWord = cell.address == c.config;
    int value = cell.value;
    if (configWord) value = s.algorithm().programmedConfigWord(s, value);
    if (s.protection.holdProtection) value = s.algorithm().unprotectedConfig(s, cell.address, value);
    progress("Writing at adress: %04x\r", cell.address);
    s.engine().programWord(value, c.delay[0]);
    int actual = s.engine().readWord();
    if (configWord) {
        value &= c.mask[0];
        actual &= c.mask[0];
    }
    if (actual == value) return false;
    return reportMismatch(s, Region14::config, cell.address, value, actual);
}

void storeIncrementedCounter(Session& s) {
    if (s.chip.count == 0) return;
    printf("\nWriting cycle counter...");
    ++s.counter.cycleCounter;
    if (writeCycleCounter(s, s.chip.count)) printf("\rTotal Erase/Write cycle: %d", s.counter.cycleCounter);
}

}  // namespace

// Program memory, data EEPROM, configuration area. A break-off or an interrupt after an
// opening erase still stores the counter: the erase has cleared it and the chip went through
// a cycle. An interrupt before the erase stops the write with the chip untouched.
void write14(Session& s) {
    startErrorCount(s);
    startCalibrationNotice(s);
    readCycleCounter(s, s.chip.count);
    if (interruptStopRequested()) return;
    s.algorithm().prepareWrite(s);
    const bool complete = walkRegion(s, Region14::program, writeProgramCell) &&
                          walkRegion(s, Region14::eeprom, writeEepromCell) &&
                          walkRegion(s, Region14::config, writeConfigCell);
    if (complete) {
        s.board().powerDown();
        rewritableLine("Writing complete.      \r");
    } else if (interruptStopRequested()) {
        s.board().powerDown();  // the counter write starts from a fresh power-up
    }
    if ((complete || s.algorithm().erasesBeforeWrite()) && !portAccessFailed(s)) storeIncrementedCounter(s);
    closeRecoveryNote(s);
}

bool protect14(Session& s) {
    const ChipDefinition& c = s.chip;
    int value = 0;
    for (const MemoryCell& cell : s.images.config)
        if (cell.present && cell.address == c.config) value = s.algorithm().programmedConfigWord(s, cell.value);
    s.engine().setSpace(MemorySpace::config);
    s.board().powerUp();
    loadConfigurationAddress(s);
    s.engine().advanceAndRead(c.config - map14::kConfigBase);
    s.engine().programWord(value, c.delay[0]);
    const int actual = s.engine().readWord() & c.mask[0];
    s.board().powerDown();
    if (actual == (value & c.mask[0])) return true;
    reportMismatch(s, Region14::config, c.config, value & c.mask[0], actual);
    return false;
}

void writeChip(Session& s) {
    s.board().setVdd(s.settings.vddvar[kWorkingVdd]);
    s.algorithm().write(s);
}
