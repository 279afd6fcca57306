/*
 * Writes a 14-bit chip from the session's images: program memory, data EEPROM, then the
 * configuration area, each as a walk with a cell function as its visit. Cell functions return
 * false to go on and pass on reportMismatch's answer when the read-back differs. The erase cycle
 * counter is read before the algorithm's preparation, which may erase it, and stored raised by one
 * at the end. Protection can be programmed separately by protect14, and writeChip sets the supply
 * voltage before handing over to the chip type's algorithm.
 */
#include <cstdio>

#include "board/Shutdown.h"
#include "model/AddressMap.h"
#include "engine/Commands.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Recovery.h"
#include "ops/Walk14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"
#include "platform/Progress.h"

namespace {

// Reading, programming and reading back all happen at one counter position, so no stepping is
// needed between them. A word that already matches is not programmed.
bool writeProgramCell(Session& s, const MemoryCell& cell) {
    if (isKeptCalibration(s, cell, "written")) return false;
    if (s.engine().readWord() == cell.value) {
        progress("Skiping at adress: %04x\r", cell.address);
        return false;
    }
    progress("Writing at adress: %04x\r", cell.address);
    s.algorithm().programCell(s, cell.address, cell.value);
    const int actual = s.engine().readWord();
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::program, cell.address, cell.value, actual);
}

// Rows: the words go to the latches, one cycle programs the row, and the read-back follows
// in a walk of its own (the counter has left the row's first words by then).
RowLoad loadProgramCell(Session& s, const MemoryCell& cell) {
    if (isKeptCalibration(s, cell, "written")) return RowLoad::skipped;
    // A matching word is not loaded; if that holds for the whole row, walkProgramRows runs no
    // programming cycle for it.
    if (s.engine().readWord() == cell.value) {
        printf("Skiping at adress: %04x\r", cell.address);
        return RowLoad::skipped;
    }
    printf("Writing at adress: %04x\r", cell.address);
    s.engine().sendCommandWithData(pic14::kLoadProgramData, cell.value);
    return RowLoad::loaded;
}

void programRow(Session& s) { s.algorithm().programRow(s); }

// Asks the algorithm directly instead of isKeptCalibration, because the loading walk has already
// dealt with the notice.
bool checkWrittenCell(Session& s, const MemoryCell& cell) {
    if (s.algorithm().isCalibrationCell(s.chip, cell.address)) return false;
    const int actual = s.engine().readWord();
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::program, cell.address, cell.value, actual);
}

// Chips that program one word at a time verify inside the same walk. For rows, the power-down lets
// the second walk enter program memory afresh and start from address 0.
bool writeProgramMemory(Session& s) {
    const int rowWords = s.algorithm().rowWords(s.chip);
    if (rowWords <= 1) return walkRegion(s, Region14::program, writeProgramCell);
    if (!walkProgramRows(s, rowWords, loadProgramCell, programRow)) return false;
    s.board().powerDown();
    return walkRegion(s, Region14::program, checkWrittenCell);
}

bool writeEepromCell(Session& s, const MemoryCell& cell) {
    // The cell is 8 bits wide but is read as a word, so the upper bits are dropped: a reading of
    // 0x3F5A compares as 0x5A.
    if ((s.engine().readWord() & 0xFF) == cell.value) {
        progress("Skiping at adress: %04x\r", cell.address);
        return false;
    }
    progress("Writing at adress: %04x\r", cell.address);
    s.algorithm().programCell(s, cell.address, cell.value);
    const int actual = s.engine().readWord() & 0xFF;
    if (actual == cell.value) return false;
    return reportMismatch(s, Region14::eeprom, cell.address, cell.value, actual);
}

// The value goes through the algorithm's adjustments first, and the read-back is compared with
// what was sent, not with the file's word. Otherwise protection bits held at 1 would be reported
// as mismatches. Unlike the other cell functions, this one programs without reading first.
bool writeConfigCell(Session& s, const MemoryCell& cell) {
    const ChipDefinition& c = s.chip;
    if (c.count != 0 && cell.address == c.count) return false;  // written at the end instead
    if (isKeptCalibration(s, cell, "written")) return false;
    const bool configWord = cell.address == c.config;
    int value = cell.value;
    if (configWord) value = s.algorithm().programmedConfigWord(s, value);
    else if (c.config2 != 0 && cell.address == c.config2) value &= c.mask2;
    if (s.protection.holdProtection) value = s.algorithm().unprotectedConfig(s, cell.address, value);
    progress("Writing at adress: %04x\r", cell.address);
    s.algorithm().programCell(s, cell.address, value);
    const int mask = configBitsCompared(c, cell.address);
    value &= mask;
    const int actual = s.engine().readWord() & mask;
    if (actual == value) return false;
    return reportMismatch(s, Region14::config, cell.address, value, actual);
}

// A count address of 0 means there is no counter cell to write. The total is printed only when
// writeCycleCounter reports success.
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
    if (operationStopped(s)) return;
    s.algorithm().prepareWrite(s);
    if (portAccessFailed(s) || eraseRefused(s)) return;
    // The && chain keeps the order and skips the later regions once a walk returns false.
    const bool complete = writeProgramMemory(s) &&
                          walkRegion(s, Region14::eeprom, writeEepromCell) &&
                          walkRegion(s, Region14::config, writeConfigCell);
    if (complete) {
        s.board().powerDown();
        rewritableLine("Writing complete.      \r");
    } else if (interruptStopRequested()) {
        s.board().powerDown();  // the counter write starts from a fresh power-up
    }
    // After an incomplete write the counter is stored only if the algorithm erases before writing;
    // without an erase the old count still stands in the chip. A failed port rules out storing it
    // in either case.
    if ((complete || s.algorithm().erasesBeforeWrite()) && !portAccessFailed(s)) storeIncrementedCounter(s);
    closeRecoveryNote(s);
}

// Takes the configuration word without unprotectedConfig, so the protection bits held back by
// writeConfigCell are now programmed as the file has them.
bool protect14(Session& s) {
    const ChipDefinition& c = s.chip;
    int value = 0;
    for (const MemoryCell& cell : s.images.config)
        if (cell.present && cell.address == c.config) value = s.algorithm().programmedConfigWord(s, cell.value);
    s.engine().setSpace(MemorySpace::config);
    s.board().powerUp();
    loadConfigurationAddress(s);
    // Called only to move the counter; the word read is discarded. For a configuration word at
    // 0x2007 that is 7 steps from 0x2000, and programCell and the read-back then work on that same
    // cell.
    s.engine().advanceAndRead(c.config - map14::kConfigBase);
    s.algorithm().programCell(s, c.config, value);
    const int actual = s.engine().readWord() & c.mask[0];
    s.board().powerDown();
    // Both sides are cut to the mask, so bits outside it cannot cause a mismatch.
    if (actual == (value & c.mask[0])) return true;
    reportMismatch(s, Region14::config, c.config, value & c.mask[0], actual);
    return false;
}

// write14 does not set the voltage itself, so this has to come before the algorithm's write.
void writeChip(Session& s) {
    s.board().setVdd(s.settings.vddvar[kWorkingVdd]);
    s.algorithm().write(s);
}
