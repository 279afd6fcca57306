// An in-process port backend that records every register access of the parallel port and
// answers status reads from a chosen model of the board's data input.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/BoardLines.h"
#include "port/ParallelPort.h"
#include "port/PortAccess.h"
#include "board/ProgrammerBoard.h"
#include "platform/Platform.h"

namespace testing_support {

struct PortEvent {
    bool write;
    uint16_t address;
    uint8_t value;
    int64_t time;  // platform counter ticks
};

class RecordingPort : public PortAccess {
public:
    // Status byte for a read; by default the loop-back (bit 7 = control bit 1).
    std::function<uint8_t(const RecordingPort&)> status = [](const RecordingPort& p) {
        return static_cast<uint8_t>((p.control & 0x02) ? 0x80 : 0x00);
    };
    std::vector<PortEvent> events;
    uint8_t data = 0, control = 0;
    int opens = 0, closes = 0;
    bool openResult = true;
    // The port whose base address the accesses are taken relative to (none: 0).
    const ParallelPort* parallel = nullptr;
    // Every base address announced through selectBase, in order.
    std::vector<int> selectedBases;

    int base() const { return parallel ? parallel->base() : 0; }
    void selectBase(uint16_t address) override { selectedBases.push_back(address); }
    // The addresses the backend offers the board search beyond the standard ones.
    ExtraBases extra;
    ExtraBases extraBases() const override { return extra; }

    bool open() override { ++opens; return openResult; }
    void close() override { ++closes; }
    uint8_t readByte(uint16_t address) override {
        uint8_t value = 0xFF;
        int reg = address - base();
        if (reg == 0) value = data;
        else if (reg == 1) value = status(*this);
        else if (reg == 2) value = control;
        events.push_back({false, address, value, platform::counterNow()});
        return value;
    }
    void writeByte(uint16_t address, uint8_t value) override {
        int reg = address - base();
        if (reg == 0) data = value;
        else if (reg == 2) control = value;
        events.push_back({true, address, value, platform::counterNow()});
    }

    // Values written to register reg (0 data, 2 control), in order.
    std::vector<int> writes(int reg) const {
        std::vector<int> out;
        for (const auto& e : events)
            if (e.write && e.address == base() + reg) out.push_back(e.value);
        return out;
    }
    int reads() const {
        int n = 0;
        for (const auto& e : events) n += !e.write;
        return n;
    }
    int writeCount() const { return static_cast<int>(events.size()) - reads(); }
};

// A port at 0x378 served by a fresh RecordingPort (shadows cleared), with the board's lines
// and the board on it.
struct PortFixture {
    RecordingPort port;
    ParallelPort parallel;
    BoardLines lines{parallel};
    ProgrammerBoard board{lines};
    PortFixture() {
        port.parallel = &parallel;
        parallel.setBase(0x378);
        parallel.controlShadow = 0;
        parallel.dataShadow = 0;
        parallel.attach(&port);
    }
    ~PortFixture() { parallel.attach(nullptr); }
    PortFixture(const PortFixture&) = delete;
    PortFixture& operator=(const PortFixture&) = delete;
};

// Milliseconds between two recorded events.
inline double msBetween(const PortEvent& a, const PortEvent& b) {
    return static_cast<double>(b.time - a.time) * 1000.0 / static_cast<double>(platform::counterFrequency());
}

}  // namespace testing_support
