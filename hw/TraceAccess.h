// A wrapper around another port access that records the programming lines as a VCD file
// (value change dump), for a logic-analyser view of a board in GTKWave or PulseView.
// Lines are shown at their connector levels; time is in nanoseconds since the open.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/Limits.h"
#include "hw/PortAccess.h"

class TraceAccess : public PortAccess {
public:
    // Every access goes to inner; the dump is written to file (created at open).
    void wrap(PortAccess* inner, const char* file);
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

    static constexpr int kLines = 10;

private:
    void record(int reg, uint8_t value);
    void change(int line, int level);
    void put(const char* text);
    void putNumber(uint64_t n);
    void flush();

    PortAccess* inner = nullptr;
    int base = 0;
    char path[kPathLength * 2] = {};
    char detail[kPathLength * 3] = {};
    int fd = -1;
    int64_t start = 0;
    int64_t lastTime = -1;
    signed char levels[kLines] = {};
    int64_t changedAt[kLines] = {};
    char buffer[16384] = {};
    size_t used = 0;
};
