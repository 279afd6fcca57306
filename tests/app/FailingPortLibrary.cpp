// A port library in front of the simulated board whose accesses start failing: after
// FAILING_PORT_AFTER (environment) calls of GetPortVal and SetPortVal together, both return
// false, for FAILING_PORT_CALLS calls when that is set (then they work again), else for good.
// A failed call does not reach the board. The simulated board is libsimboard.so beside this
// library.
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

long setting(const char* name) {
    const char* text = getenv(name);
    return text ? atol(text) : -1L;
}

// False for the calls past the limit (as many as FAILING_PORT_CALLS says, or all).
bool stillWorking() {
    static const long limit = setting("FAILING_PORT_AFTER");
    static const long failing = setting("FAILING_PORT_CALLS");
    static long calls = 0;
    if (limit < 0) return true;
    ++calls;
    return calls <= limit || (failing >= 0 && calls > limit + failing);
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
