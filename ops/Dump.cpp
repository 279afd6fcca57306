// R and D: hexadecimal dumps of program memory and data EEPROM, stopped by a key press.
#include <cstdint>
#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/Walk14.h"
#include "platform/Platform.h"

int lastProgramDumpAddress = 0;
int lastDataDumpAddress = 0;

namespace {

constexpr int kErasedByte = 0xFF;

// First address and number of cells of one dump (count <= 0: no cell).
struct DumpRange {
    int first;
    int64_t count;
};

// Completes the typed addresses (-1 = not given) with the remembered position and the
// default span.
DumpRange dumpRange(int adr1, int adr2, int last) {
    const int64_t span = settings.dumpsize;
    if (adr1 < 0 && adr2 < 0) return {last, span + 1};
    const int first = adr1 > 0 ? adr1 : 0;
    const bool spanFromFirst = adr2 < 0 || (adr1 == 0 && adr2 == 0);
    const int64_t end = spanFromFirst ? first + span : adr2;
    return {first, end - first + 1};
}

// The 14-bit chip's address counter on to the next cell.
void nextCell14() { serialProgrammer.sendCommand(kIncrementAddress); }

// Moves the 14-bit chip's address counter from the power-up 0 to the cell at first.
// The chip addresses its memories by the low bits of the counter, so stepping the masked
// address reaches the same cell without billions of increments for a far start.
void stepAddressCounter(int first, int mask) {
    for (int n = first & mask; n > 0; --n) nextCell14();
}

// The cell walk shared by all dumps: each shown address is the running address AND mask, a
// row starts at the first cell and at every multiple of rowLength, and a key waiting after a
// cell stops the walk there. showCell reads and prints the cell at an address; next moves
// the chip on to the following cell. Returns where the next dump of this memory continues.
template <class ShowCell, class Next>
int walkCells(DumpRange range, int mask, int rowLength, ShowCell showCell, Next next) {
    int running = range.first;
    for (int64_t i = 0; i < range.count; ++i) {
        const int address = running & mask;
        if (i == 0 || address % rowLength == 0) printf("\n%04X: ", address);
        showCell(address);
        fflush(stdout);  // the cell is on the screen before a key can end the dump
        if (platform::keyPressed()) return address;
        running = address + 1;
        next();
    }
    return running;
}

int dumpPic18Program(DumpRange range) {
    int pointer = range.first & programLastAddress;  // where the chip's table pointer stands
    serialProgrammer.setTablePointer(pointer);
    auto showByte = [&pointer](int address) {
        // After a wrap the table pointer is brought back to the address shown.
        if (address != pointer) serialProgrammer.setTablePointer(address);
        const int v = serialProgrammer.readData(pic18::kTableRead);
        pointer = address + 1;
        if (v == kErasedByte)
            printf(".. ");
        else
            printf("%02X ", v);
    };
    return walkCells(range, programLastAddress, 16, showByte, [] {});
}

int dump14BitProgram(DumpRange range) {
    printf("moving pointer, wait...");
    fflush(stdout);
    stepAddressCounter(range.first, programLastAddress);
    printf("\r                       ");
    auto showWord = [](int) {
        const int w = serialProgrammer.readData(kReadProgramData);
        if (w == kErasedWord)
            printf(".... ");
        else
            printf("%04X ", w);
    };
    return walkCells(range, programLastAddress, 8, showWord, nextCell14);
}

// The walk reaches above 0xFF of a PIC18 EEPROM that the dump cannot address.
bool beyondPic18DumpedEeprom(DumpRange range) {
    return eepromLastAddress > pic18::kLastEepromByte && range.count > 0 &&
           range.first + range.count - 1 > pic18::kLastEepromByte;
}

int dumpPic18Data(DumpRange range) {
    const int mask =
        eepromLastAddress < pic18::kLastEepromByte ? eepromLastAddress : pic18::kLastEepromByte;
    if (beyondPic18DumpedEeprom(range))
        printf("\nOnly EEPROM 0000 to 00FF can be dumped, higher addresses wrap to 0000");
    pic18::selectDataEeprom();
    auto showByte = [](int address) {
        pic18::pointEepromAt(address);
        pic18::core(pic18::kBsfRd);
        pic18::core(pic18::kMovfEedataW);
        pic18::core(pic18::kMovwfTablat);
        printf("%02X ", serialProgrammer.readData(pic18::kShiftOutTablat) & 0xFF);
    };
    return walkCells(range, mask, 8, showByte, [] {});
}

int dump14BitData(DumpRange range) {
    serialProgrammer.sendCommandWithData(kLoadDataMemory, 0);
    stepAddressCounter(range.first, eepromLastAddress);
    auto showByte = [](int) { printf("%02X ", serialProgrammer.readData(kReadDataMemory) & 0xFF); };
    return walkCells(range, eepromLastAddress, 8, showByte, nextCell14);
}

// Chip powered and the key watched for the length of one dump.
void beginDump() {
    programmerBoard.powerUp();
    platform::beginKeyWatch();
}

void endDump() {
    platform::endKeyWatch();
    printf("\n");
    programmerBoard.powerDown();
}

}  // namespace

void dumpProgramMemory(int adr1, int adr2) {
    const DumpRange range = dumpRange(adr1, adr2, lastProgramDumpAddress);
    beginDump();
    switch (chip().family) {
    case 3:
        lastProgramDumpAddress = dumpPic18Program(range);
        break;
    default:
        lastProgramDumpAddress = dump14BitProgram(range);
        break;
    }
    endDump();
}

void dumpDataMemory(int adr1, int adr2) {
    if (!hasEeprom()) return;
    const DumpRange range = dumpRange(adr1, adr2, lastDataDumpAddress);
    beginDump();
    switch (chip().family) {
    case 3:
        lastDataDumpAddress = dumpPic18Data(range);
        break;
    default:
        lastDataDumpAddress = dump14BitData(range);
        break;
    }
    endDump();
}
