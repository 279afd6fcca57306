// The PC port's three registers on the pins of an FT232H, or channel A of an FT2232H, in
// MPSSE mode, the inversions of a real port included; and a batch of register accesses as
// one stream of MPSSE commands, with its answers turned back into register values.
//
//   register bit                 pin     register bit          pin
//   control 0 (pin = NOT bit)    ADBUS0  data 0 .. 3           ACBUS0 .. 3
//   control 1 (pin = NOT bit)    ADBUS1  data 6, 7             ACBUS4, 5
//   status 7 (bit = NOT pin)     ADBUS2  buffer enable (low)   ADBUS4
//   control 2                    ADBUS3
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "port/PortAccess.h"

namespace mpsse {

constexpr uint8_t kSetLowPins = 0x80;   // levels, directions of ADBUS
constexpr uint8_t kReadLowPins = 0x81;  // answers the levels of ADBUS
constexpr uint8_t kSetHighPins = 0x82;  // levels, directions of ACBUS
constexpr uint8_t kReadHighPins = 0x83;
constexpr uint8_t kLoopbackOff = 0x85;
constexpr uint8_t kClockDivisor = 0x86;  // low byte, high byte
constexpr uint8_t kSendImmediate = 0x87;
constexpr uint8_t kDivideBy5Off = 0x8A;
constexpr uint8_t kThreePhaseOff = 0x8D;
constexpr uint8_t kAdaptiveClockOff = 0x97;
// An opcode the chip does not know: answered kBadCommandReply and the opcode.
constexpr uint8_t kBadCommand = 0xAA;
constexpr uint8_t kBadCommandReply = 0xFA;

constexpr uint8_t kClockPin = 0x01;
constexpr uint8_t kDataOutPin = 0x02;
constexpr uint8_t kDataInPin = 0x04;
constexpr uint8_t kPotClockPin = 0x08;
constexpr uint8_t kBufferOffPin = 0x10;  // high: the board's buffer keeps its outputs off
constexpr uint8_t kLowOutputs = kClockPin | kDataOutPin | kPotClockPin | kBufferOffPin;
constexpr uint8_t kHighOutputs = 0x3F;

// ADBUS levels for a control register value; ACBUS levels for a data register value.
uint8_t lowPins(uint8_t control, bool bufferOn);
uint8_t highPins(uint8_t data);
// The status register value for ADBUS levels (bits 3 to 6 read high, as on an open port).
uint8_t statusOf(uint8_t lowPins);

}  // namespace mpsse

class MpsseBatch {
public:
    static constexpr int kNoSlot = -1;

    // fifoBytes: the chip's FIFO in each direction. The answers of a batch stay below it, so
    // that the chip never waits for the host to read while the batch goes out; the commands
    // stream through its FIFO as fast as it runs them, up to a write of kStreamBytes.
    static constexpr size_t kStreamBytes = 65536;
    explicit MpsseBatch(size_t fifoBytes = 1024) { setFifo(fifoBytes); }
    void setFifo(size_t fifoBytes);

    // Accesses at register offsets (0 data, 1 status, 2 control). False, with nothing
    // added, when the batch has no room left: send it first. A read of the data or control
    // register gives the last value written, without a command.
    bool write(int reg, uint8_t value);
    bool read(int reg, int slot);
    // The buffer's enable line, and all pins made inputs.
    bool setBuffer(bool on);
    bool releasePins();
    bool empty() const { return entries.empty(); }
    // Closes the batch for sending: when fence is set and the last command is not a read, a
    // read of ACBUS whose answer shows that every command before it is done; then send
    // immediate when answers are due.
    void finish(bool fence);
    const std::vector<uint8_t>& commands() const { return stream; }
    size_t answersDue() const { return answers; }
    // Takes the answers (answersDue() of them, or nullptr for none: every read then gives
    // 0xFF): slot values into slots, every access with its value to watcher (at base + reg),
    // in order. The batch is empty afterwards.
    void deliver(const uint8_t* answer, uint8_t* slots, int slotCount, AccessWatcher* watcher, uint16_t base);
    // The value of the last read delivered.
    uint8_t lastRead() const { return lastValue; }
    void clear();

    // The register values written last.
    uint8_t data = 0;
    uint8_t control = 0;
    bool bufferOn = false;

private:
    enum class Kind : uint8_t { write, read, registerRead, fence };
    struct Entry {
        Kind kind;
        uint8_t reg;
        uint8_t value;
        int16_t slot;
    };
    bool fits(size_t commandBytes, size_t answerBytes) const;
    void put(std::initializer_list<uint8_t> bytes);
    bool lowCommand();

    std::vector<uint8_t> stream;
    std::vector<Entry> entries;
    size_t answers = 0;
    size_t answerLimit = 0;
    uint8_t lastValue = 0xFF;
};
