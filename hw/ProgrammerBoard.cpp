/*
 * Works the programmer board through the global parallelPort: it switches the two power groups,
 * shifts a value into the Vdd potentiometer and tests whether a board answers. The switch
 * functions depend on pinout, so setPinout() has to come before powerUp(); powerDown() does not
 * need it. findBoard() runs detect() on the configured address or on each search address, and
 * keeps the current one in settings.port.
 */
#include "hw/ProgrammerBoard.h"

#include <cstdio>

#include "app/Settings.h"
#include "hw/BoardLines.h"
#include "hw/ParallelPort.h"

ProgrammerBoard programmerBoard;

namespace {

constexpr int kSwitchMs = 10;
constexpr int kPotCommand = 0x11;

// high is the register bit's value, not the pin's level: the two differ on inverted lines.
void setLine(int reg, int bit, bool high) {
    if (high) parallelPort.setBit(reg, bit);
    else parallelPort.clearBit(reg, bit);
}

// One switch group: the line of pinout 1 or 2, or both lines off for any other wiring.
void switchGroup(int pinout, int linePinout1, int linePinout2, bool on) {
    if (pinout == 1) setLine(kDataRegister, linePinout1, on);
    else if (pinout == 2) setLine(kDataRegister, linePinout2, on);
    else {
        parallelPort.clearBit(kDataRegister, linePinout1);
        parallelPort.clearBit(kDataRegister, linePinout2);
    }
    delayMs(kSwitchMs);
}

// The data line is set 1 ms before the clock rises and held until after it has fallen.
void potentiometerBit(bool one) {
    setLine(kDataRegister, line::kPotData, one);
    delayMs(1);
    parallelPort.setBit(kControlRegister, line::kPotClock);
    delayMs(1);
    parallelPort.clearBit(kControlRegister, line::kPotClock);
    delayMs(1);
}

}  // namespace

void ProgrammerBoard::setPinout(int value) { pinout = value; }

void ProgrammerBoard::switchGroupA(bool on) { switchGroup(pinout, line::kSwitchA1, line::kSwitchA2, on); }

void ProgrammerBoard::switchGroupB(bool on) { switchGroup(pinout, line::kSwitchB1, line::kSwitchB2, on); }

void ProgrammerBoard::powerUp() {
    switchGroupA(true);
    switchGroupB(true);
}

// Clock and data out are inverted, so setting their bits pulls the pins low. Group B then goes off
// before group A, the reverse of powerUp(). Both wirings' lines are cleared, so this works
// whatever pinout holds.
void ProgrammerBoard::powerDown() {
    parallelPort.setBit(kControlRegister, line::kDataOut);
    parallelPort.setBit(kControlRegister, line::kClock);
    parallelPort.clearBit(kDataRegister, line::kSwitchB1);
    parallelPort.clearBit(kDataRegister, line::kSwitchB2);
    delayMs(kSwitchMs);
    parallelPort.clearBit(kDataRegister, line::kSwitchA1);
    parallelPort.clearBit(kDataRegister, line::kSwitchA2);
    delayMs(kSwitchMs);
}

// Frame: select high, select low, command byte and value byte most significant bit first
// (data set, clock high, clock low, 1 ms each), select high.
void ProgrammerBoard::setVdd(int value) {
    parallelPort.setBit(kDataRegister, line::kPotSelect);
    delayMs(1);
    parallelPort.clearBit(kDataRegister, line::kPotSelect);
    delayMs(1);
    // Only the low 8 bits of value are sent: 0x80 gives the frame 0x1180, and so does 0x180.
    const int frame = (kPotCommand << 8) | (value & 0xFF);
    for (int bit = 15; bit >= 0; --bit) potentiometerBit((frame >> bit) & 1);
    parallelPort.setBit(kDataRegister, line::kPotSelect);
    delayMs(1);
}

// The board feeds the data output back to the input: it must follow both states.
bool ProgrammerBoard::detect() {
    // Both lines are inverted: a cleared output bit puts the pin high, which reads back as 0, and
    // a set one reads back as 1. An input stuck at either level fails one of the two tests.
    parallelPort.clearBit(kControlRegister, line::kDataOut);
    delayMs(1);
    if (parallelPort.testBit(kStatusRegister, line::kDataIn)) return false;
    parallelPort.setBit(kControlRegister, line::kDataOut);
    delayMs(1);
    return parallelPort.testBit(kStatusRegister, line::kDataIn) == 1;
}

bool ProgrammerBoard::findBoard() {
    if (settings.port != 0) {
        if (detect()) return true;
    } else {
        for (int address : kBoardSearchPorts) {
            // Stored before the test, so the address that answers is still in place on return.
            settings.port = address;
            if (detect()) return true;
        }
    }
    printf("Error: programmer not found !\n");
    return false;
}
