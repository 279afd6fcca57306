// Drives the programmer board's lines directly, bit by bit, from the chips' programming
// protocols, so the simulated board is checked without the programmer's own engine.
#pragma once
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "port/PortAccess.h"

class LineDriver {
public:
    explicit LineDriver(PortAccess& port, uint16_t base = 0x378) : port(port), base(base) {}

    void writeData(uint8_t value) { port.writeByte(base, data = value); }
    void writeControl(uint8_t value) { port.writeByte(base + 2, control = value); }
    uint8_t status() { return port.readByte(base + 1); }
    // The data input reads low (status bit 7 set).
    bool inputLow() { return status() & 0x80; }

    void clock(bool high) { writeControl(high ? control & ~1 : control | 1); }
    void dataLine(bool high) { writeControl(high ? control & ~2 : control | 2); }
    void bitCell(int bit) {
        dataLine(bit);
        clock(true);
        clock(false);
    }
    void bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bitCell((value >> i) & 1);
        dataLine(false);
    }

    // Both lines low, then both switch lines of the wiring on (A first).
    void powerOn(int wiring = 1) {
        writeControl(control | 3);
        writeData(data | (wiring == 1 ? 0x01 : 0x02));
        writeData(data | (wiring == 1 ? 0x05 : 0x0A));
    }
    void powerOff() {
        writeControl(control | 3);
        writeData(data & ~0x0C);
        writeData(data & ~0x03);
    }
    // A potentiometer frame: select high, low, 16 bits most significant first, high.
    void potentiometer(int value, int command = 0x11, int count = 16) {
        writeData(data | 0x40);
        writeData(data & ~0x40);
        int frame = command << 8 | (value & 0xFF);
        for (int i = count - 1; i >= 0; --i) {
            writeData((frame >> i) & 1 ? data | 0x80 : data & ~0x80);
            writeControl(control | 4);
            writeControl(control & ~4);
        }
        writeData(data | 0x40);
    }

    // Samples the input while the clock is high, least significant bit first.
    int readBits(int count) {
        int received = 0;
        for (int i = 0; i < count; ++i) {
            clock(true);
            if (!inputLow()) received |= 1 << i;
            clock(false);
        }
        return received;
    }

    // 14-bit parts: 6-bit commands, start bit, 14 data bits, stop bit.
    void command14(int code) { bits(code, 6); }
    void load14(int code, int value) {
        command14(code);
        bits(static_cast<uint32_t>(value & 0x3FFF) << 1, 16);
    }
    int read14(int code) {
        command14(code);
        dataLine(true);
        int received = readBits(16);
        dataLine(false);
        return (received >> 1) & 0x3FFF;
    }

    // PIC18: 4-bit commands and 16-bit operands.
    void command18(int code, int operand) {
        bits(code, 4);
        bits(operand & 0xFFFF, 16);
    }
    void core(int instruction) { command18(0, instruction); }
    int read18(int code) {
        bits(code, 4);
        for (int i = 0; i < 8; ++i) {
            clock(true);
            clock(false);
        }
        dataLine(true);
        return readBits(8);
    }
    void tablePointer(uint32_t address) {
        core(0x0E00 | ((address >> 16) & 0xFF));
        core(0x6EF8);
        core(0x0E00 | ((address >> 8) & 0xFF));
        core(0x6EF7);
        core(0x0E00 | (address & 0xFF));
        core(0x6EF6);
    }
    std::vector<int> tableRead18(uint32_t address, int count) {
        tablePointer(address);
        std::vector<int> bytes;
        for (int i = 0; i < count; ++i) bytes.push_back(read18(9));  // Table Read, post-increment
        return bytes;
    }
    // An EEPROM byte through EEDATA and TABLAT (EECON1 selecting the EEPROM).
    int eepromRead18(int address) {
        core(0x0E00 | address);
        core(0x6EA9);  // MOVWF EEADR
        core(0x80A6);  // BSF EECON1, RD
        core(0x50A8);  // MOVF EEDATA, W
        core(0x6EF5);  // MOVWF TABLAT
        return read18(2);  // Shift Out TABLAT
    }
    // A NOP whose 4th clock stays high for ms (holdHigh) or is followed by ms of idle clock.
    void nopWithHold(bool holdHigh, double ms) {
        dataLine(false);
        for (int i = 0; i < 3; ++i) bitCell(0);
        clock(true);
        if (holdHigh) wait(ms);
        clock(false);
        if (!holdHigh) wait(ms);
        bits(0, 16);
    }

    static void wait(double ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000));
        while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }

    uint8_t data = 0;
    uint8_t control = 0;

private:
    PortAccess& port;
    uint16_t base;
};
