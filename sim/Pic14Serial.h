// The serial side every 14-bit-core chip shares: 6-bit commands, 16-bit data frames and
// reads (start bit, 14 data bits, stop bit, least significant first), the address counter,
// and programming or erase cycles that end by time or by an End Programming command.
#pragma once
#include <functional>
#include <string>

#include "sim/SimSocket.h"

class Pic14Serial : public ChipProtocol {
public:
    using ChipProtocol::ChipProtocol;
    void powerUp(SimClock::time_point now) override;
    void powerDown(SimClock::time_point now) override;
    void clockRise(SimClock::time_point now) override;
    void clockFall(SimClock::time_point now, int data) override;

    uint32_t addressCounter() const { return counter; }

protected:
    // A programming or erase cycle in progress.
    struct Cycle {
        bool active = false;
        bool erase = false;
        int endCode = -1;  // externally timed: the command that ends it
        bool edgeTooEarly = false;
        SimClock::time_point start;
        double needMs = 0;
        std::string what;
        std::function<void()> commit;
    };

    // The chip's own state after power-up.
    virtual void reset() = 0;
    // A 6-bit command; it may ask for a data frame (expectData) or send a word (startRead).
    virtual void command(SimClock::time_point now, int code) = 0;
    // The 14 data bits of the frame the last command asked for.
    virtual void loaded(int code, int value) = 0;
    // What Read Data from Program (4) or Data Memory (5) sends.
    virtual int readValue(int code) const = 0;

    // The commands every part has alike: the loads (0, 2, 3) ask for their data, the reads
    // (4, 5) send, Increment Address (6) steps. False for any other code.
    bool sharedCommand(int code);
    uint32_t programAddress() const { return counter & (socket.chip.type().programSize - 1); }
    uint32_t dataAddress() const;

    // endCode < 0: internally timed, done when the next clock edge comes late enough.
    void startCycle(SimClock::time_point now, bool erase, double ms, const std::string& what,
                    std::function<void()> commit, int endCode = -1);
    // An externally timed cycle meets the next command: its End Programming finishes it
    // (after the part's time), anything else aborts it. True when code was that command.
    bool finishTimedCycle(SimClock::time_point now, int code);
    // The next clock edge must wait ms (TDIS after End Programming).
    void holdClock(SimClock::time_point now, double ms);

    uint32_t counter = 0;
    bool configSpace = false;
    Cycle cycle;

private:
    enum class Phase { Command, Load, Read };
    void increment();
    void endCycle(SimClock::time_point now, bool completed, const char* code, const char* reason);
    void resolveByTime(SimClock::time_point now, const char* code, const char* reason);

    Phase phase = Phase::Command;
    int bits = 0;
    int shift = 0;
    int pendingCommand = 0;
    int readWord = 0;
    bool holding = false;
    SimClock::time_point holdStart;
    double holdMs = 0;
};
