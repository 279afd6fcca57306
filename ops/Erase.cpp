#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Recovery.h"
#include "ops/Walk14.h"

using namespace pic14;

namespace {

constexpr int kEraseDoneMs = 5;           // after an erase's power-down
constexpr int kFamily2EraseAllMs = 100;
constexpr int kFamily4EraseStepMs = 20;   // each of the two bulk erases of EA
constexpr int kPic18EraseHoldMs = 10;

void bulkEraseSetup(SerialProgrammer& engine) {
    engine.sendCommand(kBulkEraseSetup1);
    engine.sendCommand(kBulkEraseSetup2);
}

// Family 1: load 0x3FFF with loadCommand (program or data memory), then the erase cycle.
void family1Erase(Session& s, int loadCommand) {
    s.engine.sendCommandWithData(loadCommand, map14::kErasedWord);
    bulkEraseSetup(s.engine);
    s.engine.sendCommand(kBeginProgramming);
    s.lines.waitMs(s.chip.delay[2]);
    bulkEraseSetup(s.engine);
}

// Family 1: with the counter at the configuration word the erase takes program memory,
// configuration and ID words; then data memory.
void family1EraseAll(Session& s) {
    s.engine.sendCommandWithData(kLoadConfiguration, map14::kErasedWord);
    for (int i = 0; i < map14::kConfigWordStep; ++i) s.engine.sendCommand(kIncrementAddress);
    bulkEraseSetup(s.engine);
    s.engine.sendCommand(kBeginProgramming);
    s.lines.waitMs(s.chip.delay[2]);
    bulkEraseSetup(s.engine);
    s.lines.waitMs(s.chip.delay[2]);
    family1Erase(s, kLoadDataMemory);
}

void family2EraseProgram(Session& s) {
    s.engine.sendCommand(kBulkEraseProgram);
    s.lines.waitMs(s.chip.delay[2]);
}

void family2EraseAll(Session& s) {
    s.engine.sendCommand(kBulkEraseProgram);
    s.lines.waitMs(kFamily2EraseAllMs);
}

void family4EraseProgramStep(Session& s) {
    s.board.powerUp();
    s.engine.sendCommand(kBulkEraseProgram);
    s.lines.waitMs(s.chip.delay[2]);
    s.board.powerDown();
}

void family4EraseAllStep(Session& s) {
    s.board.powerUp();
    loadConfigurationAddress(s);
    s.engine.sendCommand(kBulkEraseProgram);
    s.lines.waitMs(kFamily4EraseStepMs);
    s.engine.sendCommand(kBulkEraseData);
    s.lines.waitMs(kFamily4EraseStepMs);
    s.board.powerDown();
}

// The restored values read back: a difference is told with the saved values, so that the
// user can write them back by hand, and counts as a mismatch.
void checkRestored(Session& s, int osccal, int bandgap, int osccalNow, int bandgapNow) {
    if (osccalNow == osccal && bandgapNow == bandgap) return;
    printf("\nOSCCAL 0x%04X and bandgap bits %X not restored: the chip reads 0x%04X, %X\n", osccal, bandgap >> 12,
           osccalNow, bandgapNow >> 12);
    s.calibrationRestoreFailed = true;
    ++s.errorTotal;
}

// Family 4: the erase clears the OSCCAL word and the bandgap bits; both are read first, noted
// in the recovery file, programmed back and read back. No interrupt stops it half way.
// Leaves the chip powered; the caller powers it down.
void family4SaveEraseRestore(Session& s, void (*eraseStep)(Session&)) {
    const ChipDefinition& c = s.chip;
    s.engine.setSpace(MemorySpace::program);
    s.board.powerUp();
    int osccal = s.engine.advanceAndRead(c.program);
    s.board.powerDown();
    int bandgap = readBandgapBits(s);
    recoverCalibration(s, osccal, bandgap);
    if (!isCalibrationWord(osccal))
        printf("\nOSCCAL word 0x%04X is not a calibration value; it is kept as it is\n", osccal);
    s.savedBandgap = bandgap;
    saveRecoveryNote(s, osccal, bandgap);

    eraseStep(s);

    s.engine.setSpace(MemorySpace::program);
    s.board.powerUp();
    s.engine.advanceAndProgram(osccal, c.delay[0], c.program);
    const int osccalNow = s.engine.readWord();
    s.board.powerDown();

    s.engine.setSpace(MemorySpace::config);
    s.board.powerUp();
    loadConfigurationAddress(s);
    const int word = s.engine.advanceAndRead(map14::kConfigWordStep);
    s.engine.programWord((word & c.mask[0]) | bandgap, c.delay[0]);
    checkRestored(s, osccal, bandgap, osccalNow, s.engine.readWord() & map14::kBandgapBits);
}

// Before an erase that takes a chip's counter word: the counter goes to the recovery file.
void noteCounter(Session& s) {
    if (s.chip.count != 0 && s.chip.family != Family::calibrated14) saveRecoveryNote(s, -1, -1);
}

// PIC18: one bulk erase by control code, finished by a NOP with the erase hold.
void pic18Erase(Session& s, int code, int holdMs) {
    s.engine.setTablePointer(pic18::kEraseControl);
    s.engine.sendCommandWithData(pic18::kTableWrite, code);
    s.engine.core(pic18::kNop);
    s.engine.programHold(Hold::afterClock, holdMs);
}

void pic18EraseProgram(Session& s) {
    printf("Erasing Boot Block...");
    pic18Erase(s, pic18::kEraseBootBlock, kPic18EraseHoldMs);
    printf("done\r\n");
    const int panels = (s.chip.program + 1) / map18::kPanelBytes;
    for (int k = 0; k < panels; ++k) {
        printf("Erasing Panel   #%d...", k + 1);
        pic18Erase(s, pic18::kErasePanel + k, kPic18EraseHoldMs);
        printf("done\r\n");
    }
}

// Steps the address counter from the configuration base to the counter word, never back.
void reachCounterWord(Session& s, int countAddress) {
    s.board.powerUp();
    loadConfigurationAddress(s);
    for (int address = map14::kConfigBase; address < countAddress; ++address) s.engine.sendCommand(kIncrementAddress);
}

// Programs word into the counter word and reads it back; a word that did not take is said
// and counted.
bool storeCounterWord(Session& s, int countAddress, int word) {
    reachCounterWord(s, countAddress);
    // The word holds 14 bits; the stop bit of the frame stays 0.
    s.engine.sendCommandWithData(kLoadProgramData, word);
    s.engine.sendCommand(kBeginProgramming);
    s.lines.waitMs(s.chip.delay[0]);
    if (s.chip.family == Family::endCommand14) s.engine.sendCommand(kEndProgramming);
    const int stored = s.engine.readData(kReadProgramData) & map14::kWordMask;
    s.board.powerDown();
    if (stored == word) return true;
    printf("\rcycle counter not stored: the chip reads 0x%04X", stored);
    ++s.errorTotal;
    return false;
}

}  // namespace

