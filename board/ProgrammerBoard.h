// The programmer board: power switching, Vdd potentiometer, presence test.
#pragma once
#include "board/BoardLines.h"
#include "port/StandardPorts.h"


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
