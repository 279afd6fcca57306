// The chip side of the simulated board: what a chip's serial protocol sees of its socket
// (supply, memories with their faults, log), and the interface every protocol fills in.
#pragma once
#include <cstdint>

#include "sim/SimChip.h"
#include "sim/SimConfig.h"
#include "sim/SimLog.h"

class SimSocket {
public:
    SimSocket(SimChip& chip, SimLog& log, const SimConfig& config) : chip(chip), log(log), config(config) {}

    // The chip's time for an action, scaled by the board's timescale.
    double chipMs(double ms) const { return ms * config.timescale; }
    // Programming and erasing need 4.5..5.5 V; otherwise logs the attempt and says false.
    bool supplyAllows(const char* action);
    // A cell as the chip returns it now: stuck and weak cells, a supply below the part's minimum.
    int sense(uint32_t address, int value) const;
    // Stores a programmed value unless the cell cannot be programmed; logs it.
    bool program(uint32_t address, int value);
    // One programming cycle done; may pull the chip out of the socket.
    void cycleDone();
    void erased(const char* what);
    void addProgramWait(double ms) { log.totals.programWaitMs += ms; }
    void addEraseWait(double ms) { log.totals.eraseWaitMs += ms; }

    SimChip& chip;
    SimLog& log;
    const SimConfig& config;
    double volts = 0;
    bool pulled = false;

private:
    void countSignalCycle();

    int cycles = 0;
    int signalCycles = 0;
};

// A chip's serial protocol, driven by the edges of the programming clock while it is powered.
class ChipProtocol {
public:
    explicit ChipProtocol(SimSocket& socket) : socket(socket) {}
    virtual ~ChipProtocol() = default;
    virtual void powerUp(SimClock::time_point now) = 0;
    // Finishes or aborts whatever the chip was doing.
    virtual void powerDown(SimClock::time_point now) = 0;
    virtual void clockRise(SimClock::time_point now) = 0;
    // data: the level of the data line (1 high) at the falling edge.
    virtual void clockFall(SimClock::time_point now, int data) = 0;
    // Time-based work due by now (a PIC18 EEPROM write completing).
    virtual void advance(SimClock::time_point) {}

    // The level the chip drives on the data line, -1 while it leaves the line alone.
    int driven = -1;

protected:
    SimSocket& socket;
};
