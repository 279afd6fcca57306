// A port library for tests: a programmer board with no chip, whose data input follows the
// data output (the loop-back the presence test looks for) at 0x378.
//   LOOPBACK_BOARD_ABSENT=1   no board: the input never follows
//   LOOPBACK_BOARD_LOG=PATH   appends "init", "shutdown" and "W <address> <value>" lines
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint16_t kBase = 0x378;
uint8_t dataRegister = 0;
uint8_t controlRegister = 0;

void logLine(const char* format, unsigned a = 0, unsigned b = 0) {
    const char* path = getenv("LOOPBACK_BOARD_LOG");
    if (!path) return;
    if (FILE* f = fopen(path, "a")) {
        fprintf(f, format, a, b);
        fputc('\n', f);
        fclose(f);
    }
}

bool absent() {
    const char* value = getenv("LOOPBACK_BOARD_ABSENT");
    return value && *value == '1';
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool InitializeWinIo() {
    logLine("init");
    return true;
}

__attribute__((visibility("default"))) void ShutdownWinIo() { logLine("shutdown"); }

__attribute__((visibility("default"))) bool GetPortVal(uint16_t port, uint32_t* value, uint8_t) {
    if (port == kBase) *value = dataRegister;
    else if (port == kBase + 2) *value = controlRegister;
    else if (port == kBase + 1) {
        // Status bit 7 reads the complement of the input pin; the pin follows control bit 1
        // (which itself drives its pin inverted), so the bit equals control bit 1.
        bool follows = !absent();
        *value = static_cast<uint32_t>(follows && (controlRegister & 0x02) ? 0x80 : 0x00) | 0x07;
    } else {
        *value = 0xFF;
    }
    return true;
}

__attribute__((visibility("default"))) bool SetPortVal(uint16_t port, uint32_t value, uint8_t) {
    if (port == kBase) dataRegister = static_cast<uint8_t>(value);
    else if (port == kBase + 2) controlRegister = static_cast<uint8_t>(value);
    logLine("W %03x %02x", port, value & 0xFF);
    return true;
}

}  // extern "C"
