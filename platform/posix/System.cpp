/*
 * The POSIX side of the platform layer: thin wrappers over system calls for paths, file checks,
 * clocks and file replacement. Failures come back as false, null or zero, not as exceptions. The
 * functions share no state.
 */
#include <sys/stat.h>
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

namespace platform {

bool executablePath(std::string& path) {
    // readlink fills the buffer at most: a result that filled it may be cut, so it grows.
    for (size_t size = 256; size <= (size_t{1} << 20); size *= 2) {
        path.resize(size);
        const ssize_t n = readlink("/proc/self/exe", path.data(), size);
        if (n <= 0) return false;
        // readlink adds no terminator and does not report a cut, so a result of exactly 256 bytes
        // is retried with 512.
        if (static_cast<size_t>(n) < size) {
            path.resize(static_cast<size_t>(n));
            return true;
        }
    }
    return false;
}

bool executablePath(char* buf, size_t size) {
    std::string path;
    // The path needs room for its terminator too: 255 characters fit a buffer of 256, 256 do not.
    if (size == 0 || !executablePath(path) || path.size() >= size) return false;
    memcpy(buf, path.c_str(), path.size() + 1);
    return true;
}

const char* notRegularFile(const char* path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a directory counts as a directory. A path that
    // stat cannot examine also gives nullptr.
    if (stat(path, &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "not a regular file";
}

bool sameFile(const char* a, const char* b) {
    struct stat first {}, second {};
    // Device and inode together identify a file, so hard links and symbolic links to it match.
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

char pathSeparator() { return '/'; }
bool isWindowsNT() { return false; }
bool runsAsRoot() { return geteuid() == 0; }
const char* systemLine() { return "System - Linux\n"; }

int64_t counterFrequency() {
    timespec res{};
    // Ticks are nanoseconds, matching counterNow, whatever resolution the clock reports.
    return clock_getres(CLOCK_MONOTONIC, &res) == 0 ? 1000000000 : 0;
}

int64_t counterNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepMicroseconds(int64_t us) {
    if (us <= 0) return;
    // 2500000 µs becomes 2 s and 500000000 ns.
    timespec span{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    // A signal ends nanosleep early with the remainder in span, so the next round sleeps only the
    // rest.
    while (nanosleep(&span, &span) != 0) {
    }
}

int64_t calendarSeconds() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace platform

namespace platform {

std::FILE* createNewFile(const char* path) {
    // O_EXCL makes the existence test and the creation one step.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}

bool replaceFile(const char* from, const char* to, char* reason, size_t size) {
    if (rename(from, to) == 0) return true;
    snprintf(reason, size, "%s", strerror(errno));
    return false;
}

}  // namespace platform
