// The programmer board: power switching, Vdd potentiometer, presence test.
#pragma once

// The addresses the board search tries, in order, when no port is configured.
constexpr int kBoardSearchPorts[] = {0x378, 0x278, 0x3BC};

class ProgrammerBoard {
public:
    virtual ~ProgrammerBoard() = default;
    void setPinout(int value);
    void switchGroupA(bool on);
    void switchGroupB(bool on);
    void powerUp();
    void powerDown();
    void setVdd(int value);
    bool detect();
    bool findBoard();

    int pinout = 0;
};

extern ProgrammerBoard programmerBoard;
