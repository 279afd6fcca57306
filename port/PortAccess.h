// Byte access to I/O addresses: the one interface every port backend fills in.
#pragma once
#include <cstdint>

// Base addresses a backend reaches beyond the standard printer-port ones (add-in cards).
struct ExtraBases {
    static constexpr int kMax = 8;
    int base[kMax] = {};
    int count = 0;
};

// Told of every access of a backend that gathers them, in order, once its value is known.
class AccessWatcher {
public:
    virtual ~AccessWatcher() = default;
    virtual void accessed(uint16_t address, uint8_t value) = 0;
};

class PortAccess {
public:
    // Room for sampled reads.
    static constexpr int kSlots = 1024;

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
    // An adapter that sits at no port address: how start-up names it; nullptr for a port.
    virtual const char* adapterName() const { return nullptr; }

    // Gathering. A backend with a long way to the lines (a USB adapter) gathers the accesses
    // and sends them together; the defaults do each access at once, in the same order.
    // count reads of address that only spend time.
    virtual void timingReads(uint16_t address, int count) {
        for (int i = 0; i < count; ++i) readByte(address);
    }
    // A read of address whose value sampled(slot) gives later (slot below kSlots).
    virtual void sample(uint16_t address, int slot) {
        const uint8_t value = readByte(address);
        if (slot >= 0 && slot < kSlots) slots[slot] = value;
    }
    virtual uint8_t sampled(int slot) { return slot >= 0 && slot < kSlots ? slots[slot] : 0xFF; }
    // Sends what was gathered and takes in the answers.
    virtual void flush() {}
    // flush, and returns once the lines have the levels last written.
    virtual void settle() { flush(); }
    // True for a backend that gathers; watch() then names who sees its accesses.
    virtual bool gathers() const { return false; }
    virtual void watch(AccessWatcher*) {}

protected:
    // Keeps the reason of the first failed access (later ones add nothing).
    void noteAccessFailure(const char* format, unsigned address, const char* detail = "");
    // A reason without an address.
    void noteAccessFailure(const char* reason);
    uint8_t slots[kSlots] = {};

private:
    bool accessFailed = false;
    char accessReason[160] = {};
};
