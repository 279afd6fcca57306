/*
 * Turns commands, words and addresses into clock and data edges on the board's lines. Every
 * transfer comes down to sendBit, readBit or pulseClock, each paced by delayCount, while framing
 * decides how many bits a command has and how data is wrapped. Reads run in two steps: readLater
 * clocks the bits into numbered sample slots and laterValue assembles them, so framing must not
 * change in between. The 14-bit word methods choose their commands by space; the PIC18 ones build
 * on core. Framing, space and delay are therefore set before the first transfer.
 */
#include "engine/SerialProgrammer.h"

#include "engine/Commands.h"

void SerialProgrammer::setDelay(int count) { delayCount = count; }
void SerialProgrammer::setFraming(const Framing& value) { framing = value; }
void SerialProgrammer::setSpace(MemorySpace value) { space = value; }

void SerialProgrammer::clockDelay(int n) { lines.timingReads(n); }

// Bit cell: the chip takes the bit on the falling edge.
//
//   data   ==X=========================X==   set first, held to the next cell
//               ________
//   clock  ____|        |_____________
//          |delay| delay |  delay  |
//                        ^ chip samples
void SerialProgrammer::sendBit(int bit) {
    if (bit) lines.dataHigh();
    else lines.dataLow();
    clockDelay(delayCount);
    lines.clockHigh();
    clockDelay(delayCount);
    lines.clockLow();
    clockDelay(delayCount);
}

// Read cell: the chip drives its bit from the rising edge; the third of three samples
// taken before the falling edge counts (the first two only spend time). It goes to slot.
//
//               _______________
//   clock  ____|               |_______
//          chip  X=============X       data in (line released by the host)
//              |delay| s s S   |delay|
void SerialProgrammer::readBit(int slot) {
    lines.clockHigh();
    clockDelay(delayCount + 2);
    lines.sampleDataIn(slot);
    lines.clockLow();
    clockDelay(delayCount);
}

// Bits go out lowest first, and the data line is left low afterwards.
void SerialProgrammer::sendCommand(int command) {
    const int width = framing.commandBits;
    for (int i = 0; i < width; ++i) sendBit((command >> i) & 1);
    lines.dataLow();
    clockDelay(delayCount);
}

void SerialProgrammer::sendCommandWithData(int command, int data) {
    sendCommand(command);
    clockDelay(delayCount);
    // A 14-bit word travels between a 0 start bit and a 0 stop bit, hence the shift: 0x3FFF goes
    // out as 0x7FFE. PIC18 data fills all 16 bits and is not shifted.
    const unsigned frame = framing.byteReads ? static_cast<unsigned>(data) : static_cast<unsigned>(data) << 1;
    for (int i = 0; i < 16; ++i) sendBit((frame >> i) & 1);
    lines.dataLow();
    clockDelay(delayCount);
}

int SerialProgrammer::readData(int command) {
    readLater(command, 0);
    return laterValue(0);
}

// Read n samples its bits into the slots from n * 16 on (read 0 is readData's own).
void SerialProgrammer::readLater(int command, int n) {
    // Refused before any clock is sent; laterValue gives 0 for the same n.
    if (n < 0 || n > kLaterReads) return;
    const int slot = n * kReadBits;
    sendCommand(command);
    clockDelay(delayCount);
    if (!framing.byteReads) {
        // High releases the line so that the chip can drive it.
        lines.dataHigh();
        clockDelay(delayCount);
        for (int i = 0; i < kReadBits; ++i) readBit(slot + i);
        lines.dataLow();
        return;
    }
    // The byte comes only in the second half of the 16 data clocks, so these eight are sent with
    // data low and nothing is sampled.
    lines.dataLow();
    for (int i = 0; i < 8; ++i) {
        lines.clockHigh();
        clockDelay(delayCount);
        lines.clockLow();
        clockDelay(delayCount);
    }
    lines.dataHigh();
    for (int i = 0; i < 8; ++i) readBit(slot + i);
}

