// PIC18 verify: program memory as a table-read stream, data EEPROM through TABLAT,
// configuration bytes under the chip's masks.
#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ProgrammerBoard.h"
#include "image/MemoryImage.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"

using namespace pic18;

namespace {

const char* const kByteError = "\nError 0x%06X.  Expected: 0x%02X  Actual: 0x%02X\r\n";

// First present cell of the by-address program image at or after address; kProgramCells
// when there is none.
int nextProgramByte(int address) {
    while (address < kProgramCells && !programImage[address].present) ++address;
    return address;
}

// Mask of the configuration byte at address; a byte without one is compared whole.
int configMask(int address) {
    const int j = address - kConfigBase;
    return j >= 0 && j < kMaskCount ? chip().mask[j] : 0xFF;
}

// Each returns false after a break-off.
bool verifyProgramMemory() {
    int address = nextProgramByte(0);
    if (address < kProgramCells) serialProgrammer.setTablePointer(address);
    printf("Checking program memory at adress: ");
    while (address < kProgramCells) {
        const int actual = serialProgrammer.readData(kTableRead);
        const int expected = programImage[address].value;
        printf("%04x\b\b\b\b", address);
        if (actual != expected) {
            printf(kByteError, address, expected, actual);
            if (countMismatch(true)) return false;
        }
        const int next = nextProgramByte(address + 1);
        if (next < kProgramCells && next != address + 1) serialProgrammer.setTablePointer(next);
        address = next;
    }
    printf("\rChecking program memory - complete!             \n");
    return true;
}

int readEepromByte(int e) {
    pointEepromAt(e);
    core(kBsfRd);
    core(kMovfEedataW);
    core(kMovwfTablat);
    return serialProgrammer.readData(kShiftOutTablat) & 0xFF;
}

bool verifyDataEeprom() {
    selectDataEeprom();
    for (int i = 0; i < kEepromCells && eepromImage[i].present; ++i) {
        const MemoryCell& cell = eepromImage[i];
        const int e = eepromAddress(cell);
        if (e < 0) continue;
        const int actual = readEepromByte(e);
        printf("Checking EEPROM at adress: %02x", e);
        if (actual != cell.value) {
            printf("=>Error! Expected: 0x%02X  Actual: 0x%02X\r\n", cell.value, actual);
            if (countMismatch(true)) return false;
        }
        printf("\r");
    }
    printf("Checking EEPROM memory  - complete!\n");
    return true;
}

bool verifyConfiguration() {
    serialProgrammer.setTablePointer(configImage[0].present ? configImage[0].address : 0);
    printf("Checking config memory - ");
    for (int i = 0; i < kConfigCells && configImage[i].present; ++i) {
        const MemoryCell& cell = configImage[i];
        const int mask = configMask(cell.address);
        const int actual = serialProgrammer.readData(kTableRead) & mask;
        const MemoryCell* next = i + 1 < kConfigCells ? &configImage[i + 1] : nullptr;
        if (next && next->present && next->address != cell.address + 1)
            serialProgrammer.setTablePointer(next->address);
        if (actual != (cell.value & mask)) {
            printf(kByteError, cell.address, cell.value, actual);
            if (countMismatch(true)) return false;
        }
    }
    printf("\rChecking config memory  - complete!\n");
    return true;
}

}  // namespace

void verifyPic18() {
    serialProgrammer.setFamily(chip().family);
    programmerBoard.powerUp();
    startErrorCount();
    if (verifyProgramMemory() && verifyDataEeprom() && verifyConfiguration()) finishVerify();
}
