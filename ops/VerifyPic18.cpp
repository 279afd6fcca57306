// PIC18 verify: program memory as a table-read stream, data EEPROM through TABLAT,
// configuration bytes under the chip's masks.
#include <cstdio>

#include "board/Shutdown.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/ReadChip.h"
#include "ops/Walks.h"
#include "platform/Progress.h"
#include "ops/algorithms/Pic18Algorithm.h"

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

// Each returns false after a break-off. Program memory goes in runs of consecutive bytes
// whose reads are sent together, then compared.
bool verifyProgramMemory(Session& s) {
    int address = nextProgramByte(s.images, 0);
    if (address < kProgramCells) s.engine().setTablePointer(address);
    progress("Checking program memory at adress: ");
    while (address < kProgramCells) {
        if (interruptStopRequested()) return false;
        int run = 0;
        do s.engine().readLater(kTableRead, ++run);
        while (run < SerialProgrammer::kLaterReads && address + run < kProgramCells &&
               s.images.program[address + run].present);
        for (int i = 1; i <= run; ++i, ++address) {
            const int actual = s.engine().laterValue(i);
            const int expected = s.images.program[address].value;
            progress("%04x\b\b\b\b", address);
            const bool compared = !s.protection.found.covers(address);
            if (compared && actual != expected && reportByteMismatch18(s, address, expected, actual)) return false;
            if (portAccessFailed(s)) return false;
        }
        const int next = nextProgramByte(s.images, address);
        if (next < kProgramCells && next != address) s.engine().setTablePointer(next);
        address = next;
    }
    printf("\rChecking program memory - complete!             \n");
    return true;
}

// The ID bytes the file gives, compared without a progress line of their own.
bool verifyIdLocations(Session& s) {
    int pointer = -1;
    for (int i = 0; i < kIdCells && s.images.id[i].present; ++i) {
        const MemoryCell& cell = s.images.id[i];
        if (cell.address != pointer) s.engine().setTablePointer(cell.address);
        const int actual = s.engine().readData(kTableRead);
        pointer = cell.address + 1;
        if (actual != cell.value && reportByteMismatch18(s, cell.address, cell.value, actual)) return false;
        if (portAccessFailed(s)) return false;
    }
    return true;
}

bool verifyDataEeprom(Session& s) {
    if (s.protection.found.data) return true;
    selectDataEeprom(s.engine());
    for (int i = 0; i < kEepromCells && s.images.eeprom[i].present; ++i) {
        if (interruptStopRequested()) return false;
        const MemoryCell& cell = s.images.eeprom[i];
        const int e = eepromAddress(cell);
        if (e < 0) continue;
        const int actual = readEepromByte(s.engine(), e);
        progress("Checking EEPROM at adress: %02x", e);
        if (actual != cell.value) {
            if (quietProgress()) printf("Checking EEPROM at adress: %02x", e);
            printf("=>Error! Expected: 0x%02X  Actual: 0x%02X\r\n", cell.value, actual);
            if (countMismatch(s, true)) return false;
        }
        progress("\r");
        if (portAccessFailed(s)) return false;
    }
    printf("Checking EEPROM memory  - complete!\n");
    return true;
}

// The configuration byte the file gives at address (the later one when it gives it
// twice), or -1.
int fileConfigByte(const MemoryImages& images, int address) {
    int byte = -1;
    for (int i = 0; i < kConfigCells && images.config[i].present; ++i)
        if (images.config[i].address == address) byte = images.config[i].value;
    return byte;
}

// The configuration cells verify compares: the file's as it gives them, or, where a byte
// the file leaves out keeps its erased value, every byte in address order.
int expectedConfiguration(const Session& s, const Pic18Algorithm& generation, MemoryCell (&cells)[kConfigCells]) {
    if (!generation.keepsErasedConfig()) {
        const int n = presentCells(s.images.config, kConfigCells);
        for (int i = 0; i < n; ++i) cells[i] = s.images.config[i];
        return n;
    }
    for (int offset = 0; offset < map18::kConfigBytes; ++offset) {
        const int address = map18::kConfigBase + offset;
        const int byte = fileConfigByte(s.images, address);
        cells[offset] = {1, address, byte >= 0 ? byte : s.chip.erased[offset]};
    }
    return map18::kConfigBytes;
}

bool verifyConfiguration(Session& s, const Pic18Algorithm& generation) {
    MemoryCell image[kConfigCells] = {};
    const int count = expectedConfiguration(s, generation, image);
    s.engine().setTablePointer(count > 0 ? image[0].address : 0);
    printf("Checking config memory - ");
    for (int i = 0; i < count; ++i) {
        const MemoryCell& cell = image[i];
        const int mask = configMask(s.chip, cell.address);
        const int actual = s.engine().readData(kTableRead) & mask;
        const int shown =
            s.protection.holdProtection ? s.algorithm().unprotectedConfig(s, cell.address, cell.value) : cell.value;
        const MemoryCell* next = i + 1 < count ? &image[i + 1] : nullptr;
        if (next && next->address != cell.address + 1) s.engine().setTablePointer(next->address);
        if (actual != (shown & mask) && reportByteMismatch18(s, cell.address, shown, actual)) return false;
        if (portAccessFailed(s)) return false;
    }
    printf("\rChecking config memory  - complete!\n");
    return true;
}

}  // namespace

bool reportByteMismatch18(Session& s, int address, int expected, int actual) {
    if (portAccessFailed(s)) return true;
    printf(kByteError, address, expected, actual);
    return countMismatch(s, true);
}

void verifyPic18(Session& s, const Pic18Algorithm& generation) {
    s.board().powerUp();
    startErrorCount(s);
    if (verifyProgramMemory(s) && verifyIdLocations(s) && verifyDataEeprom(s) && verifyConfiguration(s, generation))
        finishVerify(s);
}
