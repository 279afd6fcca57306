// An FT232H (or channel A of an FT2232H) in MPSSE mode, wired to the simulated board through
// the 5 V buffer that ADBUS4 enables (low = on):
//   ADBUS0 clock, ADBUS1 data out, ADBUS2 data in, ADBUS3 potentiometer clock;
//   ACBUS0..3 switch lines A1, A2, B1, B2, ACBUS4 potentiometer select, ACBUS5 its data.
// The board is the one of the port: each setting of the pins while the buffer is on becomes
// the write of the port register behind them (ADBUS the control register, ACBUS the data
// register, with the port's inversions), each read of ADBUS a read of the status register.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/SimBoard.h"

class MpsseAdapter {
public:
    explicit MpsseAdapter(SimBoard& board) : board(board) {}
    // Runs a stream of commands (a command may continue in the next call); answers are
    // appended to out. Outside MPSSE mode the bytes go nowhere.
    void run(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);
    void setMpsse(bool on);
    bool bufferOn() const;
    // The adapter leaves the bus: the switch lines fall to their pull-downs.
    void unplug();

private:
    void execute(std::vector<uint8_t>& out);
    void setLow(uint8_t levels, uint8_t directions);
    void setHigh(uint8_t levels, uint8_t directions);
    uint8_t controlRegister() const;
    uint8_t dataRegister() const;

    SimBoard& board;
    bool mpsse = false;
    uint8_t low = 0;
    uint8_t lowDirections = 0;
    uint8_t high = 0;
    uint8_t highDirections = 0;
    std::vector<uint8_t> command;
};
