// Byte access to I/O addresses: the one interface every port backend fills in.
#pragma once
#include <cstdint>

// Base addresses a backend reaches beyond the standard printer-port ones (add-in cards).
struct ExtraBases {
    static constexpr int kMax = 8;
    int base[kMax] = {};
    int count = 0;
};

class PortAccess {
public:
    virtual ~PortAccess() = default;
    // False when access cannot be had; failureDetail() then says why and what to do.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual uint8_t readByte(uint16_t address) = 0;
    virtual void writeByte(uint16_t address, uint8_t value) = 0;
    virtual const char* failureDetail() const { return ""; }
    // The board's base address from now on, for backends that name the registers.
    virtual void selectBase(uint16_t) {}
    // After open: the other addresses the board search tries, in the system's order.
    virtual ExtraBases extraBases() const { return {}; }
    // Why the first read or write since the open failed; nullptr while none did.
    virtual const char* accessFailure() const { return accessFailed ? accessReason : nullptr; }
    virtual void clearAccessFailure() { accessFailed = false; }

protected:
    // Keeps the reason of the first failed access (later ones add nothing).
    void noteAccessFailure(const char* format, unsigned address, const char* detail = "");

private:
    bool accessFailed = false;
    char accessReason[160] = {};
};
