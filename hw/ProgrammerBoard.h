// The programmer board: power switching, Vdd potentiometer, presence test.
#pragma once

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
