// The supply fit: codes from meter readings, and the readings it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "calibrate/SupplyFit.h"

namespace {

// code = 30 V - 2: 2.0 V is code 58 ... 5.5 V is code 163.
TEST(SupplyFit, StraightReadingsGiveTheCodesOfTheLine) {
    // The readings arrive out of code order and still fit: 60 codes for every 2 V is a slope of 30
    // codes a volt with offset 0.
    const SupplyFit fit = fitReadings({{180, 6.0}, {60, 2.0}, {120, 4.0}});
    ASSERT_TRUE(fit.accepted) << fit.refusal;
    EXPECT_NEAR(fit.slope, 30.0, 1e-9);
    EXPECT_NEAR(fit.offset, 0.0, 1e-9);
    // Index 0 stands for no voltage and stays 0. Indexes 1 to 8 are 2.0 V to 5.5 V in steps of 0.5
    // V, so index 3 is 3.0 V and 30 * 3.0 = 90.
    const int expected[kVddCount] = {0, 60, 75, 90, 105, 120, 135, 150, 165};
    for (int i = 1; i < kVddCount; ++i) EXPECT_EQ(fit.codes[i], expected[i]) << "index " << i;
    EXPECT_EQ(fit.codes[0], 0);
}

TEST(SupplyFit, SmallMeterErrorsStayWithinOneCode) {
    const SupplyFit fit = fitReadings({{60, 2.01}, {120, 3.99}, {180, 6.01}, {90, 3.0}});
    ASSERT_TRUE(fit.accepted) << fit.refusal;
    EXPECT_NEAR(fit.codes[1], 60, 1);
    EXPECT_NEAR(fit.codes[8], 165, 1);
}

struct Refused {
    const char* name;
    std::vector<MeterReading> readings;
    // Compared as a whole string, so the wording, the number format and the reading that gets
    // named are all fixed by these cases.
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure message
// in place of the struct's raw bytes.
void PrintTo(const Refused& r, std::ostream* out) { *out << r.name; }

class SupplyFitRefuses : public testing::TestWithParam<Refused> {};

TEST_P(SupplyFitRefuses, WithOneLineSayingWhy) {
    const SupplyFit fit = fitReadings(GetParam().readings);
    EXPECT_FALSE(fit.accepted);
    EXPECT_EQ(fit.refusal, GetParam().why);
}

// WildlyOff fits the least squares line of code on voltage: slope 29.388 and offset -2.449 put
// code 60 at 2.125 V, so 0.125 V off. Code 120 is 0.333 V off, yet the lower code is the one
// named. TopCodeOutOfRange has 60 codes a volt, so 5.5 V needs 330. LowCodeOutOfRange has code =
// 20 V - 40, which is 0 at 2.0 V. In CodesDoNotRise code = V + 8 and halves round up: 2.5 V gives
// 10.5, hence 11, the same code as 3.0 V.
INSTANTIATE_TEST_SUITE_P(
    Cases, SupplyFitRefuses,
    testing::Values(
        Refused{"GoingDown", {{60, 6.0}, {120, 4.0}, {180, 2.0}},
                "Refused: the readings do not rise with the code (6.000 V at code 60, 4.000 V at code 120)"},
        Refused{"Flat", {{60, 2.0}, {120, 4.0}, {180, 4.0}},
                "Refused: the readings do not rise with the code (4.000 V at code 120, 4.000 V at code 180)"},
        Refused{"SameCodeTwice", {{60, 2.0}, {60, 2.1}, {180, 6.0}}, "Refused: code 60 is measured twice"},
        Refused{"WildlyOff", {{60, 2.0}, {120, 4.5}, {180, 6.0}},
                "Refused: the reading at code 60 (2.000 V) lies 0.125 V off the line through all readings "
                "(at most 0.05 V)"},
        // 5.5 V lies beyond code 255 on a board with a flat potentiometer.
        Refused{"TopCodeOutOfRange", {{60, 1.0}, {120, 2.0}, {180, 3.0}},
                "Refused: the code for 5.5 V would be 330, outside 1...255"},
        // 2.0 V lies below code 1.
        Refused{"LowCodeOutOfRange", {{10, 2.5}, {20, 3.0}, {30, 3.5}},
                "Refused: the code for 2.0 V would be 0, outside 1...255"},
        Refused{"OneReading", {{60, 2.0}}, "Refused: at least two readings are needed"},
        // Readings that are no voltage, and readings whose line is not finite.
        Refused{"InfiniteReading", {{60, 2.0}, {120, 4.0}, {180, HUGE_VAL}},
                "Refused: the reading at code 180 (inf V) is not a voltage above 0"},
        Refused{"NanReading", {{60, NAN}, {120, 4.0}, {180, 6.0}},
                "Refused: the reading at code 60 (nan V) is not a voltage above 0"},
        Refused{"ZeroReading", {{60, 0.0}, {120, 4.0}, {180, 6.0}},
                "Refused: the reading at code 60 (0 V) is not a voltage above 0"},
        Refused{"NegativeReading", {{60, -2.0}, {120, 4.0}, {180, 6.0}},
                "Refused: the reading at code 60 (-2 V) is not a voltage above 0"},
        Refused{"TinyReadings", {{60, 1e-300}, {120, 2e-300}, {180, 3e-300}},
                "Refused: no finite line fits the readings"},
        Refused{"HugeReadings", {{60, 1e300}, {120, 1e308}, {180, 1.7e308}},
                "Refused: no finite line fits the readings"},
        // One code for two voltages: a potentiometer of one code a volt.
        Refused{"CodesDoNotRise", {{10, 2.0}, {20, 12.0}, {30, 22.0}},
                "Refused: vddvar=10,11,11,12,12,13,13,14 is not eight rising codes, each 1 to 255"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

}  // namespace
