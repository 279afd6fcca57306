// Where tolbrun-calibrate finds the old fenwax.cfg and where it writes the new one.
#pragma once
#include <string>

#include "model/Settings.h"

struct SettingsPlace {
    std::string source;     // the directory tolbrun reads fenwax.cfg from now (empty: none)
    std::string target;     // where the new one goes
    bool shadowed = false;  // source is read before target: tolbrun would not see the new file
};

// The old file from the first of tolbrun's directories that holds it, read into settings.
// The new one goes: into TOLBRUN_CONFIG_DIR when that is set; for an installed layout into
// the system's directory for root (the board is the machine's), else the user's; for a
// portable one where the old file is when that may be written, else the executable's
// directory, else the user's. False, after one line, when that directory may not be written.
bool findSettingsPlace(SettingsPlace& place, ProgrammerSettings& settings);

// The line that says the new file is shadowed: before the calibration (refused, or going
// on with --force) or after it has been written.
void printShadowed(const SettingsPlace& place, bool written);
