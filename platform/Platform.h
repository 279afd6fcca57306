// The few operating-system facilities the program needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <cstdio>

namespace platform {

// Full path of the running executable, of any length; false when the system cannot say.
bool executablePath(std::string& path);
// Its directory, separator included; false when the system cannot say.
bool executableDirectory(std::string& directory);
// The same into buf; false when unknown or too long for it.
bool executablePath(char* buf, size_t size);
// Why path cannot be read as a file ("a directory", "a FIFO", "a device", "a socket"), or
// nullptr for a regular file or one that does not exist. Never opens it.
const char* notRegularFile(const char* path);
// Both paths name one existing file.
bool sameFile(const char* a, const char* b);
// Directory separator of executable paths.
char pathSeparator();
// Windows NT family (always false elsewhere).
bool isWindowsNT();
// The process runs as root (always false on Windows).
bool runsAsRoot();
// Text of the platform line at start-up, e.g. "System - Linux\n".
const char* systemLine();

// High-resolution counter: ticks per second (0 when there is none) and the current count.
int64_t counterFrequency();
int64_t counterNow();
// Sleeps about us microseconds (may return a little late, never early).
void sleepMicroseconds(int64_t us);
// Calendar time in whole seconds.
int64_t calendarSeconds();

// Key test for dumps: begin/end watching (a terminal then gives single keys); keyPressed()
// answers whether a key is waiting and leaves it in the input.
void beginKeyWatch();
bool keyPressed();
void endKeyWatch();

// Files written whole or not at all: a new file that must not exist yet (nullptr when it
// does or cannot be made, errno set), and the rename of a finished file over another.
std::FILE* createNewFile(const char* path);
// False, with reason filled, when from could not replace to.
bool replaceFile(const char* from, const char* to, char* reason, size_t size);

// Calls handler once on Ctrl-C, SIGTERM, SIGHUP, SIGQUIT (console close on Windows); a write
// to a closed pipe then fails instead of ending the process.
void onInterrupt(void (*handler)());

}  // namespace platform
