#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

namespace platform {

bool executablePath(char* buf, size_t size) {
    if (size == 0) return false;
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;
    buf[n] = '\0';
    return true;
}

char pathSeparator() { return '/'; }
bool isWindowsNT() { return false; }
const char* systemLine() { return "System - Linux\n"; }

int64_t counterFrequency() {
    timespec res{};
    return clock_getres(CLOCK_MONOTONIC, &res) == 0 ? 1000000000 : 0;
}

int64_t counterNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepMicroseconds(int64_t us) {
    if (us <= 0) return;
    timespec span{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&span, &span) != 0) {
    }
}

int64_t calendarSeconds() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace platform

namespace platform {

std::FILE* createNewFile(const char* path) {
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
