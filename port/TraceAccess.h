// A wrapper around another port access that records the programming lines as a VCD file
// (value change dump), for a logic-analyser view of a board in GTKWave or PulseView.
// Lines are shown at their connector levels; time is in nanoseconds since the open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "port/PortAccess.h"

// A traced line: its name in the dump, the register bit behind it, and whether the pin is
// low when the bit is set.
struct TracedLine {
    const char* name;
    int reg;
    int bit;
    bool inverted;
};

class TraceAccess : public PortAccess, private AccessWatcher {
public:
    static constexpr int kLines = 10;
    using Layout = TracedLine[kLines];

    // Every access goes to inner; the lines of layout are dumped to file (created at open).
    void wrap(PortAccess* inner, const char* file, const Layout& layout);
    bool open() override;
    void close() override;
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override;
    const char* accessFailure() const override { return inner ? inner->accessFailure() : nullptr; }
    void clearAccessFailure() override {
        if (inner) inner->clearAccessFailure();
    }
    void selectBase(uint16_t base) override;
    ExtraBases extraBases() const override { return inner->extraBases(); }
    const char* adapterName() const override { return inner->adapterName(); }
    // An inner backend that gathers its accesses is handed them; what it did is dumped when
    // it tells (the edges in order, stamped with the time they became known).
    void timingReads(uint16_t address, int count) override;
    void sample(uint16_t address, int slot) override;
    uint8_t sampled(int slot) override;
    void flush() override { inner->flush(); }
    void settle() override { inner->settle(); }
    bool gathers() const override { return inner->gathers(); }

private:
    void accessed(uint16_t address, uint8_t value) override { record(address - base, value); }
    void record(int reg, uint8_t value);
    void change(int line, int level);
    void put(const char* text);
    void putNumber(uint64_t n);
    void writeOut();

    PortAccess* inner = nullptr;
    const TracedLine* traced = nullptr;
    int base = 0;
    std::string path;
    std::string detail;
    int fd = -1;
    int64_t start = 0;
    int64_t lastTime = -1;
    signed char levels[kLines] = {};
    int64_t changedAt[kLines] = {};
    char buffer[16384] = {};
    size_t used = 0;
};
