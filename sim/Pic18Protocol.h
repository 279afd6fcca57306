// The serial programming protocol of the PIC18 chips (family 3): 4-bit commands, 16-bit
// operands, core instructions, table reads and writes.
#pragma once
#include <cstdint>

#include "sim/SimSocket.h"

class Pic18Protocol : public ChipProtocol {
public:
    using ChipProtocol::ChipProtocol;
    void powerUp(SimClock::time_point now) override;
    void powerDown(SimClock::time_point now) override;
    void clockRise(SimClock::time_point now) override;
    void clockFall(SimClock::time_point now, int data) override;
    void advance(SimClock::time_point now) override;

    uint32_t tablePointer() const { return tblptr; }

private:
    enum class Phase { Command, Operand };
    // After Table Write, start programming: the programming the next NOP's hold runs.
    struct Programming {
        bool pending = false;
        bool config = false;
        uint32_t address = 0;  // block base, or the configuration byte
        uint8_t value = 0xFF;
    };

    void commandDecoded(SimClock::time_point now);
    void operandDone(SimClock::time_point now);
    void execute(SimClock::time_point now, int word);
    void setEecon1Bit(SimClock::time_point now, int bit, bool on);
    void tableWrite(int code, int operand);
    void finishProgramming(SimClock::time_point now, bool heldLongEnough, int code);
    void finishErase(SimClock::time_point now);
    void startErase(SimClock::time_point now);
    void runErase();
    void finishEepromWrite(SimClock::time_point now, bool completed, const char* why);
    bool flashSelected() const { return (eecon1 & 0x80) && !(eecon1 & 0x40); }
    bool configSelected() const { return eecon1 & 0x40; }

    Phase phase = Phase::Command;
    int bits = 0;
    int shift = 0;
    int code = 0;
    int readByte = 0;
    bool reading = false;
    SimClock::time_point lastRise;

    uint8_t w = 0, tablat = 0, eeadr = 0, eedata = 0, eecon1 = 0;
    uint32_t tblptr = 0;
    int unlock = 0;  // EECON2 received 0x55 (1), then 0xAA (2)
    uint8_t buffer[8];
    Programming programming;

    int eraseStep = 0;  // 1: erase code written, 2: one NOP after it, 3: running
    int eraseCode = 0;
    SimClock::time_point eraseStart;

    bool eepromBusy = false;
    uint8_t eepromAddress = 0, eepromValue = 0;
    SimClock::time_point eepromStart;
};
