// The serial programming protocol of the 14-bit-core chips (families 1, 2 and 4).
#pragma once
#include <functional>
#include <string>

#include "sim/SimSocket.h"

class Pic14Protocol : public ChipProtocol {
public:
    using ChipProtocol::ChipProtocol;
    void powerUp(SimClock::time_point now) override;
    void powerDown(SimClock::time_point now) override;
    void clockRise(SimClock::time_point now) override;
    void clockFall(SimClock::time_point now, int data) override;

    uint32_t addressCounter() const { return counter; }

private:
    enum class Phase { Command, Load, Read };
    // A programming or erase cycle in progress.
    struct Cycle {
        bool active = false;
        bool erase = false;
        bool externallyTimed = false;  // family 2: ends with End Programming
        bool edgeTooEarly = false;
        SimClock::time_point start;
        double needMs = 0;
        std::string what;
        std::function<void()> commit;
    };
    struct LatchWord {
        bool loaded = false;
        uint32_t address = 0;
        int value = 0x3FFF;
    };

    int family() const { return socket.chip.type().family; }
    uint32_t programAddress() const { return counter & (socket.chip.type().programSize - 1); }
    uint32_t dataAddress() const;
    void command(SimClock::time_point now, int code);
    void loaded(int value);
    int readValue(int code);
    void beginProgramming(SimClock::time_point now);
    void bulkErase(SimClock::time_point now, int code);
    void startCycle(SimClock::time_point now, bool erase, double ms, const std::string& what,
                    std::function<void()> commit);
    void endCycle(SimClock::time_point now, bool completed, const char* code, const char* reason);
    void resolveByTime(SimClock::time_point now, const char* code, const char* reason);
    void checkEraseClosed(int code);
    void programWord(uint32_t address, int latch);

    Phase phase = Phase::Command;
    int bits = 0;
    int shift = 0;
    int pendingCommand = 0;
    int readWord = 0;
    uint32_t counter = 0;
    bool configSpace = false;
    int latch = 0x3FFF;
    bool latchForData = false;
    LatchWord pair[2];  // family 2: the even and odd word of a cycle
    int previous[2] = {-1, -1};
    int closeStep = 0;  // family 1: after an erase cycle, Bulk Erase Setup 1 and 2 must follow
    Cycle cycle;
};
