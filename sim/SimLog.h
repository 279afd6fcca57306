// The simulated board's log: events, violations with their codes, and the run's totals.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using SimClock = std::chrono::steady_clock;

struct SimTotals {
    uint64_t portReads = 0;
    uint64_t portWrites = 0;
    uint64_t clocks = 0;
    uint64_t wordsProgrammed = 0;
    uint64_t erases = 0;
    uint64_t violations = 0;
    double programWaitMs = 0;
    double eraseWaitMs = 0;
};

class SimLog {
public:
    SimLog();
    ~SimLog();
    SimLog(const SimLog&) = delete;
    SimLog& operator=(const SimLog&) = delete;

    // Appends to that file from now on (the lines are also kept in memory).
    void openFile(const std::filesystem::path& file);
    void event(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One line "VIOLATION <code> <detail>".
    void violation(const char* code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void writeTotals();

    const std::vector<std::string>& lines() const { return kept; }
    std::vector<std::string> violations() const;
    SimTotals totals;

private:
    void append(const std::string& text);

    SimClock::time_point start;
    FILE* file = nullptr;
    std::vector<std::string> kept;
};

double elapsedMs(SimClock::time_point from, SimClock::time_point to);
