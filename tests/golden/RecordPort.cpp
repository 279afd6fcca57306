// A port library for the golden check: it forwards the four WinIo functions to the
// simulated board (libsimboard.so beside this library) and records every call, one line
// each, in the file TOLBRUN_RECORD names (appended when the port closes or the program ends):
//   init 1             InitializeWinIo and what it returned
//   shutdown           ShutdownWinIo
//   W 0378 05          SetPortVal: address, value written (two hex digits per byte of size)
//   R 0379 78          GetPortVal: address, value read back
// A call that returns false gets " fail". A run of identical lines is one line with " *N"
// behind it (the clock delays read the status register again and again), and a block of
// lines repeated in a row is written once inside "repeat N {" ... "}" (the address
// increments of a walk through memory), so the records stay small and readable.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define RECORD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using InitializeFn = bool (*)();
using ShutdownFn = void (*)();
using GetPortValFn = bool (*)(uint16_t, uint32_t*, uint8_t);
using SetPortValFn = bool (*)(uint16_t, uint32_t, uint8_t);

InitializeFn initialize;
ShutdownFn shutdown;
GetPortValFn getPortVal;
SetPortValFn setPortVal;

// Greatest block of lines that is folded when it repeats (a 14-bit read of an erased cell
// with its address increment is about 150 lines).
constexpr size_t kMaxBlock = 512;

// Writes lines [begin, end): a block of lines repeated in a row is written once, as
// "repeat N {", the block indented (folded the same way), "}". The longest stretch
// covered wins, the shorter block on a tie.
void writeFolded(FILE* out, const std::vector<std::string>& lines, size_t begin, size_t end,
                 const std::string& indent) {
    auto same = [&](size_t a, size_t b, size_t n) {
        return std::equal(lines.begin() + a, lines.begin() + a + n, lines.begin() + b);
    };
    for (size_t i = begin; i < end;) {
        size_t block = 1, times = 1;
        for (size_t p = 1; p <= kMaxBlock && i + 2 * p <= end; ++p) {
            size_t n = 1;
            while (i + (n + 1) * p <= end && same(i, i + n * p, p)) ++n;
            if (n > 1 && p * n > block * times) block = p, times = n;
        }
        if (times == 1) {
            fprintf(out, "%s%s\n", indent.c_str(), lines[i].c_str());
        } else {
            fprintf(out, "%srepeat %zu {\n", indent.c_str(), times);
            writeFolded(out, lines, i, i + block, indent + "  ");
            fprintf(out, "%s}\n", indent.c_str());
        }
        i += block * times;
    }
}

// The record: a run of identical lines becomes one line with " *N"; the lines are kept
// and written, folded, to TOLBRUN_RECORD (appended) when the port closes or the program ends.
class Record {
public:
    void add(const std::string& line) {
        if (line == last && count > 0) {
            ++count;
            return;
        }
        endRun();
        last = line;
        count = 1;
    }
    void write() {
        endRun();
        const char* name = getenv("TOLBRUN_RECORD");
        FILE* file = name && *name ? fopen(name, "a") : nullptr;
        if (file) {
            writeFolded(file, lines, 0, lines.size(), "");
            fclose(file);
        }
        lines.clear();
    }
    ~Record() {
        if (!lines.empty() || count > 0) write();
    }

private:
    void endRun() {
        if (count == 1) lines.push_back(last);
        else if (count > 1) lines.push_back(last + " *" + std::to_string(count));
        count = 0;
    }
    std::vector<std::string> lines;
    std::string last;
    unsigned long count = 0;
};

Record record;

void addCall(char op, uint16_t port, uint32_t value, uint8_t size, bool ok) {
    char line[64];
    int digits = size >= 1 && size <= 4 ? 2 * size : 8;
    snprintf(line, sizeof line, "%c %04X %0*X%s", op, port, digits, value, ok ? "" : " fail");
    record.add(line);
}

bool loadBoard() {
    if (initialize) return shutdown && getPortVal && setPortVal;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&loadBoard), &info) || !info.dli_fname) return false;
    std::string dir = info.dli_fname;
    dir = dir.find('/') == std::string::npos ? "." : dir.substr(0, dir.rfind('/'));
    void* handle = dlopen((dir + "/libsimboard.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "record port: %s\n", dlerror());
        return false;
    }
    shutdown = reinterpret_cast<ShutdownFn>(dlsym(handle, "ShutdownWinIo"));
    getPortVal = reinterpret_cast<GetPortValFn>(dlsym(handle, "GetPortVal"));
    setPortVal = reinterpret_cast<SetPortValFn>(dlsym(handle, "SetPortVal"));
    initialize = reinterpret_cast<InitializeFn>(dlsym(handle, "InitializeWinIo"));
    return initialize && shutdown && getPortVal && setPortVal;
}

}  // namespace

RECORD_EXPORT bool InitializeWinIo() {
    bool ok = loadBoard() && initialize();
    record.add(ok ? "init 1" : "init 0");
    return ok;
}

RECORD_EXPORT void ShutdownWinIo() {
    if (shutdown) shutdown();
    record.add("shutdown");
    record.write();
}

RECORD_EXPORT bool GetPortVal(uint16_t port, uint32_t* value, uint8_t size) {
    bool ok = getPortVal && getPortVal(port, value, size);
    addCall('R', port, ok && value ? *value : 0, size, ok);
    return ok;
}

RECORD_EXPORT bool SetPortVal(uint16_t port, uint32_t value, uint8_t size) {
    bool ok = setPortVal && setPortVal(port, value, size);
    addCall('W', port, value, size, ok);
    return ok;
}
