// Checks of the Windows platform layer, run under wine with standard input redirected:
//   echo pending | wine platform_check.exe
// Prints one line per failed check and a closing "N passed, N failed" line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/ConfigDirs.h"
#include "platform/Platform.h"

namespace {

// Calls the platform functions directly and compares what they return with a fixed value, a bound
// or a second source. The group functions hand their results to check(), which counts them in the
// two counters below and lets the run go on after a failure. main() runs the groups in turn and
// makes the exit status from the failure count. The key test reads the first line of standard
// input, so no earlier group may read from it.
int passed = 0;
int failed = 0;

void check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

bool endsWithIgnoringCase(const char* text, const char* tail) {
    size_t n = strlen(text), m = strlen(tail);
    // The length test comes first: with a text shorter than the tail, text + n - m would point
    // before the text.
    return n >= m && _stricmp(text + n - m, tail) == 0;
}

void checkExecutablePath() {
    char path[260];
    check(platform::executablePath(path, sizeof path), "executable path found");
    check(endsWithIgnoringCase(path, "\\platform_check.exe"), "path ends in \\platform_check.exe");
    check(strchr(path, '/') == nullptr, "path uses backslashes only");
    // Eight bytes cannot hold even the file name, so the call must report failure rather than
    // return part of a path.
    char small[8];
    check(!platform::executablePath(small, sizeof small), "a cut path is refused");
    check(!platform::executablePath(small, 0), "an empty buffer is refused");
    check(platform::pathSeparator() == '\\', "separator is a backslash");
}

void checkSystem() {
    check(platform::isWindowsNT(), "NT family");
    check(strcmp(platform::systemLine(), "System - Win NT/2000\n") == 0, "NT platform line");
}

// Microseconds the counter measured around sleepMicroseconds(us).
int64_t measuredSleep(int64_t us) {
    const int64_t start = platform::counterNow();
    platform::sleepMicroseconds(us);
    // Multiplying before dividing keeps the fraction of a second: 25000 ticks at 10000000 per
    // second give 2500, while dividing first would give 0.
    return (platform::counterNow() - start) * 1000000 / platform::counterFrequency();
}

void checkCounterAndSleep() {
    const int64_t frequency = platform::counterFrequency();
    check(frequency >= 1000, "performance counter present");
    // measuredSleep() divides by the frequency, so a zero must not get past here.
    if (frequency < 1000) return;
    const int64_t a = platform::counterNow(), b = platform::counterNow();
    check(b >= a, "counter never runs backwards");
    for (int64_t us : {int64_t{1}, int64_t{300}, int64_t{2500}, int64_t{20000}}) {
        int64_t took = measuredSleep(us);
        char what[80];
        snprintf(what, sizeof what, "sleep of %lld us took %lld us", static_cast<long long>(us),
                 static_cast<long long>(took));
        // The sleep may not end early, but scheduling may make it up to 50 ms late.
        check(took >= us && took < us + 50000, what);
    }
    check(measuredSleep(0) < 5000 && measuredSleep(-5) < 5000, "no sleep for a count below 1");
}

// The calendar seconds against the system clock read another way (100 ns since 1601).
void checkCalendar() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 11644473600 is the number of seconds from 1601 to 1970, so 116444736000000000 ticks give 0.
    const int64_t unixSeconds = ticks / 10000000 - 11644473600LL;
    const int64_t seconds = platform::calendarSeconds();
    // The system clock was read first, so the calendar may already be slightly ahead, but not
    // behind.
    check(seconds >= unixSeconds && seconds <= unixSeconds + 2, "calendar seconds");
}

// Redirected input has no keyboard: no key is reported, and the input is left untouched.
void checkKeyTest() {
    platform::beginKeyWatch();
    check(!platform::keyPressed(), "no key on redirected input");
    platform::endKeyWatch();
    char line[80] = "";
    check(fgets(line, sizeof line, stdin) && strncmp(line, "pending", 7) == 0,
          "redirected input still holds its line");
}

// The executable's directory, then %APPDATA%\tolbrun\; TOLBRUN_CONFIG_DIR alone when set.
void checkConfigDirs() {
    // An empty value removes the variable, so a setting inherited from the caller cannot affect
    // the first case.
    _putenv_s("TOLBRUN_CONFIG_DIR", "");
    _putenv_s("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
    check(!platform::configDirRestricted(), "no TOLBRUN_CONFIG_DIR: not restricted");
    platform::ConfigDirs dirs = platform::configDirs("C:\\prog");
    check(dirs.count == 2 && strcmp(dirs.dir[0], "C:\\prog\\") == 0 &&
              strcmp(dirs.dir[1], "C:\\Users\\me\\AppData\\Roaming\\tolbrun\\") == 0,
          "executable's directory, then APPDATA\\tolbrun\\");
    _putenv_s("TOLBRUN_CONFIG_DIR", "D:/cfg/");
    check(platform::configDirRestricted(), "TOLBRUN_CONFIG_DIR restricts");
    dirs = platform::configDirs("C:\\prog\\");
    check(dirs.count == 1 && strcmp(dirs.dir[0], "D:/cfg/") == 0, "TOLBRUN_CONFIG_DIR alone, as given");
    _putenv_s("TOLBRUN_CONFIG_DIR", "");
}

}  // namespace

int main() {
    checkExecutablePath();
    checkSystem();
    checkCounterAndSleep();
    checkCalendar();
    checkKeyTest();
    checkConfigDirs();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
