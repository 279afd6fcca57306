// The PC parallel port's registers at a base address, through shadows of the two writable ones.
#pragma once
#include "port/PortAccess.h"

constexpr int kDataRegister = 0;
constexpr int kStatusRegister = 1;
constexpr int kControlRegister = 2;

class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    // The access method used from now on (not owned).
    void attach(PortAccess* backend);
    // The base address of the registers from now on.
    void setBase(int address);
    int base() const { return baseAddress; }
    // The backend's addresses beyond the standard ones, for the board search.
    ExtraBases extraBases() const { return access ? access->extraBases() : ExtraBases{}; }
    bool open();
    bool close();
    // Between a successful open and the close.
    bool isOpen() const { return opened; }
    int readRegister(int reg);
    void writeRegister(int reg, int value);
    void setBit(int reg, int bit);
    void clearBit(int reg, int bit);
    int testBit(int reg, int bit);
    // Gathered accesses (see PortAccess): reads that only spend time, a read kept in a slot
    // and its value later (masked like readRegister), sending what was gathered, and sending
    // it and waiting until the lines have changed.
    void timingReads(int reg, int count);
    void sampleRegister(int reg, int slot);
    int sampledRegister(int reg, int slot);
    void flush();
    void settle();
    // settle, then delayMs.
    void waitMs(int ms);
    // settle, then delayMicroseconds.
    void waitMicroseconds(int us);
    // The adapter's name for an access that sits at no port address, else nullptr.
    const char* adapterName() const { return access ? access->adapterName() : nullptr; }
    // Whether the backend gathers its accesses (see PortAccess).
    bool gathers() const { return access && access->gathers(); }
    // Why a read or write of the registers failed since the open or the last clear (the
    // backend's reason); nullptr while every access went through.
    const char* accessFailure() const { return failure; }
    void clearAccessFailure();

    int controlShadow = 0;
    int dataShadow = 0;

private:
    void noteFailure();

    PortAccess* access = nullptr;
    int baseAddress = 0;
    bool opened = false;
    const char* failure = nullptr;
};

// Busy-waits ms milliseconds (never returns earlier).
void delayMs(int ms);
// Spins us microseconds (never returns earlier); for the short holds below a millisecond.
void delayMicroseconds(int us);
