// Preloaded into tolbrun-calibrate: rename() signals the process (SIGINT) when its target
// ends with $SIGNAL_AT_RENAME, before the rename with SIGNAL_BEFORE_RENAME=1, else after it.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace {

bool targetMatches(const char* to) {
    const char* name = std::getenv("SIGNAL_AT_RENAME");
    if (!name) return false;
    const size_t length = std::strlen(to), tail = std::strlen(name);
    return length >= tail && std::strcmp(to + length - tail, name) == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const bool signal = targetMatches(to);
    const bool before = signal && std::getenv("SIGNAL_BEFORE_RENAME") != nullptr;
    if (before) raise(SIGINT);
    const int result = real(from, to);
    if (signal && !before) raise(SIGINT);
    return result;
}
