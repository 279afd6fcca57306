/*
 * Maps load, find and unload onto the system's loader; a handle from load serves the other two.
 */
#include "port/DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dynlib {

void* load(const char* file) {
#ifdef _WIN32
    return reinterpret_cast<void*>(LoadLibraryA(file));
#else
    // RTLD_NOW makes a library with unresolved symbols fail here, not at a later call.
    return dlopen(file, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* find(void* handle, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void unload(void* handle) {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

}  // namespace dynlib
