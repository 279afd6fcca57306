// The programmer board: power switching, Vdd potentiometer, presence test.
#pragma once
#include "hw/BoardLines.h"

// The addresses the board search tries, in order, when no port is configured.
constexpr int kBoardSearchPorts[] = {0x378, 0x278, 0x3BC};

constexpr bool isStandardPort(int address) {
    for (int standard : kBoardSearchPorts)
        if (standard == address) return true;
    return false;
}

class ProgrammerBoard {
public:
    explicit ProgrammerBoard(BoardLines& lines) : lines(lines) {}
    virtual ~ProgrammerBoard() = default;
    void setPinout(int value);
    void switchGroupA(bool on);
    void switchGroupB(bool on);
    void powerUp();
    void powerDown();
    void setVdd(int value);
    bool detect();
    // The board at the configured address, or at the first search address that answers (0:
    // search: the standard addresses, then the backend's extra ones); the port is left at
    // that address. False, after the message, when none answers.
    bool findBoard(int configuredPort);

    int pinout = 0;

private:
    bool detectAt(int address);
    void switchGroup(int linePinout1, int linePinout2, bool on);
    void potentiometerBit(bool one);

    BoardLines& lines;
};
