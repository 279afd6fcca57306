/*
 * Reaches the I/O ports through the InpOut library. open() loads it from the file setFiles()
 * stored first or else from the fallback, looks up three functions and asks the library whether
 * its driver is open. A step that goes wrong ends in fail(), which leaves the reason in detail and
 * handle null. readByte() and writeByte() test handle before they use the function pointers.
 */
#include "hw/InpOutAccess.h"

#include <cstdio>
#include <cstring>

#include "hw/DynamicLibrary.h"

namespace {

bool copyInto(char* out, size_t size, const char* text) {
    // snprintf returns the length the whole text needs, so a result equal to size already means a
    // cut: 4 bytes hold "abc" but not "abcd".
    return snprintf(out, size, "%s", text) < static_cast<int>(size);
}

// InpOut takes the I/O address as a short: its 16-bit pattern.
short asShort(uint16_t value) { return static_cast<short>(value); }

}  // namespace

bool InpOutAccess::setFiles(const char* name, const char* first, const char* fallback) {
    return copyInto(label, sizeof label, name) && copyInto(file, sizeof file, first) &&
           copyInto(searched, sizeof searched, fallback);
}

bool InpOutAccess::fail(const char* format, const char* function) {
    snprintf(detail, sizeof detail, format, label, function);
    if (handle) dynlib::unload(handle);
    handle = nullptr;
    return false;
}

bool InpOutAccess::open() {
    detail[0] = '\0';
    handle = dynlib::load(file);
    if (!handle && searched[0] != '\0') handle = dynlib::load(searched);
    if (!handle)
        return fail("InpOut library %s cannot be loaded: put it beside tolbrun.exe (README.md says where to "
                    "get it).");
    const auto driverOpen = dynlib::function<DriverOpenFn>(handle, "IsInpOutDriverOpen");
    inp32 = dynlib::function<InpFn>(handle, "Inp32");
    out32 = dynlib::function<OutFn>(handle, "Out32");
    const char* missing = !driverOpen ? "IsInpOutDriverOpen" : !inp32 ? "Inp32" : !out32 ? "Out32" : nullptr;
    if (missing) return fail("InpOut library %s has no function %s.", missing);
    if (!driverOpen())
        return fail("InpOut library %s cannot open its driver: run tolbrun once as administrator so that it "
                    "can install it.\nOn Windows 11 with memory integrity (HVCI) or the vulnerable driver "
                    "blocklist on, the driver may be blocked.");
    return true;
}

uint8_t InpOutAccess::readByte(uint16_t address) {
    if (!handle) return 0xFF;
    // An address from 0x8000 up becomes a negative short with the same 16 bits.
    return static_cast<uint8_t>(inp32(asShort(address)));
}

void InpOutAccess::writeByte(uint16_t address, uint8_t value) {
    if (handle) out32(asShort(address), value);
}
