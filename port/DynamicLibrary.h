// Loading a shared library (a DLL on Windows) at run time and finding its functions.
#pragma once

namespace dynlib {

// nullptr when the file cannot be loaded.
void* load(const char* file);
void* find(void* handle, const char* name);
void unload(void* handle);

template <typename Fn>
Fn function(void* handle, const char* name) {
    return reinterpret_cast<Fn>(find(handle, name));
}

}  // namespace dynlib
