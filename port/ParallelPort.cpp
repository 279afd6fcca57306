#include "port/ParallelPort.h"

#include "port/BackendCall.h"

namespace {

constexpr int kStatusMask = 0xF8;
constexpr int kControlMask = 0x1F;

}  // namespace

void ParallelPort::attach(PortAccess* backend) {
    access = backend;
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
    opened = false;
    access->close();
    return true;
}

int ParallelPort::readRegister(int reg) {
    if (!access || reg < kDataRegister || reg > kControlRegister) return 0;
    int value;
    {
        BackendCall call;
        value = access->readByte(static_cast<uint16_t>(baseAddress + reg));
    }
    noteFailure();
    if (reg == kStatusRegister) return value & kStatusMask;
    if (reg == kControlRegister) return value & kControlMask;
    return value;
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

void ParallelPort::noteFailure() {
    if (!failure) failure = access->accessFailure();
}

int ParallelPort::testBit(int reg, int bit) { return (readRegister(reg) >> bit) & 1; }
