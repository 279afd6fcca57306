// The line through the meter readings: potentiometer code = slope * volts + offset, and the
// codes it gives for the nominal supply voltages.
#pragma once
#include <string>
#include <vector>

#include "model/Limits.h"
#include "model/Settings.h"

struct MeterReading {
    int code;
    double volts;
};

struct SupplyFit {
    bool accepted = false;
    std::string refusal;  // one line saying why, when not accepted
    double slope = 0;
    double offset = 0;
    int codes[kVddCount] = {};  // index 1..8: the codes for 2.0 ... 5.5 V
};

// Largest distance of a reading from the fitted line.
constexpr double kMaxResidualVolts = 0.05;

// Least-squares fit of at least two readings (in order of their codes). Refused when a
// reading is not a finite voltage above 0, the readings do not rise with the code, the line
// is not finite, a reading lies too far off the line, a code for 2.0 ... 5.5 V falls outside
// 1...255, or the codes do not rise.
SupplyFit fitReadings(std::vector<MeterReading> readings);

// The refusal of codes[1..8] that tolbrun would not use as vddvar; empty when it would.
std::string vddvarRefusal(const int* codes);
