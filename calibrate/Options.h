// The command line of tolbrun-calibrate.
#pragma once
#include <string>
#include <vector>

#include "calibrate/SupplyFit.h"
#include "platform/ExitStatus.h"

struct CalibrateOptions {
    std::string access;  // empty: from fenwax.cfg, else the platform default
    int port = -1;       // -1: from fenwax.cfg; 0: search
    int delay = 0;       // 0: measure
    int wiring = 1;
    std::vector<MeterReading> measured;  // empty: ask for the readings
    bool dryRun = false;
    bool force = false;  // write even where tolbrun reads another fenwax.cfg first
    bool help = false;
};

// False, after one line saying what is wrong, for a command line that cannot be used.
bool parseOptions(int argc, char** argv, CalibrateOptions& options);
void printCalibrateUsage();
