#include "engine/SerialProgrammer.h"

#include "hw/BoardLines.h"
#include "hw/ParallelPort.h"

SerialProgrammer serialProgrammer;

namespace {

constexpr int kPic18 = 3;
constexpr int kEndProgrammingFamily = 2;


// 14-bit families.
constexpr int kLoadProgram = 2;
constexpr int kLoadData = 3;
constexpr int kReadProgram = 4;
constexpr int kReadData = 5;
constexpr int kIncrementAddress = 6;
constexpr int kBeginProgramming = 8;
constexpr int kEndProgramming = 14;
// PIC18: core instruction and the instruction words of a table-pointer load.
constexpr int kCoreInstruction = 0;
constexpr int kMovlw = 0x0E00;
constexpr int kMovwfTblptru = 0x6EF8;
constexpr int kMovwfTblptrh = 0x6EF7;
constexpr int kMovwfTblptrl = 0x6EF6;

void clockHigh() { parallelPort.clearBit(kControlRegister, line::kClock); }
void clockLow() { parallelPort.setBit(kControlRegister, line::kClock); }
void dataOne() { parallelPort.clearBit(kControlRegister, line::kDataOut); }
void dataZero() { parallelPort.setBit(kControlRegister, line::kDataOut); }
int sample() { return parallelPort.testBit(kStatusRegister, line::kDataIn); }

}  // namespace

void SerialProgrammer::setDelay(int count) { delayCount = count; }
void SerialProgrammer::setFamily(int value) { family = value; }
void SerialProgrammer::setSpace(int value) { space = value; }

void SerialProgrammer::clockDelay(int n) {
    for (int i = 0; i < n; ++i) parallelPort.testBit(kStatusRegister, line::kTiming);
}

// Bit cell: the chip takes the bit on the falling edge.
//
//   data   ==X=========================X==   set first, held to the next cell
//               ________
//   clock  ____|        |_____________
//          |delay| delay |  delay  |
//                        ^ chip samples
void SerialProgrammer::sendBit(int bit) {
    if (bit) dataOne();
    else dataZero();
    clockDelay(delayCount);
    clockHigh();
    clockDelay(delayCount);
    clockLow();
    clockDelay(delayCount);
}

// Read cell: the chip drives its bit from the rising edge; the third of three samples
// taken before the falling edge counts (the first two only spend time).
//
//               _______________
//   clock  ____|               |_______
//          chip  X=============X       data in (line released by the host)
//              |delay| s s S   |delay|
int SerialProgrammer::readBit() {
    clockHigh();
    clockDelay(delayCount);
    sample();
    sample();
    const int received = sample() ? 0 : 1;
    clockLow();
    clockDelay(delayCount);
    return received;
}

void SerialProgrammer::sendCommand(int command) {
    const int width = family == kPic18 ? 4 : 6;
    for (int i = 0; i < width; ++i) sendBit((command >> i) & 1);
    dataZero();
    clockDelay(delayCount);
}

void SerialProgrammer::sendCommandWithData(int command, int data) {
    sendCommand(command);
    clockDelay(delayCount);
    const unsigned frame = family == kPic18 ? static_cast<unsigned>(data) : static_cast<unsigned>(data) << 1;
    for (int i = 0; i < 16; ++i) sendBit((frame >> i) & 1);
    dataZero();
    clockDelay(delayCount);
}

int SerialProgrammer::readData(int command) {
    sendCommand(command);
    clockDelay(delayCount);
    int bits = 0;
    if (family != kPic18) {
        dataOne();
        clockDelay(delayCount);
        for (int i = 0; i < 16; ++i) bits |= readBit() << i;
        dataZero();
        return (bits >> 1) & 0x3FFF;
    }
    dataZero();
    for (int i = 0; i < 8; ++i) {
        clockHigh();
        clockDelay(delayCount);
        clockLow();
        clockDelay(delayCount);
    }
    dataOne();
    for (int i = 0; i < 8; ++i) bits |= readBit() << i;
    return bits;
}

int SerialProgrammer::readWord() { return readData(space == kDataSpace ? kReadData : kReadProgram); }

int SerialProgrammer::advanceAndRead(int n) {
    for (int i = 0; i < n; ++i) incrementAddress();
    return readWord();
}

void SerialProgrammer::programWord(int value, int ms) {
    sendCommandWithData(space == kDataSpace ? kLoadData : kLoadProgram, value);
    sendCommand(kBeginProgramming);
    delayMs(ms);
    if (family == kEndProgrammingFamily) sendCommand(kEndProgramming);
}

void SerialProgrammer::advanceAndProgram(int value, int ms, int n) {
    for (int i = 0; i < n; ++i) incrementAddress();
    programWord(value, ms);
}

void SerialProgrammer::incrementAddress() { sendCommand(kIncrementAddress); }

void SerialProgrammer::setTablePointer(int address) {
    const int upper = address >= 0x10000 ? address / 65536 : 0;
    const int rest = address - upper * 65536;
    const int high = rest >= 256 ? rest / 256 : 0;
    const int low = rest - high * 256;
    const int words[] = {kMovlw + upper, kMovwfTblptru, kMovlw + high,
                         kMovwfTblptrh,  kMovlw + low,  kMovwfTblptrl};
    for (int word : words) sendCommandWithData(kCoreInstruction, word);
}

// A NOP whose fourth clock carries the hold: mode 1 holds the clock high for ms, any other
// mode waits ms after the clock has fallen.
void SerialProgrammer::programHold(int mode, int ms) {
    dataZero();
    for (int i = 0; i < 3; ++i) pulseClock();
    if (mode == 1) {
        clockHigh();
        delayMs(ms);
        clockLow();
    } else {
        clockHigh();
        clockDelay(delayCount);
        clockLow();
        clockDelay(delayCount);
        delayMs(ms);
    }
    clockDelay(1);
    for (int i = 0; i < 16; ++i) pulseClock();
    dataZero();
    clockDelay(delayCount);
}

void SerialProgrammer::pulseClock() {
    clockDelay(delayCount);
    clockHigh();
    clockDelay(delayCount);
    clockLow();
    clockDelay(delayCount);
}
