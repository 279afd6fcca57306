// The --log file: one JSON object per chip and line (JSON Lines), appended and flushed when
// the chip's run ends.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "ops/Outcome.h"

// What one chip's run came to.
struct ChipRecord {
    std::string chip;                      // chip type
    int deviceId = -1;                     // -1: not read
    std::string file;
    int fileChecksum = -1;                 // -1: none
    std::vector<const char*> operations;   // "write", "verify", ...
    std::vector<double> voltages;          // verified without a mismatch
    int mismatches = 0;
    int cycleCounter = -1;                 // -1: the chip type keeps none
    bool calibrationRead = false;
    int osccal = -1;
    int bandgap = -1;
    bool hasSerial = false;
    unsigned long long serial = 0;
    int chipChecksum = -1;                 // -1: not read back
    Cause cause = Cause::none;
};

// The record as one JSON object, time being an ISO 8601 local time with its zone.
std::string recordJson(const ChipRecord& record, const std::string& time);
// Now as ISO 8601 local time with zone, e.g. 2024-05-01T14:03:09+02:00.
std::string isoTimeNow();

class ChipLog {
public:
    ChipLog() = default;
    ~ChipLog();
    ChipLog(const ChipLog&) = delete;
    ChipLog& operator=(const ChipLog&) = delete;
    // Opens path for appending; false, after printing why, when it cannot be written.
    bool open(const std::string& path);
    bool isOpen() const { return file != nullptr; }
    // Appends and flushes the record's line; false, after printing why, when that failed.
    bool append(const ChipRecord& record);

private:
    std::FILE* file = nullptr;
    std::string path;
};
