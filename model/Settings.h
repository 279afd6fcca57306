// The board settings of fenwax.cfg and the nominal supply voltages.
#pragma once
#include "model/Limits.h"

struct ProgrammerSettings {
    int port = 0;
    int vddvar[kVddCount] = {};
    bool vddvarDefined = false;
    int maxerr = 4;
    int dumpsize = 31;  // stored as the dump length minus one
    int delay = 2;      // status reads per clock delay of the serial engine
    // Port access method: "ppdev", "ppdev:DEVICE", "direct", "library:PATH", "ftdi", "ftdi:DEVICE"; empty = platform default.
    char access[kPathLength] = {};
    // VCD trace of the programming lines; empty = no trace.
    char trace[kPathLength] = {};
    // The library behind access=ftdi; empty = libftdi1 by its usual name.
    char ftdilib[kPathLength] = {};
};

// The potentiometer codes a supply calibration may give.
constexpr int kLowestVddCode = 1;
constexpr int kHighestVddCode = 255;

// vddvar[1..8], the codes for 2.0 ... 5.5 V: usable when each is a code and each is above
// the one before (a higher code gives a higher voltage).
inline bool vddvarUsable(const int* vddvar) {
    for (int i = 1; i < kVddCount; ++i)
        if (vddvar[i] < kLowestVddCode || vddvar[i] > kHighestVddCode || (i > 1 && vddvar[i] <= vddvar[i - 1]))
            return false;
    return true;
}

// Nominal supply voltages, paired by index with vddvar; index kWorkingVdd is 5.0 V.
constexpr double VddTable[kVddCount] = {0.0, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5};