void eraseProgramMemory(Session& s) {
    s.board.powerUp();
    printf("Erasing program and config memory...");
    noteCounter(s);
    switch (s.chip.family) {
        case Family::bulkErase14: family1Erase(s, kLoadProgramData); break;
        case Family::endCommand14: family2EraseProgram(s); break;
        case Family::pic18: pic18EraseProgram(s); break;
        case Family::calibrated14:
            family4SaveEraseRestore(s, family4EraseProgramStep);
            s.board.powerDown();
            break;
        default: break;
    }
    printf("done\r\n");
    s.board.powerDown();
    s.lines.waitMs(kEraseDoneMs);
}

void eraseDataMemory(Session& s) {
    if (!hasEeprom(s)) return;
    s.board.powerUp();
    printf("Erasing EEPROM data...");
    switch (s.chip.family) {
        case Family::bulkErase14: family1Erase(s, kLoadDataMemory); break;
        case Family::pic18: pic18Erase(s, pic18::kEraseEeprom, s.chip.delay[2]); break;
        case Family::calibrated14:
            s.engine.sendCommand(kBulkEraseData);
            s.lines.waitMs(s.chip.delay[2]);
            break;
        default: break;  // family 2 has no data memory erase
    }
    printf("done\r\n");
    s.board.powerDown();
    s.lines.waitMs(kEraseDoneMs);
}

void eraseAllMemory(Session& s) {
    s.board.powerUp();
    printf("Erasing all memory...");
    noteCounter(s);
    switch (s.chip.family) {
        case Family::bulkErase14: family1EraseAll(s); break;
        case Family::endCommand14: family2EraseAll(s); break;
        case Family::pic18: pic18Erase(s, pic18::kEraseChip, kPic18EraseHoldMs); break;
        case Family::calibrated14: family4SaveEraseRestore(s, family4EraseAllStep); break;
        default: break;
    }
    s.board.powerDown();
    printf("done\r\n");
}

void readCycleCounter(Session& s, int countAddress) {
    if (countAddress == 0) return;
    reachCounterWord(s, countAddress);
    s.counterWord = s.engine.readData(kReadProgramData);
    s.board.powerDown();
    s.cycleCounter = s.counterWord;
    // An erased word (a new or erased chip) has counted no cycle yet, unless an erase that
    // did not finish left the count in the recovery file (EP and EA then put that back).
    if (s.cycleCounter == map14::kErasedWord) {
        s.cycleCounter = 0;
        recoverCycleCounter(s);
        if (s.cycleCounter != 0) s.counterWord = s.cycleCounter;
    }
}

bool writeCycleCounter(Session& s, int countAddress) {
    if (countAddress == 0) return true;
    return storeCounterWord(s, countAddress, s.cycleCounter & map14::kWordMask);
}

void restoreCycleCounter(Session& s, int countAddress) {
    if (countAddress != 0) storeCounterWord(s, countAddress, s.counterWord & map14::kWordMask);
}
