/*
 * Turns register numbers 0 to 2 into addresses above the base and passes the accesses to the
 * attached backend. Writes update the shadows, from which setBit and clearBit work without reading
 * the port; values read are masked to the bits of their register. After an access noteFailure
 * picks up the backend's reason, and the first one stays until open or clearAccessFailure. Without
 * a backend, writes reach no hardware and reads give 0.
 */
#include "port/ParallelPort.h"

#include "port/BackendCall.h"

namespace {

constexpr int kStatusMask = 0xF8;
constexpr int kControlMask = 0x1F;

// A status byte of 0x7F becomes 0x78, and a control byte of 0xE4 becomes 0x04; data passes
// unchanged.
int masked(int reg, int value) {
    if (reg == kStatusRegister) return value & kStatusMask;
    if (reg == kControlRegister) return value & kControlMask;
    return value;
}

bool isRegister(int reg) { return reg >= kDataRegister && reg <= kControlRegister; }

}  // namespace

void ParallelPort::attach(PortAccess* backend) {
    access = backend;
    // Tells the address to a backend attached after setBase; setBase does the same for one already
    // attached.
    if (access) access->selectBase(static_cast<uint16_t>(baseAddress));
}

void ParallelPort::setBase(int address) {
    baseAddress = address;
    if (access) access->selectBase(static_cast<uint16_t>(address));
}

bool ParallelPort::open() {
    if (!access) return false;
    BackendCall call;
    opened = access->open();
    failure = nullptr;
    return opened;
}

bool ParallelPort::close() {
    if (!opened) return true;
    BackendCall call;
    // Cleared first, so that a close entered again while the backend's runs returns at once.
    opened = false;
    access->close();
    return true;
}


int ParallelPort::readRegister(int reg) {
    if (!access || !isRegister(reg)) return 0;
    int value;
    {
        BackendCall call;
        value = access->readByte(static_cast<uint16_t>(baseAddress + reg));
    }
    noteFailure();
    return masked(reg, value);
}

void ParallelPort::timingReads(int reg, int count) {
    if (!access || !isRegister(reg)) return;
    {
        BackendCall call;
        access->timingReads(static_cast<uint16_t>(baseAddress + reg), count);
    }
    noteFailure();
}

void ParallelPort::sampleRegister(int reg, int slot) {
    if (!access || !isRegister(reg)) return;
    {
        BackendCall call;
        access->sample(static_cast<uint16_t>(baseAddress + reg), slot);
    }
    noteFailure();
}

int ParallelPort::sampledRegister(int reg, int slot) {
    if (!access || !isRegister(reg)) return 0;
    int value;
    {
        BackendCall call;
        value = access->sampled(slot);
    }
    noteFailure();
    // The slot holds the raw byte, so reg must be the register that was sampled for the mask to
    // fit.
    return masked(reg, value);
}

void ParallelPort::flush() {
    if (!access) return;
    {
        BackendCall call;
        access->flush();
    }
    noteFailure();
}

void ParallelPort::settle() {
    if (!access) return;
    {
        BackendCall call;
        access->settle();
    }
    noteFailure();
}

void ParallelPort::waitMs(int ms) {
    // A gathering backend may still hold the last write; the delay has to count from the moment
    // the lines have changed.
    settle();
    delayMs(ms);
}

void ParallelPort::waitMicroseconds(int us) {
    settle();
    delayMicroseconds(us);
}

void ParallelPort::writeRegister(int reg, int value) {
    if (reg == kDataRegister) dataShadow = value;
    else if (reg == kControlRegister) controlShadow = value;
    else return;
    if (!access) return;
    BackendCall call;
    access->writeByte(static_cast<uint16_t>(baseAddress + reg), static_cast<uint8_t>(value & 0xFF));
    noteFailure();
}

void ParallelPort::setBit(int reg, int bit) {
    // With the shadow at 0x05, bit 1 gives 0x07; the status register is left alone.
    if (reg == kDataRegister) writeRegister(reg, dataShadow | (1 << bit));
    else if (reg == kControlRegister) writeRegister(reg, controlShadow | (1 << bit));
}

void ParallelPort::clearBit(int reg, int bit) {
    if (reg == kDataRegister) writeRegister(reg, dataShadow & ~(1 << bit));
    else if (reg == kControlRegister) writeRegister(reg, controlShadow & ~(1 << bit));
}

void ParallelPort::clearAccessFailure() {
    failure = nullptr;
    if (access) access->clearAccessFailure();
}

// Needs a backend, which every caller has checked.
void ParallelPort::noteFailure() {
    if (!failure) failure = access->accessFailure();
}

int ParallelPort::testBit(int reg, int bit) { return (readRegister(reg) >> bit) & 1; }
