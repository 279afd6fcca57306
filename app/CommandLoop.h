// Interactive command loop, and the console line reader it shares with the chip menu.
#pragma once
#include "port/ParallelPort.h"
#include "ops/Session.h"

constexpr int kInputLineLength = 80;  // 79 characters and terminator

class Stopwatch {
public:
    virtual ~Stopwatch() = default;
    void start();
    int elapsedSeconds() const;
    int startTime = 0;
};

// What the loop works with besides the session.
struct Shell {
    Session& session;
    ParallelPort& port;
    bool dataLoaded;
    Stopwatch stopwatch;
    // Where the next dump without addresses continues.
    int lastProgramDumpAddress = 0;
    int lastDataDumpAddress = 0;
    char inputLine[kInputLineLength] = {};
    char typedLine[kInputLineLength] = {};  // the line before normalising
};

// Runs until Q or end of input, then powers the board down and closes the port; returns the
// exit status.
int commandLoop(Shell& shell);
void printHelp();
// Parses the normalised command line into adr1 and adr2 (-1 = not given).
bool parseAddressRange(const char* line, int& adr1, int& adr2);
bool parseHexField(const char* text, int& value);
// The ZX count: a decimal number from 1 to 0x3FFE; count is left as it was otherwise.
bool parseCycleCount(const char* text, int& count);
// "\nTotal <what> time: M min S sec\n" for the seconds since stopwatch.start().
void printTotalTime(const Stopwatch& stopwatch, const char* what);
// Reads one console line into line (cut at 79 characters, rest of line discarded).
// False at end of input.
bool readConsoleLine(char (&line)[kInputLineLength]);
