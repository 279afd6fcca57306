/*
 * Turns reads and writes of three port registers into the behaviour of a powered chip. Writes to
 * the data register work the switch lines and frame the potentiometer's serial words; writes to
 * the control register clock those words in and pass programming clock edges to the protocol
 * object. Reads of the status register return the level of the data line. The flag active tells
 * whether the chip has power and gates the traffic to the protocol. Chip, socket and protocol are
 * built in that order, because each refers to the one before, and a changed socket file replaces
 * them only while power is off.
 */
#include "sim/SimBoard.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/Pic14FlashProtocol.h"
#include "sim/Pic14Protocol.h"
#include "sim/Pic18Protocol.h"
#include "sim/SimSignal.h"

namespace {

constexpr uint8_t kPotSelect = 0x40;  // data bit 6, active low
constexpr uint8_t kPotData = 0x80;    // data bit 7
constexpr uint8_t kPotClock = 0x04;   // control bit 2, set = high
constexpr uint8_t kClock = 0x01;      // control bit 0, set = line low
constexpr uint8_t kDataOut = 0x02;    // control bit 1, set = line low
constexpr uint8_t kStatusIdle = 0x78; // status bits 3..6 read high on an open input
constexpr double kDeadVolts = 1.0;

// Both bits of a wiring must be set before the chip gets power: bits 0 and 2 for wiring 1, bits 1
// and 3 otherwise.
uint8_t wiringLines(int wiring) { return wiring == 1 ? 0x05 : 0x0A; }

std::string hexText(int value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

// Interpolates linearly between nine points: 0 V at value 0, then calibration[0] to calibration[7]
// for 2.0 to 5.5 V in steps of 0.5 V. With 100 for 3.0 V and 120 for 3.5 V, value 110 gives 3.0 +
// 10 * 0.5 / 20 = 3.25 V.
double supplyForPotentiometer(const std::array<int, 8>& calibration, int value) {
    double x[9] = {0}, v[9] = {0};
    for (int i = 0; i < 8; ++i) {
        x[i + 1] = calibration[i];
        v[i + 1] = 2.0 + 0.5 * i;
    }
    for (int i = 0; i < 8; ++i) {
        // A segment may run downwards, hence min and max. One with two equal ends is skipped, as
        // it would divide by zero below.
        double low = std::min(x[i], x[i + 1]), high = std::max(x[i], x[i + 1]);
        if (value >= low && value <= high && high > low) return v[i] + (value - x[i]) * (v[i + 1] - v[i]) / (x[i + 1] - x[i]);
    }
    if (x[8] == x[7]) return value >= x[8] ? 5.5 : 0;
    // Past the last point the slope of the last segment goes on: with 200 for 5.0 V and 220 for
    // 5.5 V, value 240 gives 6.0 V.
    double beyond = v[8] + (value - x[8]) * (v[8] - v[7]) / (x[8] - x[7]);
    return std::max(0.0, beyond);
}

SimBoard::SimBoard(const SimConfig& settings) : config(settings) { setUp(); }

// After a failed load setUp() is skipped and failure stays set, so open() returns false and
// close() does nothing.
SimBoard::SimBoard(const std::filesystem::path& configFile) {
    std::string error;
    if (!SimConfig::load(configFile, config, error)) {
        failure = "simulated board: " + error;
        return;
    }
    setUp();
}

SimBoard::~SimBoard() { close(); }

void SimBoard::setUp() {
    if (!config.log.empty()) log.openFile(config.log);
    volts = supplyForPotentiometer(config.vdd, potValue);
    writeMeter();
    // Must be copied before checkSocket() runs, which overlays config with the socket file's
    // settings.
    boardConfig = config;
    checkSocket();
    if (!chipInSocket && failure.empty()) insertChip(false);
}

// Compares the whole text, so rewriting the file with the same content does not change the chip.
void SimBoard::checkSocket() {
    if (config.socket.empty()) return;
    std::ifstream in(config.socket, std::ios::binary);
    if (!in) return;  // nobody put a chip in: the one there stays
    std::stringstream text;
    text << in.rdbuf();
    if (text.str() == socketText) return;
    // Remembered before parsing: a file with an error is reported once and not again until its
    // text changes.
    socketText = text.str();
    // Starts from the board's own settings, so nothing from the previous socket file carries over.
    // Faults and device ID belong to the old chip and are cleared.
    SimConfig next = boardConfig;
    next.faults.clear();
    next.devid = -1;
    std::string error;
    if (!SimConfig::parse(socketText, config.socket.parent_path(), next, error)) {
        log.violation("socket-file", "%s %s: the chip stays", config.socket.string().c_str(), error.c_str());
        return;
    }
    // The old chip is saved while config.state still names its own file.
    if (chipInSocket) saveState();
    config = next;
    // Torn down in the reverse order of building, since the protocol refers to the socket and the
    // socket to the chip.
    protocol.reset();
    socket.reset();
    chipInSocket.reset();
    insertChip(true);
}

void SimBoard::insertChip(bool byOperator) {
    if (config.chip == "none") {
        log.event("board at 0x%03X, socket empty", config.port);
        return;
    }
    const ChipType* type = findChipType(config.chip);
    if (!type) {
        failure = "simulated board: unknown chip type '" + config.chip + "'";
        return;
    }
    // The default of -1, meaning no ID given, passes this test.
    if (!type->pic18() && config.devid > 0x3FFF) {
        failure = "simulated board: devid of a 14-bit chip holds 14 bits";
        return;
    }
    if (config.revision & ~type->revisionBits) {
        failure = "simulated board: revision of the " + config.chip + " holds bits " + hexText(type->revisionBits);
        return;
    }
    chipInSocket = std::make_unique<SimChip>(
        *type, FactoryValues{config.osccal, config.bandgap, config.devid, config.revision, config.calword});
    socket = std::make_unique<SimSocket>(*chipInSocket, log, config);
    if (type->pic18()) protocol = std::make_unique<Pic18Protocol>(*socket);
    else if (type->flash) protocol = std::make_unique<Pic14FlashProtocol>(*socket);
    else protocol = std::make_unique<Pic14Protocol>(*socket);
    std::string why;
    if (config.state.empty()) why = "no state file";
    else if (chipInSocket->loadState(config.state, why)) why = "state from " + config.state.string();
    else chipInSocket->factoryReset();
    // Preloaded cells apply only to a chip in factory state; after a loaded state they would
    // overwrite what the last run saved.
    if (!why.starts_with("state from "))
        for (const auto& [address, value] : config.preload) chipInSocket->setCell(address, value);
    log.event("board at 0x%03X, %s %s socket wiring %d (%s)", config.port, type->name, byOperator ? "put in" : "in",
              config.wiring, why.c_str());
}

bool SimBoard::open() {
    finished = false;
    return failure.empty();
}

// May run twice, by the caller and then by the destructor; finished keeps the second call from
// saving and logging again. Power goes down before the save, so the file holds the chip as
// power-off left it.
void SimBoard::close() {
    if (finished || !failure.empty()) return;
    finished = true;
    SimClock::time_point now = SimClock::now();
    if (active) {
        active = false;
        protocol->powerDown(now);
        log.event("power off (port closed)");
    }
    saveState();
    log.writeTotals();
}

void SimBoard::saveState() {
    if (chipInSocket && !config.state.empty() && !chipInSocket->saveState(config.state))
        log.event("cannot write state file %s", config.state.string().c_str());
}

// A negative driven means the chip leaves the line alone, and the host reads back its own output.
bool SimBoard::lineHigh() const {
    if (active && protocol->driven >= 0) return protocol->driven == 1;
    return hostDataHigh();
}

uint8_t SimBoard::readByte(uint16_t address) {
    ++log.totals.portReads;
    if (address == config.port) return data;
    if (address == config.port + 2) return control;
    if (address != config.port + 1) return 0xFF;
    // Brings the protocol up to the present before its output is sampled.
    if (active) protocol->advance(SimClock::now());
    // Status bit 7 is inverted: a high line reads 0x78, a low one 0xF8.
    return kStatusIdle | (lineHigh() ? 0 : 0x80);
}

void SimBoard::writeByte(uint16_t address, uint8_t value) {
    ++log.totals.portWrites;
    SimClock::time_point now = SimClock::now();
    if (address == config.port) writeData(value, now);
    else if (address == config.port + 2) writeControl(value, now);
    countTowardsSignal(signalWrites, config.signalwrites, config, chipInSocket.get(), log, "port writes");
}

void SimBoard::writeData(uint8_t value, SimClock::time_point now) {
    uint8_t before = data;
    data = value;
    if ((before & kPotSelect) && !(value & kPotSelect)) {
        potSelected = true;
        potBits = potShift = 0;
    } else if (!(before & kPotSelect) && (value & kPotSelect) && potSelected) {
        potSelected = false;
        potentiometerFrameEnd();
    }
    if ((before ^ value) & 0x0F) {
        updatePower(now);
        writeMeter();
    }
}

double SimBoard::meterVolts() const {
    const uint8_t mine = wiringLines(config.wiring);
    return (data & mine) == mine ? volts : 0.0;
}

void SimBoard::writeMeter() const {
    if (config.meter.empty()) return;
    if (FILE* file = fopen(config.meter.string().c_str(), "wb")) {
        fprintf(file, "%.3f\n", meterVolts());
        fclose(file);
    }
}

// A frame is 16 bits, the command in the high byte and the value in the low one: 0x1180 sets value
// 128. potShift keeps just the last 16 bits, but potBits counts them all, so a longer frame is
// refused too.
void SimBoard::potentiometerFrameEnd() {
    int command = potShift >> 8;
    if (potBits != 16 || command != 0x11) {
        log.event("potentiometer frame of %d bits (command 0x%02X) ignored", potBits, command);
        return;
    }
    potValue = potShift & 0xFF;
    volts = supplyForPotentiometer(config.vdd, potValue);
    if (socket) socket->volts = volts;
    log.event("supply %.2f V (potentiometer %d)%s", volts, potValue, active ? " while the chip is powered" : "");
    // The new voltage may cross kDeadVolts and so switch the chip on or off without a change of
    // the switch lines.
    updatePower(SimClock::now());
    writeMeter();
}

void SimBoard::updatePower(SimClock::time_point now) {
    // The socket file is looked at just before power comes on, so a powered chip is not swapped.
    // The call may change config.wiring, which is why the lines are worked out again afterwards.
    if (!active && (data & wiringLines(config.wiring)) == wiringLines(config.wiring)) checkSocket();
    uint8_t mine = wiringLines(config.wiring);
    bool on = chipPresent() && (data & mine) == mine && volts >= kDeadVolts;
    if ((data & 0x0F & ~mine) && (data & mine) == mine)
        log.event("switch lines 0x%X on: lines of the other socket wiring are on too", data & 0x0F);
    if (on == active) return;
    active = on;
    if (on) {
        // A socket built since the last potentiometer frame has not been given the voltage yet.
        socket->volts = volts;
        unpoweredClockLogged = false;
        protocol->powerUp(now);
        log.event("power on (wiring %d, %.2f V)", config.wiring, volts);
        if (clockHigh() || hostDataHigh())  // program mode is entered with both lines low
            log.violation("lines-high-at-power-up", "clock %s, data %s when power arrived", clockHigh() ? "high" : "low",
                          hostDataHigh() ? "high" : "low");
        return;
    }
    protocol->powerDown(now);
    log.event("power off");
    saveState();
}

void SimBoard::writeControl(uint8_t value, SimClock::time_point now) {
    uint8_t before = control;
    uint8_t changed = before ^ value;
    // The potentiometer takes data bit 7 at its rising clock, highest bit first, whether or not
    // the chip has power.
    if ((changed & kPotClock) && (value & kPotClock) && potSelected) {
        potShift = (potShift << 1 | ((data & kPotData) ? 1 : 0)) & 0xFFFF;
        ++potBits;
    }
    // The register bit is inverted: clearing it raises the clock line.
    bool rises = (changed & kClock) && !(value & kClock);
    bool falls = (changed & kClock) && (value & kClock);
    bool dataChanges = changed & kDataOut;
    if (rises) ++log.totals.clocks;
    if (!active) {
        control = value;
        // Logged once for each spell without power; updatePower() rearms it at power-on.
        if (rises && chipPresent() && !unpoweredClockLogged) {
            unpoweredClockLogged = true;
            log.violation("command-unpowered", "programming clock runs while the chip has no power");
        }
        return;
    }
    // clockHigh() still sees the old register here, so a data change in the same write as a
    // falling clock counts as made while the clock was high.
    if (dataChanges && (clockHigh() || rises))
        log.violation("data-while-clock-high", "data line changed %s", rises ? "together with the rising clock" : "while the clock was high");
    if (falls) protocol->clockFall(now, hostDataHigh() ? 1 : 0);  // the chip takes the bit before the data moves
    // Sits between the two edges on purpose: clockFall() gets the old data level, while the code
    // after it sees the new one.
    control = value;
    if (rises) protocol->clockRise(now);
    if (dataChanges || rises) checkContention();
    if (socket->pulled) {
        active = false;  // from now on an empty socket
        saveState();
    }
}

// Only a driven 1 against a low host line conflicts; with the host line high, the chip's level is
// simply what is read.
void SimBoard::checkContention() {
    if (active && protocol->driven == 1 && !hostDataHigh())
        log.violation("data-contention", "the programmer drives the data line low while the chip drives it");
}
