// The programmer board's lines on the port registers, and their sense. Data register bits
// have their pins' sense; control bits 0 and 1 and status bit 7 the opposite one (set = pin
// low). Nothing else in the program needs to know which way a line is wired.
#pragma once
#include "port/ParallelPort.h"
#include "port/TraceAccess.h"

namespace line {

// Data register: power switch lines of socket wirings 1 and 2, the Vdd potentiometer.
constexpr int kSwitchA1 = 0;
constexpr int kSwitchA2 = 1;
constexpr int kSwitchB1 = 2;
constexpr int kSwitchB2 = 3;
constexpr int kPotSelect = 6;
constexpr int kPotData = 7;
// Control register: programming clock and data out, the potentiometer's clock.
constexpr int kClock = 0;
constexpr int kDataOut = 1;
constexpr int kPotClock = 2;
// Status register: programming data in; bit 3 is read only as a unit of time.
constexpr int kDataIn = 7;
constexpr int kTiming = 3;

// Whether the pin of a register bit is low when the bit is set.
constexpr bool isInverted(int reg, int bit) {
    return (reg == kControlRegister && (bit == kClock || bit == kDataOut)) ||
           (reg == kStatusRegister && bit == kDataIn);
}

// The pin level of a register bit in a register value.
constexpr int pinLevel(int reg, int bit, int value) { return ((value >> bit) & 1) ^ (isInverted(reg, bit) ? 1 : 0); }

// What a port trace shows: the board's lines at their connector levels.
constexpr TraceAccess::Layout kTraceLayout = {
    {"clock", kControlRegister, kClock, isInverted(kControlRegister, kClock)},
    {"data_out", kControlRegister, kDataOut, isInverted(kControlRegister, kDataOut)},
    {"data_in", kStatusRegister, kDataIn, isInverted(kStatusRegister, kDataIn)},
    {"switch_a1", kDataRegister, kSwitchA1, false},
    {"switch_a2", kDataRegister, kSwitchA2, false},
    {"switch_b1", kDataRegister, kSwitchB1, false},
    {"switch_b2", kDataRegister, kSwitchB2, false},
    {"pot_select", kDataRegister, kPotSelect, false},
    {"pot_clock", kControlRegister, kPotClock, false},
    {"pot_data", kDataRegister, kPotData, false},
};

}  // namespace line

// The lines by their levels at the connector.
class BoardLines {
public:
    explicit BoardLines(ParallelPort& port) : parallel(port) {}
    ParallelPort& port() { return parallel; }

    void clockHigh() { setPin(kControlRegister, line::kClock, true); }
    void clockLow() { setPin(kControlRegister, line::kClock, false); }
    void dataHigh() { setPin(kControlRegister, line::kDataOut, true); }
    void dataLow() { setPin(kControlRegister, line::kDataOut, false); }
    // The data line from the chip (or the board's loop-back), sampled once.
    bool dataInHigh() { return parallel.testBit(kStatusRegister, line::kDataIn) == 0; }
    // One status read that only spends time: the unit of the clock delay.
    void timingRead() { timingReads(1); }
    void timingReads(int count) { parallel.timingReads(kStatusRegister, count); }
    // The data line from the chip sampled into slot, and later what that sample found.
    void sampleDataIn(int slot) { parallel.sampleRegister(kStatusRegister, slot); }
    bool sampledDataInHigh(int slot) {
        return line::pinLevel(kStatusRegister, line::kDataIn, parallel.sampledRegister(kStatusRegister, slot)) == 1;
    }
    // Returns once the lines have the levels set (gathered accesses are sent first).
    void settle() { parallel.settle(); }
    // A wait that starts when the lines have changed.
    void waitMs(int ms) { parallel.waitMs(ms); }
    void waitMicroseconds(int us) { parallel.waitMicroseconds(us); }

    // A power switch line (line::kSwitchA1 .. kSwitchB2).
    void setSwitch(int switchLine, bool on) { setPin(kDataRegister, switchLine, on); }
    void potSelect(bool high) { setPin(kDataRegister, line::kPotSelect, high); }
    void potData(bool high) { setPin(kDataRegister, line::kPotData, high); }
    void potClock(bool high) { setPin(kControlRegister, line::kPotClock, high); }

private:
    void setPin(int reg, int bit, bool high) {
        if (high != line::isInverted(reg, bit)) parallel.setBit(reg, bit);
        else parallel.clearBit(reg, bit);
    }

    ParallelPort& parallel;
};
