#include "board/ProgrammerBoard.h"

#include <cstdio>

namespace {

constexpr int kSwitchMs = 10;
constexpr int kPotStepMs = 1;
constexpr int kDetectSettleMs = 1;
constexpr int kPotCommand = 0x11;  // write the potentiometer's wiper

}  // namespace

void ProgrammerBoard::setPinout(int value) { pinout = value; }

// One switch group: the line of pinout 1 or 2, or both lines off for any other wiring.
void ProgrammerBoard::switchGroup(int linePinout1, int linePinout2, bool on) {
    if (pinout == 1) lines.setSwitch(linePinout1, on);
    else if (pinout == 2) lines.setSwitch(linePinout2, on);
    else {
        lines.setSwitch(linePinout1, false);
        lines.setSwitch(linePinout2, false);
    }
    lines.waitMs(kSwitchMs);
}

void ProgrammerBoard::switchGroupA(bool on) { switchGroup(line::kSwitchA1, line::kSwitchA2, on); }

void ProgrammerBoard::switchGroupB(bool on) { switchGroup(line::kSwitchB1, line::kSwitchB2, on); }

void ProgrammerBoard::powerUp() {
    switchGroupA(true);
    switchGroupB(true);
}

void ProgrammerBoard::powerDown() {
    lines.dataLow();
    lines.clockLow();
    lines.setSwitch(line::kSwitchB1, false);
    lines.setSwitch(line::kSwitchB2, false);
    lines.waitMs(kSwitchMs);
    lines.setSwitch(line::kSwitchA1, false);
    lines.setSwitch(line::kSwitchA2, false);
    lines.waitMs(kSwitchMs);
}

void ProgrammerBoard::potentiometerBit(bool one) {
    lines.potData(one);
    lines.waitMs(kPotStepMs);
    lines.potClock(true);
    lines.waitMs(kPotStepMs);
    lines.potClock(false);
    lines.waitMs(kPotStepMs);
}

// Frame: select high, select low, command byte and value byte most significant bit first
// (data set, clock high, clock low, 1 ms each), select high.
void ProgrammerBoard::setVdd(int value) {
    lines.potSelect(true);
    lines.waitMs(kPotStepMs);
    lines.potSelect(false);
    lines.waitMs(kPotStepMs);
    const int frame = (kPotCommand << 8) | (value & 0xFF);
    for (int bit = 15; bit >= 0; --bit) potentiometerBit((frame >> bit) & 1);
    lines.potSelect(true);
    lines.waitMs(kPotStepMs);
}

// The board feeds the data output back to the input: it must follow both states.
bool ProgrammerBoard::detect() {
    lines.dataHigh();
    lines.waitMs(kDetectSettleMs);
    if (!lines.dataInHigh()) return false;
    lines.dataLow();
    lines.waitMs(kDetectSettleMs);
    return !lines.dataInHigh();
}

bool ProgrammerBoard::detectAt(int address) {
    lines.port().setBase(address);
    return detect();
}

bool ProgrammerBoard::findBoard(int configuredPort) {
    if (lines.port().adapterName()) {
        if (detect()) return true;  // an adapter has its lines at no address
    } else if (configuredPort != 0) {
        lines.port().setBase(configuredPort);
        if (detect()) return true;
    } else {
        for (int address : kStandardPorts)
            if (detectAt(address)) return true;
        const ExtraBases extra = lines.port().extraBases();
        for (int i = 0; i < extra.count; ++i)
            if (!isStandardPort(extra.base[i]) && detectAt(extra.base[i])) return true;
    }
    printf("Error: programmer not found !\n");
    return false;
}
