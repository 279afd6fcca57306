/*
 * Turns a stream of MPSSE command bytes into port accesses of the simulated board. run gathers
 * bytes in command until the opcode has its operands, then execute carries it out: pin settings
 * become register writes while the buffer is on, and reads append their answer to out. The pin
 * levels are kept between commands, because each register value is built from the whole pin byte.
 */
#include "sim/MpsseAdapter.h"

namespace {

// Bytes that follow each opcode the adapter knows; -1 for an opcode it does not know.
int operandCount(uint8_t opcode) {
    switch (opcode) {
        case 0x80:
        case 0x82:
        case 0x86: return 2;
        case 0x81:
        case 0x83:
        case 0x85:
        case 0x87:
        case 0x8A:
        case 0x8D:
        case 0x97: return 0;
        default: return -1;
    }
}

constexpr uint8_t kBufferLine = 0x10;
constexpr uint8_t kDataInLine = 0x04;

bool bit(uint8_t value, int n) { return (value >> n) & 1; }

}  // namespace

void MpsseAdapter::setMpsse(bool on) {
    // The partial command is dropped on every call, so its missing operands are not taken from the
    // bytes of the next mode.
    mpsse = on;
    command.clear();
}

// The enable pin has to be an output and low; with all directions 0 at the start, the buffer is
// off.
bool MpsseAdapter::bufferOn() const { return (lowDirections & kBufferLine) && !(low & kBufferLine); }

// Control bits 0 and 1 are set while their pins are low; bit 2 follows its pin.
uint8_t MpsseAdapter::controlRegister() const {
    return static_cast<uint8_t>((bit(low, 0) ? 0 : 0x01) | (bit(low, 1) ? 0 : 0x02) | (bit(low, 3) ? 0x04 : 0));
}

uint8_t MpsseAdapter::dataRegister() const {
    // ACBUS4 moves to bit 6 and ACBUS5 to bit 7: high 0x21 gives 0x81.
    return static_cast<uint8_t>((high & 0x0F) | (bit(high, 4) ? 0x40 : 0) | (bit(high, 5) ? 0x80 : 0));
}

void MpsseAdapter::setLow(uint8_t levels, uint8_t directions) {
    const bool wasOn = bufferOn();
    low = levels;
    lowDirections = directions;
    // The setting that switches the buffer on or off writes nothing itself; the next one with the
    // buffer still on does.
    if (wasOn && bufferOn()) board.writeByte(static_cast<uint16_t>(board.configuration().port + 2), controlRegister());
}

void MpsseAdapter::setHigh(uint8_t levels, uint8_t directions) {
    high = levels;
    highDirections = directions;
    if (bufferOn()) board.writeByte(board.configuration().port, dataRegister());
}

void MpsseAdapter::unplug() {
    if (!bufferOn()) return;
    high &= 0xF0;
    board.writeByte(board.configuration().port, dataRegister());
}

void MpsseAdapter::run(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out) {
    if (!mpsse) return;
    for (size_t i = 0; i < count; ++i) {
        command.push_back(bytes[i]);
        const int operands = operandCount(command[0]);
        // An unknown opcode has no known length, so it runs alone at once and the next byte starts
        // a new command.
        if (operands < 0 || static_cast<int>(command.size()) == operands + 1) execute(out);
    }
}

void MpsseAdapter::execute(std::vector<uint8_t>& out) {
    const uint8_t opcode = command[0];
    switch (opcode) {
        case 0x80: setLow(command[1], command[2]); break;
        case 0x82: setHigh(command[1], command[2]); break;
        case 0x81: {
            // Outputs read back their own level, inputs read 0 except ADBUS2, which comes from the
            // board.
            uint8_t levels = low & lowDirections;
            if (bufferOn()) {
                const uint8_t status = board.readByte(static_cast<uint16_t>(board.configuration().port + 1));
                if (!(status & 0x80)) levels |= kDataInLine;  // status bit 7 is set while the pin is low
            }
            out.push_back(levels);
            break;
        }
        case 0x83: out.push_back(high & highDirections); break;
        default:
            if (operandCount(opcode) < 0) {
                // The MPSSE reply to a bad command, by which a host finds its place in the stream:
                // 0xAA is answered 0xFA 0xAA.
                out.push_back(0xFA);
                out.push_back(opcode);
            }
            break;
    }
    command.clear();
}
