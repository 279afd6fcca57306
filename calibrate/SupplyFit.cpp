/*
 * Fits a straight line, code = slope * volts + offset, through the meter readings and computes
 * from it the supply code for each voltage of VddTable. fitReadings runs the checks in an order
 * where each relies on the ones before: voltages valid, sorted by code, rising, line finite,
 * readings close to the line, codes in range. The first failure is left as text in refusal and
 * ends the work; accepted is set only when that text stays empty.
 */
#include "calibrate/SupplyFit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "model/Settings.h"

namespace {

// The attribute lets the compiler check arguments against the format; text beyond 199 characters
// is cut off.
__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The first pair of readings that does not rise, as a refusal text; empty when all rise.
std::string fallingPair(const std::vector<MeterReading>& readings) {
    // Needs readings sorted by code, which puts equal codes side by side. Strictly rising volts
    // also mean that they differ, as leastSquares needs for its division.
    for (size_t i = 1; i < readings.size(); ++i) {
        const MeterReading& low = readings[i - 1];
        const MeterReading& high = readings[i];
        if (high.code == low.code) return formatted("Refused: code %d is measured twice", high.code);
        if (high.volts <= low.volts)
            return formatted("Refused: the readings do not rise with the code (%.3f V at code %d, %.3f V at code %d)",
                             low.volts, low.code, high.volts, high.code);
    }
    return "";
}

// Volts are the input and codes the result, since codes are what is wanted later. Codes 50, 100
// and 150 at 3, 4 and 5 V have the means 100 and 4 V, covariance 100 and variance 2, so slope is
// 50 and offset -100.
void leastSquares(const std::vector<MeterReading>& readings, SupplyFit& fit) {
    double meanVolts = 0, meanCode = 0;
    for (const MeterReading& r : readings) meanVolts += r.volts, meanCode += r.code;
    meanVolts /= static_cast<double>(readings.size());
    meanCode /= static_cast<double>(readings.size());
    double covariance = 0, variance = 0;
    for (const MeterReading& r : readings) {
        covariance += (r.volts - meanVolts) * (r.code - meanCode);
        variance += (r.volts - meanVolts) * (r.volts - meanVolts);
    }
    fit.slope = covariance / variance;
    fit.offset = meanCode - fit.slope * meanVolts;
}

}  // namespace

std::string vddvarRefusal(const int* codes) {
    if (vddvarUsable(codes)) return "";
    std::string list;
    for (int i = 1; i < kVddCount; ++i) list += (i > 1 ? "," : "") + std::to_string(codes[i]);
    return formatted("Refused: vddvar=%s is not eight rising codes, each %d to %d", list.c_str(), kLowestVddCode,
                     kHighestVddCode);
}

SupplyFit fitReadings(std::vector<MeterReading> readings) {
    SupplyFit fit;
    for (const MeterReading& r : readings) {
        // Has to come before fallingPair, where a NaN would pass the comparison of volts
        // unnoticed.
        if (std::isfinite(r.volts) && r.volts > 0) continue;
        fit.refusal = formatted("Refused: the reading at code %d (%g V) is not a voltage above 0", r.code, r.volts);
        return fit;
    }
    std::sort(readings.begin(), readings.end(),
              [](const MeterReading& a, const MeterReading& b) { return a.code < b.code; });
    if (readings.size() < 2) {
        fit.refusal = "Refused: at least two readings are needed";
        return fit;
    }
    fit.refusal = fallingPair(readings);
    if (!fit.refusal.empty()) return fit;
    leastSquares(readings, fit);
    // Voltages that differ by extremely little can have squares that round to 0, and the division
    // then gives no finite slope.
    if (!std::isfinite(fit.slope) || !std::isfinite(fit.offset)) {
        fit.refusal = "Refused: no finite line fits the readings";
        return fit;
    }
    for (const MeterReading& r : readings) {
        // The line solved for volts: with slope 50 and offset -100, code 150 stands for 5 V. Two
        // readings alone define the line, so this test can tell something only from three on.
        const double off = r.volts - (r.code - fit.offset) / fit.slope;
        if (std::fabs(off) > kMaxResidualVolts) {
            fit.refusal = formatted("Refused: the reading at code %d (%.3f V) lies %.3f V off the line through "
                                    "all readings (at most 0.05 V)",
                                    r.code, r.volts, std::fabs(off));
            return fit;
        }
    }
    // From the top: the code for 5.5 V is the first to run out of range.
    for (int index = kVddCount - 1; index >= 1; --index) {
        const double code = std::round(fit.slope * VddTable[index] + fit.offset);
        // Tested while still a double, because converting a value outside the range of int is
        // undefined. The negated form refuses NaN as well. With the line above, 5.5 V gives 175.
        if (!(code >= kLowestVddCode && code <= kHighestVddCode)) {
            fit.refusal = formatted("Refused: the code for %.1f V would be %.0f, outside 1...255", VddTable[index], code);
            return fit;
        }
        fit.codes[index] = static_cast<int>(code);
    }
    // On a flat slope two neighbouring voltages can round to the same code, which the range test
    // doesn't notice.
    fit.refusal = vddvarRefusal(fit.codes);
    fit.accepted = fit.refusal.empty();
    return fit;
}
