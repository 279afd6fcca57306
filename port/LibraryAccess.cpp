/*
 * Reaches the registers through four functions looked up by name in a library loaded at run time.
 * open loads the library, binds the four pointers and runs the library's own initialization;
 * readByte and writeByte then call through those pointers, and close calls the shutdown function.
 * The handle guards these calls: fail sets it back to null, and without it reads give 0xFF and
 * writes do nothing.
 */
#include "port/LibraryAccess.h"

#include <cstdio>
#include <cstring>

#include "port/DynamicLibrary.h"
#include "port/Formatted.h"

// Undoes a partly finished open as well, and returns false so that open can pass the result
// straight on.
bool LibraryAccess::fail(const char* format, const char* a, const char* b) {
    detail = formatted(format, a, b);
    if (handle) dynlib::unload(handle);
    handle = nullptr;
    return false;
}

bool LibraryAccess::open() {
    detail.clear();
    clearAccessFailure();
    handle = dynlib::load(file.c_str());
    if (!handle) return fail("Port library %s cannot be loaded.", file.c_str());
    initialize = dynlib::function<InitializeFn>(handle, "InitializeWinIo");
    shutdown = dynlib::function<ShutdownFn>(handle, "ShutdownWinIo");
    getPortVal = dynlib::function<GetPortValFn>(handle, "GetPortVal");
    setPortVal = dynlib::function<SetPortValFn>(handle, "SetPortVal");
    // Names the first absent function in lookup order; none is called before all four are found.
    const char* missing = !initialize ? "InitializeWinIo"
                          : !shutdown ? "ShutdownWinIo"
                          : !getPortVal ? "GetPortVal"
                          : !setPortVal ? "SetPortVal"
                                        : nullptr;
    if (missing) return fail("Port library %s has no function %s.", file.c_str(), missing);
    if (!initialize()) return fail("Port library %s: InitializeWinIo failed.", file.c_str());
    return true;
}

// The library stays loaded: an interrupt may still close the port from a signal handler,
// where unloading is not safe, and the process ends soon after anyway.
void LibraryAccess::close() {
    if (handle) shutdown();
}

uint8_t LibraryAccess::readByte(uint16_t address) {
    uint32_t value = 0xFF;
    if (handle && !getPortVal(address, &value, 1)) noteAccessFailure("GetPortVal(0x%03X) of %s failed", address, file.c_str());
    return static_cast<uint8_t>(value);
}

void LibraryAccess::writeByte(uint16_t address, uint8_t value) {
    if (handle && !setPortVal(address, value, 1)) noteAccessFailure("SetPortVal(0x%03X) of %s failed", address, file.c_str());
}
