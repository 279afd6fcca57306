/*
 * Stamps each message with the time since the log was built, then keeps it in memory and, once a
 * file is open, writes it there too. event and violation both format their text and pass it to
 * append; violation also raises the counter that writeTotals reports.
 */
#include "sim/SimLog.h"

#include <cstdarg>

namespace {

// Limits memory only: later lines still reach the file and violations are still counted, but
// lines() and violations() no longer show them.
constexpr size_t kKeptLines = 100000;

std::string formatted(const char* format, va_list args) {
    // vsnprintf cuts a message after 511 characters.
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

}  // namespace

double elapsedMs(SimClock::time_point from, SimClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

SimLog::SimLog() : start(SimClock::now()) {}

SimLog::~SimLog() {
    if (file) fclose(file);
}

void SimLog::openFile(const std::filesystem::path& path) {
    if (file) fclose(file);
    // If opening fails, file is null and append goes on in memory alone.
    file = fopen(path.string().c_str(), "a");
}

void SimLog::append(const std::string& text) {
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%10.3f ms  ", elapsedMs(start, SimClock::now()));
    std::string line = stamp + text;
    if (kept.size() < kKeptLines) kept.push_back(line);
    if (file) {
        fprintf(file, "%s\n", line.c_str());
        // Flushed per line so that a process killed by a signal leaves its log complete up to
        // then.
        fflush(file);
    }
}

void SimLog::event(const char* format, ...) {
    va_list args;
    va_start(args, format);
    append(formatted(format, args));
    va_end(args);
}

void SimLog::violation(const char* code, const char* format, ...) {
    ++totals.violations;
    va_list args;
    va_start(args, format);
    append(std::string("VIOLATION ") + code + " " + formatted(format, args));
    va_end(args);
}

void SimLog::writeTotals() {
    event("totals: port reads %llu, port writes %llu, clocks %llu, words programmed %llu, erases %llu, "
          "violations %llu, programming waits %.1f ms, erase waits %.1f ms",
          static_cast<unsigned long long>(totals.portReads), static_cast<unsigned long long>(totals.portWrites),
          static_cast<unsigned long long>(totals.clocks), static_cast<unsigned long long>(totals.wordsProgrammed),
          static_cast<unsigned long long>(totals.erases), static_cast<unsigned long long>(totals.violations),
          totals.programWaitMs, totals.eraseWaitMs);
}

std::vector<std::string> SimLog::violations() const {
    std::vector<std::string> found;
    for (const std::string& line : kept)
        if (line.find("VIOLATION") != std::string::npos) found.push_back(line);
    return found;
}
