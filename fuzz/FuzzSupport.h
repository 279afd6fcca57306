// What the fuzz targets share: a broken invariant aborts, inputs are read from memory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

inline void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// The input as a read-only stream; nullptr for an empty one (fmemopen needs a byte).
inline std::FILE* openInput(const uint8_t* data, size_t size) {
    if (size == 0) return nullptr;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    check(file != nullptr, "fmemopen");
    return file;
}

// The parsers print their messages: they go nowhere.
inline void silenceStdout() { check(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout to /dev/null"); }

inline bool terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

}  // namespace fuzz
