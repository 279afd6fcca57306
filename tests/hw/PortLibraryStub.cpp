// A port library for the backend tests, with the WinIo and the InpOut functions: keeps the
// written bytes by address, answers reads with them (0xFF elsewhere) and logs every call for
// the test to read back.
//   PORT_STUB_WITHOUT_SETPORTVAL   built without SetPortVal and Out32
//   PORT_STUB_INIT_FAILS=1         (environment) InitializeWinIo reports failure
//   PORT_STUB_DRIVER_CLOSED=1      (environment) IsInpOutDriverOpen reports 0
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t ports[0x10000];
bool written[0x10000];
char callLog[1 << 16];

void note(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0) {
    const size_t used = strlen(callLog);
    snprintf(callLog + used, sizeof callLog - used, format, a, b, c);
}

bool envSet(const char* name) {
    const char* value = getenv(name);
    return value && *value == '1';
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const char* portStubLog() { return callLog; }
EXPORT void portStubReset() {
    callLog[0] = '\0';
    memset(written, 0, sizeof written);
}

EXPORT bool InitializeWinIo() {
    note("init\n");
    return !envSet("PORT_STUB_INIT_FAILS");
}

EXPORT void ShutdownWinIo() { note("shutdown\n"); }

EXPORT bool GetPortVal(uint16_t port, uint32_t* value, uint8_t size) {
    note("get %03x size %u\n", port, size);
    *value = written[port] ? ports[port] : 0xFF;
    return true;
}

EXPORT int IsInpOutDriverOpen() {
    note("driver open?\n");
    return !envSet("PORT_STUB_DRIVER_CLOSED");
}

// The address arrives as a short; logged as its 16-bit pattern.
EXPORT short Inp32(short port) {
    const uint16_t address = static_cast<uint16_t>(port);
    note("inp %04x\n", address);
    return written[address] ? ports[address] : 0xFF;
}

#ifndef PORT_STUB_WITHOUT_SETPORTVAL
EXPORT void Out32(short port, short data) {
    const uint16_t address = static_cast<uint16_t>(port);
    note("out %04x %02x\n", address, static_cast<unsigned>(data));
    ports[address] = static_cast<uint8_t>(data);
    written[address] = true;
}

EXPORT bool SetPortVal(uint16_t port, uint32_t value, uint8_t size) {
    note("set %03x %02x size %u\n", port, value, size);
    ports[port] = static_cast<uint8_t>(value);
    written[port] = true;
    return true;
}
#endif