int SerialProgrammer::laterValue(int n) {
    if (n < 0 || n > kLaterReads) return 0;
    const int slot = n * kReadBits;
    const int count = framing.byteReads ? 8 : kReadBits;
    int bits = 0;
    for (int i = 0; i < count; ++i) bits |= (lines.sampledDataInHigh(slot + i) ? 1 : 0) << i;
    // Drops the start and stop bits again: samples of 0x7FFE give 0x3FFF.
    return framing.byteReads ? bits : (bits >> 1) & 0x3FFF;
}

int SerialProgrammer::readWord() { return readData(space == MemorySpace::data ? pic14::kReadDataMemory : pic14::kReadProgramData); }

int SerialProgrammer::advanceAndRead(int n) {
    for (int i = 0; i < n; ++i) incrementAddress();
    return readWord();
}

// Programs at the current address and does not advance it. Any space but data uses the program
// memory commands.
void SerialProgrammer::programWord(int value, int ms) {
    sendCommandWithData(space == MemorySpace::data ? pic14::kLoadDataMemory : pic14::kLoadProgramData, value);
    sendCommand(pic14::kBeginProgramming);
    lines.waitMs(ms);
    if (framing.endProgramming) sendCommand(pic14::kEndProgramming);
}

void SerialProgrammer::advanceAndProgram(int value, int ms, int n) {
    for (int i = 0; i < n; ++i) incrementAddress();
    programWord(value, ms);
}

void SerialProgrammer::incrementAddress() { sendCommand(pic14::kIncrementAddress); }

// Loads all three pointer bytes through W, whatever the pointer held: 0x3C0004 splits into 0x3C,
// 0x00 and 0x04.
void SerialProgrammer::setTablePointer(int address) {
    const int upper = address >= 0x10000 ? address / 65536 : 0;
    const int rest = address - upper * 65536;
    const int high = rest >= 256 ? rest / 256 : 0;
    const int low = rest - high * 256;
    const int words[] = {pic18::kMovlw + upper, pic18::kMovwfTblptru, pic18::kMovlw + high,
                         pic18::kMovwfTblptrh,  pic18::kMovlw + low,  pic18::kMovwfTblptrl};
    for (int word : words) core(word);
}

void SerialProgrammer::moveTablePointer(int from, int to) {
    const int registers[] = {pic18::kMovwfTblptru, pic18::kMovwfTblptrh, pic18::kMovwfTblptrl};
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        const int byte = (to >> shift) & 0xFF;
        // From 0x200 to 0x208 only the low byte is sent. A wrong from would leave stale bytes in
        // the pointer.
        if (from >= 0 && ((from >> shift) & 0xFF) == byte) continue;
        core(pic18::kMovlw + byte);
        core(registers[k]);
    }
}

void SerialProgrammer::core(int instruction) { sendCommandWithData(pic18::kCoreInstruction, instruction); }

// A NOP whose fourth clock carries the hold.
void SerialProgrammer::programHold(Hold mode, int ms, int lowUs) {
    // Data stays low throughout, so the four command clocks read as a core instruction and the 16
    // after the hold as its word 0x0000.
    lines.dataLow();
    for (int i = 0; i < 3; ++i) pulseClock();
    if (mode == Hold::clockHigh) {
        lines.clockHigh();
        lines.waitMs(ms);
        lines.clockLow();
        if (lowUs > 0) lines.waitMicroseconds(lowUs);
    } else {
        lines.clockHigh();
        clockDelay(delayCount);
        lines.clockLow();
        clockDelay(delayCount);
        lines.waitMs(ms);
    }
    clockDelay(1);
    for (int i = 0; i < 16; ++i) pulseClock();
    lines.dataLow();
    clockDelay(delayCount);
}

void SerialProgrammer::pulseClock() {
    clockDelay(delayCount);
    lines.clockHigh();
    clockDelay(delayCount);
    lines.clockLow();
    clockDelay(delayCount);
}
