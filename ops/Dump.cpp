// R and D: hexadecimal dumps of program memory and data EEPROM, stopped by a key press.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/Commands.h"
#include "board/Shutdown.h"
#include "model/AddressMap.h"
#include "ops/Display.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/Protection.h"
#include "ops/Read14.h"
#include "ops/Walks.h"
#include "ops/algorithms/Algorithm.h"
#include "platform/Platform.h"

namespace {

// Completes the typed addresses (-1 = not given) with the remembered position and the
// default span.
DumpRange dumpRange(const Session& s, int adr1, int adr2, int last) {
    const int64_t span = s.algorithm().dumpSpan(s.settings.dumpsize);
    if (adr1 < 0 && adr2 < 0) return {last, span + 1};
    const int first = adr1 > 0 ? adr1 : 0;
    const bool spanFromFirst = adr2 < 0 || (adr1 == 0 && adr2 == 0);
    const int64_t end = spanFromFirst ? first + span : adr2;
    return {first, end - first + 1};
}

// A range longer than the memory it walks is cut to one pass over it.
DumpRange onePass(DumpRange range, int64_t cells) { return {range.first, std::min(range.count, cells)}; }

// PIC18 table pointer addresses: 22 bits.
constexpr int64_t kPic18TableSpace = 0x400000;

// The 14-bit chip's address counter on to the next cell.
void nextCell14(SerialProgrammer& engine) { engine.incrementAddress(); }

using read14::stepAddressCounter;

// The cell walk shared by all dumps: each shown address is the running address AND mask, a
// row starts at the first cell and at every multiple of rowLength, and a key waiting after a
// cell (or an interrupt) stops the walk there. showCell reads and prints the cell at an address; next moves
// the chip on to the following cell. Returns where the next dump of this memory continues.
template <class ShowCell, class Next>
int walkCells(Session& s, DumpRange range, int mask, int rowLength, ShowCell showCell, Next next) {
    int running = range.first;
    for (int64_t i = 0; i < range.count; ++i) {
        const int address = running & mask;
        if (i == 0 || address % rowLength == 0) printf("\n%04X: ", address);
        showCell(address);
        fflush(stdout);  // the cell is on the screen before a key can end the dump
        if (platform::keyPressed() || operationStopped(s)) return address;
        running = address + 1;
        next();
    }
    return running;
}

// Chip powered and the key watched for the length of one dump.
void beginDump(Session& s) {
    s.board().powerUp();
    platform::beginKeyWatch();
}

void endDump(Session& s) {
    platform::endKeyWatch();
    printf("\n");
    s.board().powerDown();
}

// The walk reaches above 0xFF of a PIC18 EEPROM that the dump cannot address.
bool beyondPic18DumpedEeprom(const Session& s, DumpRange range) {
    return s.chip.eeprom > map18::kLastEepromByte && range.count > 0 &&
           range.first + range.count - 1 > map18::kLastEepromByte;
}

}  // namespace

// Beyond program memory (ID, configuration, device ID) the bytes are read and labelled at
// the address as typed; inside it the walk wraps.
int dumpProgram18(Session& s, DumpRange range) {
    SerialProgrammer& engine = s.engine();
    const bool beyond = range.first > s.chip.program;
    const int mask = beyond ? INT32_MAX : s.chip.program;
    range = onePass(range, beyond ? kPic18TableSpace - range.first : int64_t{s.chip.program} + 1);
    int pointer = range.first & mask;  // where the chip's table pointer stands
    engine.setTablePointer(pointer);
    auto showByte = [&pointer, &engine](int address) {
        // After a wrap the table pointer is brought back to the address shown.
        if (address != pointer) engine.setTablePointer(address);
        const int v = pic18::readTableByte(engine);
        pointer = address + 1;
        if (v == map18::kErasedByte)
            printf(".. ");
        else
            printf("%02X ", v);
    };
    return walkCells(s, range, mask, 16, showByte, [] {});
}

int dumpProgram14(Session& s, DumpRange range) {
    SerialProgrammer& engine = s.engine();
    printf("moving pointer, wait...");
    fflush(stdout);
    stepAddressCounter(engine, range.first, s.chip.program);
    range = onePass(range, int64_t{s.chip.program} + 1);
    printf("\r                       ");
    auto showWord = [&engine](int) { printWord14(read14::programWord(engine)); };
    return walkCells(s, range, s.chip.program, 8, showWord, [&engine] { nextCell14(engine); });
}

int dumpData18(Session& s, DumpRange range) {
    SerialProgrammer& engine = s.engine();
    const int mask = s.chip.eeprom < map18::kLastEepromByte ? s.chip.eeprom : map18::kLastEepromByte;
    if (beyondPic18DumpedEeprom(s, range))
        printf("\nOnly EEPROM 0000 to 00FF can be dumped, higher addresses wrap to 0000");
    pic18::selectDataEeprom(engine);
    range = onePass(range, int64_t{mask} + 1);
    auto showByte = [&engine](int address) { printf("%02X ", pic18::readEepromByte(engine, address)); };
    return walkCells(s, range, mask, 8, showByte, [] {});
}

int dumpData14(Session& s, DumpRange range) {
    SerialProgrammer& engine = s.engine();
    read14::enterEeprom(engine);
    stepAddressCounter(engine, range.first, s.chip.eeprom);
    range = onePass(range, int64_t{s.chip.eeprom} + 1);
    auto showByte = [&engine](int) { printf("%02X ", read14::eepromByte(engine)); };
    return walkCells(s, range, s.chip.eeprom, 8, showByte, [&engine] { nextCell14(engine); });
}

int dumpProgramMemory(Session& s, int adr1, int adr2, int from) {
    const DumpRange range = dumpRange(s, adr1, adr2, from);
    announceProtectedProgram(s);
    beginDump(s);
    const int next = s.algorithm().dumpProgram(s, range);
    endDump(s);
    return next;
}

int dumpDataMemory(Session& s, int adr1, int adr2, int from) {
    if (!hasEeprom(s)) return from;
    const DumpRange range = dumpRange(s, adr1, adr2, from);
    announceProtectedData(s);
    beginDump(s);
    const int next = s.algorithm().dumpData(s, range);
    endDump(s);
    return next;
}
