// EP, ED, EA: the lines and power cycle around each algorithm's erase, and the cycle counter.
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Recovery.h"
#include "ops/Walk14.h"
#include "ops/algorithms/Algorithm.h"

using namespace pic14;

namespace {

constexpr int kEraseDoneMs = 5;  // after an erase's power-down

// Before an erase that takes a chip's counter word: the counter goes to the recovery file.
void noteCounter(Session& s) {
    if (s.chip.count != 0 && s.algorithm().notesCounterOnErase()) saveRecoveryNote(s, -1, -1);
}

// Steps the address counter from the configuration base to the counter word, never back.
void reachCounterWord(Session& s, int countAddress) {
    s.board().powerUp();
    loadConfigurationAddress(s);
    for (int address = map14::kConfigBase; address < countAddress; ++address) s.engine().sendCommand(kIncrementAddress);
}

// Programs word into the counter word and reads it back; a word that did not take is said
// and counted.
bool storeCounterWord(Session& s, int countAddress, int word) {
    reachCounterWord(s, countAddress);
    // The word holds 14 bits; the stop bit of the frame stays 0.
    s.engine().sendCommandWithData(kLoadProgramData, word);
    s.engine().sendCommand(kBeginProgramming);
    s.device.lines.waitMs(s.chip.delay[0]);
    if (s.engine().framing.endProgramming) s.engine().sendCommand(kEndProgramming);
    const int stored = s.engine().readData(kReadProgramData) & map14::kWordMask;
    s.board().powerDown();
    if (stored == word) return true;
    printf("\rcycle counter not stored: the chip reads 0x%04X", stored);
    ++s.tally.errorTotal;
    return false;
}

}  // namespace

void eraseProgramMemory(Session& s) {
    s.board().powerUp();
    printf("Erasing program and config memory...");
    noteCounter(s);
    s.algorithm().eraseProgram(s);
    printf("done\r\n");
    s.board().powerDown();
    s.device.lines.waitMs(kEraseDoneMs);
}

void eraseDataMemory(Session& s) {
    if (!hasEeprom(s)) return;
    s.board().powerUp();
    printf("Erasing EEPROM data...");
    s.algorithm().eraseData(s);
    printf("done\r\n");
    s.board().powerDown();
    s.device.lines.waitMs(kEraseDoneMs);
}

void eraseAllMemory(Session& s) {
    s.board().powerUp();
    printf("Erasing all memory...");
    noteCounter(s);
    s.algorithm().eraseAll(s);
    s.board().powerDown();
    printf("done\r\n");
}

void readCycleCounter(Session& s, int countAddress) {
    if (countAddress == 0) return;
    reachCounterWord(s, countAddress);
    s.counter.counterWord = s.engine().readData(kReadProgramData);
    s.board().powerDown();
    s.counter.cycleCounter = s.counter.counterWord;
    // An erased word (a new or erased chip) has counted no cycle yet, unless an erase that
    // did not finish left the count in the recovery file (EP and EA then put that back).
    if (s.counter.cycleCounter == map14::kErasedWord) {
        s.counter.cycleCounter = 0;
        recoverCycleCounter(s);
        if (s.counter.cycleCounter != 0) s.counter.counterWord = s.counter.cycleCounter;
    }
}

bool writeCycleCounter(Session& s, int countAddress) {
    if (countAddress == 0) return true;
    return storeCounterWord(s, countAddress, s.counter.cycleCounter & map14::kWordMask);
}

void restoreCycleCounter(Session& s, int countAddress) {
    if (countAddress != 0) storeCounterWord(s, countAddress, s.counter.counterWord & map14::kWordMask);
}
