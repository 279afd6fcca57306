// The serial programming protocol of the first 14-bit flash chips (families 1, 2 and 4).
#pragma once
#include "sim/Pic14Serial.h"

class Pic14Protocol : public Pic14Serial {
public:
    using Pic14Serial::Pic14Serial;

private:
    struct LatchWord {
        bool loaded = false;
        uint32_t address = 0;
        int value = 0x3FFF;
    };

    int family() const { return socket.chip.type().family; }
    void reset() override;
    void command(SimClock::time_point now, int code) override;
    void loaded(int code, int value) override;
    int readValue(int code) const override;
    void beginProgramming(SimClock::time_point now);
    void bulkErase(SimClock::time_point now, int code);
    void checkEraseClosed(int code);
    void programWord(uint32_t address, int latch);

    int latch = 0x3FFF;
    bool latchForData = false;
    LatchWord pair[2];  // family 2: the even and odd word of a cycle
    int previous[2] = {-1, -1};
    int closeStep = 0;  // family 1: after an erase cycle, Bulk Erase Setup 1 and 2 must follow
};
