// A port library in front of the simulated board whose accesses start failing: after
// FAILING_PORT_AFTER (environment) calls of GetPortVal and SetPortVal together, both return
// false. The simulated board is libsimboard.so beside this library.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Init = bool (*)();
using Shutdown = void (*)();
using Get = bool (*)(uint16_t, uint32_t*, uint8_t);
using Set = bool (*)(uint16_t, uint32_t, uint8_t);

void* board() {
    static void* handle = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&board), &info);
        std::string dir = info.dli_fname ? info.dli_fname : "";
        dir.resize(dir.rfind('/') + 1);
        return dlopen((dir + "libsimboard.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return handle;
}

template <typename Fn>
Fn inner(const char* name) {
    return reinterpret_cast<Fn>(dlsym(board(), name));
}

// False once the calls exceed the limit.
bool stillWorking() {
    static const long limit = [] {
        const char* text = getenv("FAILING_PORT_AFTER");
        return text ? atol(text) : -1L;
    }();
    static long calls = 0;
    return limit < 0 || ++calls <= limit;
}

}  // namespace

EXPORT bool InitializeWinIo() { return board() && inner<Init>("InitializeWinIo")(); }
EXPORT void ShutdownWinIo() { inner<Shutdown>("ShutdownWinIo")(); }

EXPORT bool GetPortVal(uint16_t port, uint32_t* value, uint8_t size) {
    if (!stillWorking()) return false;
    return inner<Get>("GetPortVal")(port, value, size);
}

EXPORT bool SetPortVal(uint16_t port, uint32_t value, uint8_t size) {
    if (!stillWorking()) return false;
    return inner<Set>("SetPortVal")(port, value, size);
}
