// Serial programming protocol of the target chips, bit by bit over the port.
#pragma once

enum MemorySpace { kProgramSpace = 1, kDataSpace = 2, kConfigSpace = 3 };

class SerialProgrammer {
public:
    virtual ~SerialProgrammer() = default;
    void setDelay(int count);
    void setFamily(int value);
    void setSpace(int value);
    void clockDelay(int n);
    void sendCommand(int command);
    void sendCommandWithData(int command, int data);
    int readData(int command);
    int readWord();
    int advanceAndRead(int n);
    void programWord(int value, int ms);
    void advanceAndProgram(int value, int ms, int n);
    void incrementAddress();
    void setTablePointer(int address);
    void programHold(int mode, int ms);

    int delayCount = 2;
    int family = 0;
    int space = 0;

private:
    // One bit cell out, one read cell in (the received bit), one clock pulse with data unchanged.
    void sendBit(int bit);
    int readBit();
    void pulseClock();
};

extern SerialProgrammer serialProgrammer;
