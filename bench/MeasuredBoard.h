// What the benchmarks share: the simulated board behind a port that counts the waits the
// board's own lines call for, and the settings fenwax.cfg would give for it.
#pragma once
#include <cstdint>

#include "model/Settings.h"
#include "port/PortAccess.h"
#include "sim/SimBoard.h"

namespace bench {

constexpr int kPowerStepMs = 10;      // after each switching step of the supply lines
constexpr int kPotentiometerMs = 51;  // one potentiometer frame
constexpr int kBase = 0x378;          // the board's port base address

// Passes everything to the board and counts the waits the board's lines call for: a change
// of the supply switch lines (data bits 0..3) and a potentiometer frame (select falling).
class MeasuredPort : public PortAccess {
public:
    explicit MeasuredPort(SimBoard& board) : board(board) {}
    bool open() override { return board.open(); }
    void close() override { board.close(); }
    uint8_t readByte(uint16_t address) override { return board.readByte(address); }
    void writeByte(uint16_t address, uint8_t value) override {
        if (address == kBase) {
            if ((value ^ data) & 0x0F) ++powerSteps;
            if ((data & 0x40) && !(value & 0x40)) ++potentiometerFrames;
            data = value;
        }
        board.writeByte(address, value);
    }
    // The board's waits so far, in ms.
    double boardWaitMs() const { return double(powerSteps) * kPowerStepMs + double(potentiometerFrames) * kPotentiometerMs; }

    SimBoard& board;
    uint8_t data = 0;
    long powerSteps = 0;
    long potentiometerFrames = 0;
};

// The settings fenwax.cfg and the board's supply steps give.
inline ProgrammerSettings settingsFor(const SimConfig& board) {
    ProgrammerSettings settings;
    settings.port = kBase;
    settings.maxerr = 4;
    for (int i = 0; i < 8; ++i) settings.vddvar[i + 1] = board.vdd[i];
    settings.vddvarDefined = true;
    settings.delay = 2;
    return settings;
}

}  // namespace bench
