/*
 * Reaches the ports through functions of the InpOut library, found at run time. open loads the
 * library, looks up its functions and asks whether its driver is open; a failure on the way
 * unloads it again. handle therefore stays set only after a full success, and it is all that
 * readByte and writeByte test.
 */
#include "port/InpOutAccess.h"

#include <cstdio>
#include <cstring>

#include "port/DynamicLibrary.h"
#include "port/Formatted.h"

namespace {

// InpOut takes the I/O address as a short: its 16-bit pattern.
short asShort(uint16_t value) { return static_cast<short>(value); }

}  // namespace

// name serves the messages only; open tries first, then fallback unless that is empty.
void InpOutAccess::setFiles(const char* name, const char* first, const char* fallback) {
    label = name;
    file = first;
    searched = fallback;
}

bool InpOutAccess::fail(const char* format, const char* function) {
    // Messages with a single %s use the label alone, as printf ignores surplus arguments.
    detail = formatted(format, label.c_str(), function);
    if (handle) dynlib::unload(handle);
    handle = nullptr;
    return false;
}

bool InpOutAccess::open() {
    detail.clear();
    handle = dynlib::load(file.c_str());
    if (!handle && !searched.empty()) handle = dynlib::load(searched.c_str());
#ifdef _WIN32
    constexpr char kNotLoaded[] =
        "InpOut library %s cannot be loaded: put it beside tolbrun.exe (README.md says where to get it).";
#else
    constexpr char kNotLoaded[] =
        "InpOut library %s cannot be loaded: access=inpout is a Windows access; on Linux use access=ppdev "
        "(the default) or direct.";
#endif
    if (!handle) return fail(kNotLoaded);
    const auto driverOpen = dynlib::function<DriverOpenFn>(handle, "IsInpOutDriverOpen");
    inp32 = dynlib::function<InpFn>(handle, "Inp32");
    out32 = dynlib::function<OutFn>(handle, "Out32");
    const char* missing = !driverOpen ? "IsInpOutDriverOpen" : !inp32 ? "Inp32" : !out32 ? "Out32" : nullptr;
    if (missing) return fail("InpOut library %s has no function %s.", missing);
    // The library can load without its driver, so this is asked before any port access.
    if (!driverOpen())
        return fail("InpOut library %s cannot open its driver: run tolbrun once as administrator so that it "
                    "can install it (on Windows 11 with memory integrity (HVCI) or the vulnerable driver "
                    "blocklist on, the driver may be blocked).");
    return true;
}

uint8_t InpOutAccess::readByte(uint16_t address) {
    // Without the library a read gives 0xFF and a write does nothing.
    if (!handle) return 0xFF;
    return static_cast<uint8_t>(inp32(asShort(address)));
}

void InpOutAccess::writeByte(uint16_t address, uint8_t value) {
    if (handle) out32(asShort(address), value);
}
