// fenwax.cfg as the calibration rewrites it: port, delay and vddvar (and access, when one
// was named) replaced, every other line kept but the note that the file is still to be
// calibrated, a dated comment with the meter readings.
#pragma once
#include <string>
#include <vector>

#include "calibrate/SupplyFit.h"

struct CalibratedSettings {
    int port = 0;
    int delay = 1;
    int vddvar[kVddCount] = {};  // index 1..8
    std::string access;          // empty: the old access line stays
    std::string date;            // e.g. "2024-05-01 14:03"
    std::vector<MeterReading> readings;
};

// Stamp lines of an earlier calibration begin so; they are replaced, not kept.
constexpr char kStampPrefix[] = "; tolbrun-calibrate";
// The shipped file's note that it is still to be calibrated begins so, its further lines
// with kNoticeIndent; the calibration drops it.
constexpr char kNoticePrefix[] = "; TO BE CALIBRATED";
constexpr char kNoticeIndent[] = ";   ";

// The new file text from the old one (empty when there was none).
std::string rewrittenSettings(const std::string& oldText, const CalibratedSettings& settings);

// Writes text as directory/fenwax.cfg through a temporary file renamed into place, keeping
// an old file as fenwax.cfg.bak unless there is one: the backup keeps the first original.
// False, after a message, when that fails.
bool writeSettingsFile(const std::string& directory, const std::string& text);
