/*
 * Passes port accesses on to a wrapped access and writes the level changes they show on the traced
 * lines to a VCD text file. wrap must come before open, which starts the inner access, then the
 * file, then the dump header. Register values reach record from readByte and writeByte or, when
 * the inner access gathers, through accessed; record turns them into line levels, and change
 * stamps those that differ. The text collects in one buffer that writeOut empties.
 */
#include "port/TraceAccess.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "port/ParallelPort.h"
#include "platform/Platform.h"

namespace {

char identifier(int line) { return static_cast<char>('!' + line); }

#ifdef _WIN32
constexpr int kCreate = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY;
int writeBytes(int fd, const char* data, size_t n) { return _write(fd, data, static_cast<unsigned>(n)); }
int closeFile(int fd) { return _close(fd); }
int createFile(const char* path) { return _open(path, kCreate, 0644); }
#else
int writeBytes(int fd, const char* data, size_t n) { return static_cast<int>(write(fd, data, n)); }
int closeFile(int fd) { return ::close(fd); }
int createFile(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }
#endif

}  // namespace

// The path is copied, but the layout is kept as a pointer, so the caller's array must outlive the
// tracing.
void TraceAccess::wrap(PortAccess* access, const char* file, const Layout& layout) {
    inner = access;
    path = file;
    traced = layout;
}

const char* TraceAccess::failureDetail() const { return detail.empty() ? inner->failureDetail() : detail.c_str(); }

bool TraceAccess::open() {
    detail.clear();
    inner->watch(this);
    if (!inner->open()) return false;
    fd = createFile(path.c_str());
    if (fd < 0) {
        // The inner access is already open at this point, so it is closed again before the failure
        // is reported.
        inner->close();
        detail = "Trace file " + path + " cannot be created.";
        return false;
    }
    start = platform::counterNow();
    lastTime = -1;
    used = 0;
    put("$version tolbrun port trace $end\n$timescale 1ns $end\n$scope module board $end\n");
    for (int i = 0; i < kLines; ++i) {
        char text[64];
        snprintf(text, sizeof text, "$var wire 1 %c %s $end\n", identifier(i), traced[i].name);
        put(text);
    }
    put("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (int i = 0; i < kLines; ++i) {
        // -1 is neither level, so the first value recorded for a line is written even when it is
        // 0.
        levels[i] = -1;
        changedAt[i] = -1;
        const char text[] = {'x', identifier(i), '\n', '\0'};
        put(text);
    }
    put("$end\n");
    return true;
}

void TraceAccess::selectBase(uint16_t address) {
    base = address;
    if (inner) inner->selectBase(address);
}

void TraceAccess::close() {
    inner->close();
    if (fd < 0) return;
    writeOut();
    closeFile(fd);
    fd = -1;
}

uint8_t TraceAccess::readByte(uint16_t address) {
    const uint8_t value = inner->readByte(address);
    // A gathering inner access reports through accessed instead; recording here as well would
    // enter the access twice.
    if (!inner->gathers()) record(address - base, value);
    return value;
}

void TraceAccess::writeByte(uint16_t address, uint8_t value) {
    inner->writeByte(address, value);
    if (!inner->gathers()) record(address - base, value);
}

void TraceAccess::timingReads(uint16_t address, int count) {
    if (inner->gathers()) inner->timingReads(address, count);
    else PortAccess::timingReads(address, count);
}

void TraceAccess::sample(uint16_t address, int slot) {
    if (inner->gathers()) inner->sample(address, slot);
    else PortAccess::sample(address, slot);
}

uint8_t TraceAccess::sampled(int slot) { return inner->gathers() ? inner->sampled(slot) : PortAccess::sampled(slot); }

void TraceAccess::record(int reg, uint8_t value) {
    if (fd < 0) return;
    for (int i = 0; i < kLines; ++i) {
        if (traced[i].reg != reg) continue;
        // An inverted line reads 0 while its bit is set: value 0x02 with bit 1 gives 1 ^ 1.
        change(i, ((value >> traced[i].bit) & 1) ^ (traced[i].inverted ? 1 : 0));
    }
}

// One value change, stamped with a time later than every earlier one.
void TraceAccess::change(int line, int level) {
    if (levels[line] == level) return;
    levels[line] = static_cast<signed char>(level);
    const int64_t frequency = platform::counterFrequency();
    const int64_t ticks = platform::counterNow() - start;
    // Whole seconds and the remainder are scaled apart to keep the products within 64 bits: at 10
    // MHz, 25000003 ticks give 2000000000 + 500000300 ns.
    int64_t time = frequency > 0 ? ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency : 0;
    // Stamps must not run backwards: if one line changes twice at 500, the second change gets 501,
    // and another line then measured at 500 is raised to 501 as well.
    if (time < lastTime) time = lastTime;
    if (time == changedAt[line]) ++time;  // two changes of one line stay two edges
    changedAt[line] = time;
    if (time != lastTime) {
        put("#");
        putNumber(static_cast<uint64_t>(time));
        put("\n");
        lastTime = time;
    }
    const char text[] = {static_cast<char>('0' + level), identifier(line), '\n', '\0'};
    put(text);
}

void TraceAccess::put(const char* text) {
    const size_t n = strlen(text);
    if (used + n > sizeof buffer) writeOut();
    memcpy(buffer + used, text, n);
    used += n;
}

void TraceAccess::putNumber(uint64_t n) {
    char digits[24];
    // The digits are filled in from the end, and the do loop gives 0 its one digit.
    int i = static_cast<int>(sizeof digits) - 1;
    digits[i] = '\0';
    do {
        digits[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    put(digits + i);
}

// A trace that cannot be written (a full disk, /dev/full) is said once and given up; the
// program goes on without it.
void TraceAccess::writeOut() {
    size_t done = 0;
    while (done < used) {
        const int n = writeBytes(fd, buffer + done, used - done);
        if (n <= 0) {
            printf("\nTrace file %s cannot be written; the program goes on without a trace.\n", path.c_str());
            closeFile(fd);
            fd = -1;
            break;
        }
        // A write may take only part of the data; the next round goes on from there.
        done += static_cast<size_t>(n);
    }
    used = 0;
}
