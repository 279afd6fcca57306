// Interactive command loop.
#pragma once

class Stopwatch {
public:
    virtual ~Stopwatch() = default;
    void start();
    int elapsedSeconds() const;
    int startTime = 0;
};

extern Stopwatch stopwatch;

// Runs until Q or end of input; returns the exit status.
int commandLoop();
void printHelp();
// Parses the normalised command line into adr1 and adr2 (-1 = not given).
bool parseAddressRange(const char* line, int& adr1, int& adr2);
bool parseHexField(const char* text, int& value);
// "\nTotal <what> time: M min S sec\n" for the seconds since stopwatch.start().
void printTotalTime(const char* what);
// Reads one console line into inputLine (cut at 79 characters, rest of line discarded).
// False at end of input.
bool readConsoleLine();
