#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Walk14.h"

int cycleCounter = 0;

namespace {

// Family 4: the chip's bandgap bits, programmed in place of the file's.
int savedBandgap = 0;

bool writeProgramCell(const MemoryCell& cell) {
    if (isKeptCalibration(cell, "written")) return false;
    if (serialProgrammer.readWord() == cell.value) {
        printf("Skiping at adress: %04x\r", cell.address);
        return false;
    }
    printf("Writing at adress: %04x\r", cell.address);
    serialProgrammer.programWord(cell.value, chip().delay[0]);
    const int actual = serialProgrammer.readWord();
    if (actual == cell.value) return false;
    return reportMismatch(Region14::program, cell.address, cell.value, actual);
}

bool writeEepromCell(const MemoryCell& cell) {
    if ((serialProgrammer.readWord() & 0xFF) == cell.value) {
        printf("Skiping at adress: %04x\r", cell.address);
        return false;
    }
    printf("Writing at adress: %04x\r", cell.address);
    serialProgrammer.programWord(cell.value, chip().delay[1]);
    const int actual = serialProgrammer.readWord() & 0xFF;
    if (actual == cell.value) return false;
    return reportMismatch(Region14::eeprom, cell.address, cell.value, actual);
}

bool writeConfigCell(const MemoryCell& cell) {
    const ChipDefinition& c = chip();
    if (c.count != 0 && cell.address == c.count) return false;  // written at the end instead
    const bool configWord = cell.address == c.config;
    int value = cell.value;
    if (configWord) value = (value & c.mask[0]) | (c.family == 4 ? savedBandgap : 0);
    printf("Writing at adress: %04x\r", cell.address);
    serialProgrammer.programWord(value, c.delay[0]);
    int actual = serialProgrammer.readWord();
    if (configWord) {
        value &= c.mask[0];
        actual &= c.mask[0];
    }
    if (actual == value) return false;
    return reportMismatch(Region14::config, cell.address, value, actual);
}

void storeIncrementedCounter() {
    if (chip().count == 0) return;
    printf("\nWriting cycle counter...");
    ++cycleCounter;
    writeCycleCounter(chip().count);
    printf("\rTotal Erase/Write cycle: %d", cycleCounter);
}

// What happens before the walk, by family.
void prepareFamily1() {}
void prepareFamily2() { eraseProgramMemory(); }
void prepareFamily4() {
    savedBandgap = readBandgapBits();
    eraseAllMemory();
}

// Program memory, data EEPROM, configuration area. A break-off after an opening erase still
// stores the counter: the erase has cleared it and the chip went through a cycle.
void write14(void (*prepare)(), bool erases) {
    startErrorCount();
    startCalibrationNotice();
    serialProgrammer.setFamily(chip().family);
    readCycleCounter(chip().count);
    prepare();
    const bool complete = walkRegion(Region14::program, writeProgramCell) &&
                          walkRegion(Region14::eeprom, writeEepromCell) &&
                          walkRegion(Region14::config, writeConfigCell);
    if (complete) {
        programmerBoard.powerDown();
        printf("Writing complete.      \r");
    }
    if (complete || erases) storeIncrementedCounter();
}

}  // namespace

void writeChip() {
    programmerBoard.setVdd(settings.vddvar[kWorkingVdd]);
    switch (chip().family) {
        case 1: write14(prepareFamily1, false); break;
        case 2: write14(prepareFamily2, true); break;
        case 3: writePic18(); break;
        case 4: write14(prepareFamily4, true); break;
        default: break;
    }
}
