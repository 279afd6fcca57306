// PIC18 verify: program memory as a table-read stream, data EEPROM through TABLAT,
// configuration bytes under the chip's masks.
#include <cstdio>

#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"

using namespace pic18;

namespace {

const char* const kByteError = "\nError 0x%06X.  Expected: 0x%02X  Actual: 0x%02X\r\n";

// First present cell of the by-address program image at or after address; kProgramCells
// when there is none.
int nextProgramByte(const MemoryImages& images, int address) {
    while (address < kProgramCells && !images.program[address].present) ++address;
    return address;
}

// Mask of the configuration byte at address; a byte without one is compared whole.
int configMask(const ChipDefinition& chip, int address) {
    const int j = address - map18::kConfigBase;
    return j >= 0 && j < kMaskCount ? chip.mask[j] : 0xFF;
}

// Each returns false after a break-off.
bool verifyProgramMemory(Session& s) {
    int address = nextProgramByte(s.images, 0);
    if (address < kProgramCells) s.engine.setTablePointer(address);
    printf("Checking program memory at adress: ");
    while (address < kProgramCells) {
        const int actual = s.engine.readData(kTableRead);
        const int expected = s.images.program[address].value;
        printf("%04x\b\b\b\b", address);
        if (actual != expected) {
            printf(kByteError, address, expected, actual);
            if (countMismatch(s, true)) return false;
        }
        if (portAccessFailed(s)) return false;
        const int next = nextProgramByte(s.images, address + 1);
        if (next < kProgramCells && next != address + 1) s.engine.setTablePointer(next);
        address = next;
    }
    printf("\rChecking program memory - complete!             \n");
    return true;
}

bool verifyDataEeprom(Session& s) {
    selectDataEeprom(s.engine);
    for (int i = 0; i < kEepromCells && s.images.eeprom[i].present; ++i) {
        const MemoryCell& cell = s.images.eeprom[i];
        const int e = eepromAddress(cell);
        if (e < 0) continue;
        const int actual = readEepromByte(s.engine, e);
        printf("Checking EEPROM at adress: %02x", e);
        if (actual != cell.value) {
            printf("=>Error! Expected: 0x%02X  Actual: 0x%02X\r\n", cell.value, actual);
            if (countMismatch(s, true)) return false;
        }
        printf("\r");
        if (portAccessFailed(s)) return false;
    }
    printf("Checking EEPROM memory  - complete!\n");
    return true;
}

bool verifyConfiguration(Session& s) {
    const MemoryCell* image = s.images.config;
    s.engine.setTablePointer(image[0].present ? image[0].address : 0);
    printf("Checking config memory - ");
    for (int i = 0; i < kConfigCells && image[i].present; ++i) {
        const MemoryCell& cell = image[i];
        const int mask = configMask(s.chip, cell.address);
        const int actual = s.engine.readData(kTableRead) & mask;
        const MemoryCell* next = i + 1 < kConfigCells ? &image[i + 1] : nullptr;
        if (next && next->present && next->address != cell.address + 1) s.engine.setTablePointer(next->address);
        if (actual != (cell.value & mask)) {
            printf(kByteError, cell.address, cell.value, actual);
            if (countMismatch(s, true)) return false;
        }
        if (portAccessFailed(s)) return false;
    }
    printf("\rChecking config memory  - complete!\n");
    return true;
}

}  // namespace

void verifyPic18(Session& s) {
    s.engine.setFamily(s.chip.family);
    s.board.powerUp();
    startErrorCount(s);
    if (verifyProgramMemory(s) && verifyDataEeprom(s) && verifyConfiguration(s)) finishVerify(s);
}
