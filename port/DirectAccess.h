// Port access by the processor's own port instructions: after ioperm/iopl on Linux (root),
// without preparation on Windows 9x/ME.
#pragma once
#include "port/PortAccess.h"

class DirectAccess : public PortAccess {
public:
    bool open() override;
    void close() override;
    uint8_t readByte(uint16_t address) override;
    void writeByte(uint16_t address, uint8_t value) override;
    const char* failureDetail() const override { return detail; }

private:
    const char* detail = "";
    bool opened = false;
    char refusal[160] = {};
};
