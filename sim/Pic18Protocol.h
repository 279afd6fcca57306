// The serial programming protocol of the PIC18 chips: 4-bit commands, 16-bit operands, core
// instructions, table reads and writes. Family 3: an erase code at 0x3C0004, an 8-byte write
// buffer, EEPROM writes behind 0x55, 0xAA. Family 8: the erase by 0x3C0005:0x3C0004, a 32-byte
// buffer, EEPROM writes without unlock, the clock held low P10 after programming.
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
    static constexpr int kBufferSize = 32;

    void commandDecoded(SimClock::time_point now);
    void operandDone(SimClock::time_point now);
    void execute(SimClock::time_point now, int word);
    void setEecon1Bit(SimClock::time_point now, int bit, bool on);
    void tableWrite(int code, int operand);
    void finishProgramming(SimClock::time_point now, bool heldLongEnough, int code);
    // After the hold: at once, or once the clock stayed low P10.
    void commitProgramming(const Programming& job, const uint8_t* block);
    void lowHoldEnded(SimClock::time_point now);
    int bufferSize() const { return socket.chip.type().buffered18() ? kBufferSize : 8; }
    void finishErase(SimClock::time_point now);
    void startErase(SimClock::time_point now);
    void runErase();
    void runBlockErase();
    void eraseChip();
    void eraseBoot();
    void eraseCodeBlock(int block);
    double eraseNeedMs() const;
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
    uint8_t buffer[kBufferSize];
    Programming programming;
    // Held long enough, waiting for the clock to stay low P10.
    bool lowHoldPending = false;
    Programming heldJob;
    uint8_t heldBlock[kBufferSize];
    SimClock::time_point lastFall;

    int eraseStep = 0;  // 1: erase code written, 2: one NOP after it, 3: running
    int eraseCode = 0;  // family 8: 0x3C0005 in the high byte
    SimClock::time_point eraseStart;

    bool eepromBusy = false;
    uint8_t eepromAddress = 0, eepromValue = 0;
    SimClock::time_point eepromStart;
};
