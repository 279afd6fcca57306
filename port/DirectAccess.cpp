/*
 * Runs the processor's own port instructions once the system allows them. open obtains the right,
 * or leaves a text in detail saying why not, and sets opened to match. readByte and writeByte test
 * that flag before touching a port, because the instruction faults in a process without the right.
 * close clears the flag and gives the right back.
 */
#include "port/DirectAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

#if defined(__i386__) || defined(__x86_64__)
// Undefined on other processors, which #if reads as 0.
#define TOLBRUN_PORT_INSTRUCTIONS 1
#endif

#if defined(__linux__) && TOLBRUN_PORT_INSTRUCTIONS
#include <sys/io.h>
#endif

namespace {

#if TOLBRUN_PORT_INSTRUCTIONS
uint8_t portIn(uint16_t address) {
    uint8_t value;
    __asm__ volatile("inb %w1, %b0" : "=a"(value) : "Nd"(address));
    return value;
}

void portOut(uint16_t address, uint8_t value) {
    __asm__ volatile("outb %b0, %w1" : : "a"(value), "Nd"(address));
}
#endif

// Every legacy I/O address (the printer ports among them).
constexpr unsigned long kLegacyPorts = 0x400;

}  // namespace

bool DirectAccess::open() {
#if defined(__linux__) && TOLBRUN_PORT_INSTRUCTIONS
    // iopl reaches cards above 0x3FF too; ioperm is enough for the standard addresses.
    opened = iopl(3) == 0 || ioperm(0, kLegacyPorts, 1) == 0;
    if (opened) return true;
    // ioperm is called only after iopl has failed, so errno is the one ioperm left.
    if (errno == EPERM || errno == EACCES)
        snprintf(refusal, sizeof refusal,
                 "Direct port access refused (ioperm: %s): it needs root rights (CAP_SYS_RAWIO); run "
                 "as root, or use access=ppdev.",
                 strerror(errno));
    else
        snprintf(refusal, sizeof refusal,
                 "Direct port access is not available here (ioperm: %s); use access=ppdev.",
                 strerror(errno));
    detail = refusal;
    return false;
#elif defined(_WIN32) && TOLBRUN_PORT_INSTRUCTIONS
    opened = !platform::isWindowsNT();
    if (opened) return true;
    detail = "Direct port access works on Windows 9x/ME only; use access=library:WINIO.dll.";
    return false;
#else
    detail = "Direct port access needs an x86 processor under Linux or Windows 9x/ME.";
    return false;
#endif
}

void DirectAccess::close() {
    opened = false;
#if defined(__linux__) && TOLBRUN_PORT_INSTRUCTIONS
    // open does not record which of the two calls succeeded, so both rights are given back.
    iopl(0);
    ioperm(0, kLegacyPorts, 0);
#endif
}

uint8_t DirectAccess::readByte([[maybe_unused]] uint16_t address) {
#if TOLBRUN_PORT_INSTRUCTIONS
    if (opened) return portIn(address);
#endif
    // A closed access reads as all ones.
    return 0xFF;
}

void DirectAccess::writeByte([[maybe_unused]] uint16_t address, [[maybe_unused]] uint8_t value) {
#if TOLBRUN_PORT_INSTRUCTIONS
    if (opened) portOut(address, value);
#endif
}
