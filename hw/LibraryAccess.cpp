/*
 * Reaches the I/O ports through a library with the WinIo functions. setPath() must come before
 * open(), which loads the file, looks up four functions and initialises the library. Why open()
 * failed is kept in detail, while a failed read or write, having no result to say so, goes to
 * noteAccessFailure().
 */
#include "hw/LibraryAccess.h"

#include <cstdio>
#include <cstring>

#include "hw/DynamicLibrary.h"

bool LibraryAccess::setPath(const char* path) {
    // A path as long as the array is refused, as its terminator would not fit; the earlier path
    // then stays.
    if (strlen(path) >= sizeof file) return false;
    strcpy(file, path);
    return true;
}

bool LibraryAccess::fail(const char* format, const char* a, const char* b) {
    snprintf(detail, sizeof detail, format, a, b);
    // Each caller gets here before InitializeWinIo has succeeded, so the library is unloaded
    // without ShutdownWinIo.
    if (handle) dynlib::unload(handle);
    handle = nullptr;
    return false;
}

bool LibraryAccess::open() {
    detail[0] = '\0';
    clearAccessFailure();
    handle = dynlib::load(file);
    if (!handle) return fail("Port library %s cannot be loaded.", file);
    initialize = dynlib::function<InitializeFn>(handle, "InitializeWinIo");
    shutdown = dynlib::function<ShutdownFn>(handle, "ShutdownWinIo");
    getPortVal = dynlib::function<GetPortValFn>(handle, "GetPortVal");
    setPortVal = dynlib::function<SetPortValFn>(handle, "SetPortVal");
    const char* missing = !initialize ? "InitializeWinIo"
                          : !shutdown ? "ShutdownWinIo"
                          : !getPortVal ? "GetPortVal"
                          : !setPortVal ? "SetPortVal"
                                        : nullptr;
    if (missing) return fail("Port library %s has no function %s.", file, missing);
    if (!initialize()) return fail("Port library %s: InitializeWinIo failed.", file);
    return true;
}

// The library stays loaded: an interrupt may still close the port from a signal handler,
// where unloading is not safe, and the process ends soon after anyway.
void LibraryAccess::close() {
    if (handle) shutdown();
}

uint8_t LibraryAccess::readByte(uint16_t address) {
    // Preset so that a read without a loaded library gives 0xFF.
    uint32_t value = 0xFF;
    if (handle && !getPortVal(address, &value, 1)) noteAccessFailure("GetPortVal(0x%03X) of %s failed", address, file);
    return static_cast<uint8_t>(value);
}

void LibraryAccess::writeByte(uint16_t address, uint8_t value) {
    if (handle && !setPortVal(address, value, 1)) noteAccessFailure("SetPortVal(0x%03X) of %s failed", address, file);
}
