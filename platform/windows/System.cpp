#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <ctime>

#include "platform/Platform.h"

namespace platform {

namespace {

// Waits shorter than this are spun: more than one scheduler tick, with some margin.
constexpr int64_t kSpinMs = 20;

}  // namespace

bool executablePath(char* buf, size_t size) {
    if (size == 0) return false;
    DWORD capacity = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), buf, capacity);
    // A path that filled the whole buffer was cut (and older systems leave it unterminated).
    if (n == 0 || n >= capacity) return false;
    buf[n] = '\0';
    return true;
}

bool executablePath(std::string& path) {
    // Long paths reach 32767 characters; a buffer the path filled was too small.
    for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
        path.resize(size);
        const DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), path.data(), size);
        if (n == 0) return false;
        if (n < size) {
            path.resize(n);
            return true;
        }
    }
    return false;
}

const char* notRegularFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
    if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
    return nullptr;
}

bool sameFile(const char* a, const char* b) {
    char first[MAX_PATH * 4], second[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(a, sizeof first, first, nullptr);
    const DWORD m = GetFullPathNameA(b, sizeof second, second, nullptr);
    return n > 0 && n < sizeof first && m > 0 && m < sizeof second && GetFileAttributesA(first) != INVALID_FILE_ATTRIBUTES &&
           lstrcmpiA(first, second) == 0;
}

char pathSeparator() { return '\\'; }

bool isWindowsNT() {
    // The record size the call is given is that of the ANSI record without the Ex fields.
    static_assert(sizeof(OSVERSIONINFOA) == 148);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 148;
    GetVersionExA(&info);
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

const char* systemLine() {
    return isWindowsNT() ? "System - Win NT/2000\n" : "System - Win 9X/ME\n";
}

bool runsAsRoot() { return false; }

int64_t counterFrequency() {
    LARGE_INTEGER frequency;
    return QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
}

int64_t counterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Sleep() ends on a scheduler tick (15.6 ms unless some program asked for finer ticks), so
// it only covers what lies more than a tick and a little ahead; the rest is spun, yielding
// the processor, on the counter.
void sleepMicroseconds(int64_t us) {
    if (us <= 0) return;
    const int64_t frequency = counterFrequency();
    if (frequency <= 0) {
        Sleep(static_cast<DWORD>(us / 1000 + 1));
        return;
    }
    const int64_t start = counterNow();
    const int64_t ticks = us / 1000000 * frequency + us % 1000000 * frequency / 1000000 + 1;
    for (int64_t elapsed = counterNow() - start; elapsed < ticks; elapsed = counterNow() - start) {
        const int64_t remainingMs = (ticks - elapsed) * 1000 / frequency;
        Sleep(remainingMs > kSpinMs ? static_cast<DWORD>(remainingMs - kSpinMs) : 0);
    }
}

int64_t calendarSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace platform

namespace platform {

std::FILE* createNewFile(const char* path) {
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
    return file;
}

bool replaceFile(const char* from, const char* to, char* reason, size_t size) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD code = GetLastError();
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   reason, static_cast<DWORD>(size), nullptr);
    if (n == 0) snprintf(reason, size, "system error %lu", static_cast<unsigned long>(code));
    // The system's text ends in a line end.
    for (DWORD i = n; i > 0 && (reason[i - 1] == '\r' || reason[i - 1] == '\n'); --i) reason[i - 1] = '\0';
    return false;
}

}  // namespace platform
