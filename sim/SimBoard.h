// The simulated programmer board with a chip in its socket, reached through the same three
// port registers as the real board: power switch lines, the supply potentiometer, the
// programming clock and data lines, and the loop-back of data out to data in.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "port/PortAccess.h"
#include "sim/SimChip.h"
#include "sim/SimConfig.h"
#include "sim/SimLog.h"
#include "sim/SimSocket.h"

class SimBoard : public PortAccess {
public:
    explicit SimBoard(const SimConfig& config);
    // The board a configuration file describes; failureDetail() tells when it is unusable.
    explicit SimBoard(const std::filesystem::path& configFile);
    ~SimBoard() override;

    bool open() override;
    // Finishes the run: the chip's state is saved and the totals are logged.
    void close() override;
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override { return failure.c_str(); }

    // The chip in the socket (also after it was pulled), nullptr for an empty socket.
    SimChip* chip() { return chipInSocket.get(); }
    bool chipPowered() const { return active; }
    double supplyVolts() const { return volts; }
    // What a meter on the supply pin of the socket reads: the supply while the switch lines of
    // the board's wiring are on, else 0.
    double meterVolts() const;
    int potentiometer() const { return potValue; }
    const SimConfig& configuration() const { return config; }
    const std::vector<std::string>& logLines() const { return log.lines(); }
    std::vector<std::string> violations() const { return log.violations(); }
    const SimTotals& totals() const { return log.totals; }
    // Writes the state file now (also done whenever power leaves the chip).
    void saveState();

private:
    void setUp();
    void insertChip(bool byOperator);
    // A changed socket file: the chip it describes replaces the one in the socket.
    void checkSocket();
    void writeData(uint8_t value, SimClock::time_point now);
    void writeControl(uint8_t value, SimClock::time_point now);
    void potentiometerFrameEnd();
    void updatePower(SimClock::time_point now);
    void writeMeter() const;
    bool chipPresent() const { return chipInSocket && !socket->pulled; }
    bool hostDataHigh() const { return !(control & 0x02); }
    bool clockHigh() const { return !(control & 0x01); }
    bool lineHigh() const;
    void checkContention();

    SimConfig config;
    SimConfig boardConfig;     // as simboard.cfg gives it, before any socket file
    std::string socketText;    // the socket file as last read
    std::string failure;
    SimLog log;
    std::unique_ptr<SimChip> chipInSocket;
    std::unique_ptr<SimSocket> socket;
    std::unique_ptr<ChipProtocol> protocol;
    uint8_t data = 0;
    uint8_t control = 0;
    bool active = false;
    bool finished = false;
    double volts = 0;
    int potValue = 0x80;
    bool potSelected = false;
    int potBits = 0;
    int potShift = 0;
    bool unpoweredClockLogged = false;
    int signalWrites = 0;
};

// Supply voltage for a potentiometer value, from the board's calibration (2.0 ... 5.5 V).
double supplyForPotentiometer(const std::array<int, 8>& calibration, int value);
