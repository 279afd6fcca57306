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

// Nominal supply voltages, paired by index with vddvar; index kWorkingVdd is 5.0 V.
constexpr double VddTable[kVddCount] = {0.0, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5};
