#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ParallelPort.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/Walk14.h"

namespace {

constexpr int kConfigBase = 0x2000;

void send(int command) { serialProgrammer.sendCommand(command); }
void send(int command, int data) { serialProgrammer.sendCommandWithData(command, data); }
void bulkEraseSetup() {
    send(kBulkEraseSetup1);
    send(kBulkEraseSetup2);
}

// Family 1: load 0x3FFF with loadCommand (program or data memory), then the erase cycle.
void family1Erase(int loadCommand) {
    send(loadCommand, 0x3FFF);
    bulkEraseSetup();
    send(kBeginProgramming);
    delayMs(chip().delay[2]);
    bulkEraseSetup();
}

// Family 1: with the counter at the configuration word the erase takes program memory,
// configuration and ID words; then data memory.
void family1EraseAll() {
    send(kLoadConfiguration, 0x3FFF);
    for (int i = 0; i < 7; ++i) send(kIncrementAddress);
    bulkEraseSetup();
    send(kBeginProgramming);
    delayMs(chip().delay[2]);
    bulkEraseSetup();
    delayMs(chip().delay[2]);
    family1Erase(kLoadDataMemory);
}

void family2EraseProgram() {
    send(kBulkEraseProgram);
    delayMs(chip().delay[2]);
}

void family2EraseAll() {
    send(kBulkEraseProgram);
    delayMs(100);
}

void family4EraseProgramStep() {
    programmerBoard.powerUp();
    send(kBulkEraseProgram);
    delayMs(chip().delay[2]);
    programmerBoard.powerDown();
}

void family4EraseAllStep() {
    programmerBoard.powerUp();
    loadConfigurationAddress();
    send(kBulkEraseProgram);
    delayMs(20);
    send(kBulkEraseData);
    delayMs(20);
    programmerBoard.powerDown();
}

// Family 4: the erase clears the OSCCAL word and the bandgap bits; both are read first and
// programmed back. Leaves the chip powered; the caller powers it down.
void family4SaveEraseRestore(void (*eraseStep)()) {
    const ChipDefinition& c = chip();
    serialProgrammer.setSpace(kProgramSpace);
    programmerBoard.powerUp();
    const int osccal = serialProgrammer.advanceAndRead(c.program);
    programmerBoard.powerDown();
    const int bandgap = readBandgapBits();

    eraseStep();

    serialProgrammer.setSpace(kProgramSpace);
    programmerBoard.powerUp();
    serialProgrammer.advanceAndProgram(osccal, c.delay[0], c.program);
    programmerBoard.powerDown();

    serialProgrammer.setSpace(kConfigSpace);
    programmerBoard.powerUp();
    loadConfigurationAddress();
    const int word = serialProgrammer.advanceAndRead(7);
    serialProgrammer.programWord((word & c.mask[0]) | bandgap, c.delay[0]);
}

// PIC18: one bulk erase by control code, finished by a NOP with the erase hold.
void pic18Erase(int code, int holdMs) {
    serialProgrammer.setTablePointer(pic18::kEraseControl);
    send(pic18::kTableWrite, code);
    send(pic18::kCoreInstruction, 0);
    serialProgrammer.programHold(0, holdMs);
}

void pic18EraseProgram() {
    printf("Erasing Boot Block...");
    pic18Erase(pic18::kEraseBootBlock, 10);
    printf("done\r\n");
    const int panels = (chip().program + 1) / pic18::kPanelBytes;
    for (int k = 0; k < panels; ++k) {
        printf("Erasing Panel   #%d...", k + 1);
        pic18Erase(pic18::kErasePanel + k, 10);
        printf("done\r\n");
    }
}

// Steps the address counter from the configuration base to the counter word, never back.
void reachCounterWord(int countAddress) {
    programmerBoard.powerUp();
    loadConfigurationAddress();
    for (int address = kConfigBase; address < countAddress; ++address) send(kIncrementAddress);
}

}  // namespace

void eraseProgramMemory() {
    programmerBoard.powerUp();
    printf("Erasing program and config memory...");
    switch (chip().family) {
        case 1: family1Erase(kLoadProgramData); break;
        case 2: family2EraseProgram(); break;
        case 3: pic18EraseProgram(); break;
        case 4:
            family4SaveEraseRestore(family4EraseProgramStep);
            programmerBoard.powerDown();
            break;
        default: break;
    }
    printf("done\r\n");
    programmerBoard.powerDown();
    delayMs(5);
}

void eraseDataMemory() {
    if (!hasEeprom()) return;
    programmerBoard.powerUp();
    printf("Erasing EEPROM data...");
    switch (chip().family) {
        case 1: family1Erase(kLoadDataMemory); break;
        case 3: pic18Erase(pic18::kEraseEeprom, chip().delay[2]); break;
        case 4:
            send(kBulkEraseData);
            delayMs(chip().delay[2]);
            break;
        default: break;  // family 2 has no data memory erase
    }
    printf("done\r\n");
    programmerBoard.powerDown();
    delayMs(5);
}

void eraseAllMemory() {
    programmerBoard.powerUp();
    printf("Erasing all memory...");
    switch (chip().family) {
        case 1: family1EraseAll(); break;
        case 2: family2EraseAll(); break;
        case 3: pic18Erase(pic18::kEraseChip, 10); break;
        case 4: family4SaveEraseRestore(family4EraseAllStep); break;
        default: break;
    }
    programmerBoard.powerDown();
    printf("done\r\n");
}

void readCycleCounter(int countAddress) {
    if (countAddress == 0) return;
    reachCounterWord(countAddress);
    cycleCounter = serialProgrammer.readData(kReadProgramData);
    // An erased word (a new or erased chip) has counted no cycle yet.
    if (cycleCounter == kErasedWord) cycleCounter = 0;
    programmerBoard.powerDown();
}

void writeCycleCounter(int countAddress) {
    if (countAddress == 0) return;
    reachCounterWord(countAddress);
    // The word holds 14 bits; the stop bit of the frame stays 0.
    send(kLoadProgramData, cycleCounter & 0x3FFF);
    send(kBeginProgramming);
    delayMs(chip().delay[0]);
    if (chip().family == 2) send(kEndProgramming);
    programmerBoard.powerDown();
}
