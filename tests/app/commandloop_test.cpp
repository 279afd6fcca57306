// Address arguments, hexadecimal fields and the total-time line of the command loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/CommandLoop.h"
#include "platform/Platform.h"

namespace {

// The line includes the command letter, and -1 stands for an address not given. "r," is the
// exception and gives 0 and 0. An address has at most eight digits and must fit an int: 7fffffff
// is accepted, 80000000 refused. When the second address is bad, the first keeps its value:
// "r100,1fg" fails with 0x100 and -1.
TEST(CommandLoop, AddressRanges) {
    const struct {
        const char* line;  // normalised
        bool ok;
        int adr1;
        int adr2;
    } cases[] = {
        {"r", true, -1, -1},
        {"r100", true, 0x100, -1},
        {"r100,1ff", true, 0x100, 0x1FF},
        {"r,1ff", true, -1, 0x1FF},
        {"r100,", true, 0x100, -1},
        {"r,", true, 0, 0},
        {"d,0", true, -1, 0},
        {"r0,", true, 0, -1},
        {"rabc", true, 0xABC, -1},
        {"rABC", true, 0xABC, -1},
        {"r12345678,ffffffff", false, 0x12345678, -1},
        {"r7fffffff", true, 0x7FFFFFFF, -1},
        {"r80000000", false, -1, -1},
        {"r00000010", true, 0x10, -1},
        {"r10g", false, -1, -1},
        {"r100,1fg", false, 0x100, -1},
        {"r123456789", false, -1, -1},
        {"r1,123456789", false, 1, -1},
        {"r-1", false, -1, -1},
        {"r1,2,3", false, 1, -1},
        {"r\t1", false, -1, -1},
    };
    for (const auto& c : cases) {
        // No row expects 7, so an address that the parser forgets to set shows up.
        int adr1 = 7, adr2 = 7;
        EXPECT_EQ(parseAddressRange(c.line, adr1, adr2), c.ok) << c.line;
        EXPECT_EQ(adr1, c.adr1) << c.line;
        EXPECT_EQ(adr2, c.adr2) << c.line;
    }
}

// Spaces are skipped even between digits, so "1 0 0" is 0x100 and "1234 5678" still has eight
// digits; a blank field is a valid 0. On failure the value must stay untouched. "DeadBeef" has
// eight digits too but does not fit an int.
TEST(CommandLoop, HexFields) {
    const struct {
        const char* text;
        bool ok;
        int value;  // 99 = left as it was
    } cases[] = {
        {"", true, 0},         {"   ", true, 0},          {"0", true, 0},
        {"1 0 0", true, 0x100}, {" ff ", true, 0xFF},      {"DeadBeef", false, 99},
        {"g", false, 99},      {"1g", false, 99},         {"0x10", false, 99},
        {"123456789", false, 99}, {"1234 5678", true, 0x12345678}, {"7fffffff", true, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        int value = 99;
        EXPECT_EQ(parseHexField(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Minutes are not carried into hours: 3600 seconds print as 60 min 0 sec.
TEST(CommandLoop, TotalTimeInMinutesAndSeconds) {
    const struct {
        int seconds;
        const char* what;
        const char* line;
    } cases[] = {
        {125, "write", "\nTotal write time: 2 min 5 sec\n"},
        {0, "write", "\nTotal write time: 0 min 0 sec\n"},
        {59, "verify", "\nTotal verify time: 0 min 59 sec\n"},
        {3600, "verify", "\nTotal verify time: 60 min 0 sec\n"},
    };
    for (const auto& c : cases) {
        // The start lies that many seconds back; a tick of the clock in between is retried.
        std::string printed;
        Stopwatch stopwatch;
        // If the clock ticks between start() and the printing, 59 seconds would come out as 1 min
        // 0 sec. An attempt counts when the second is still the same afterwards; after three
        // attempts the last text is compared as it is.
        for (int attempt = 0; attempt < 3; ++attempt) {
            stopwatch.start();
            int started = stopwatch.startTime;
            // Moving the start back simulates the elapsed time without waiting for it.
            stopwatch.startTime -= c.seconds;
            testing::internal::CaptureStdout();
            printTotalTime(stopwatch, c.what);
            fflush(stdout);
            printed = testing::internal::GetCapturedStdout();
            if (platform::calendarSeconds() == started) break;
        }
        EXPECT_EQ(printed, c.line);
    }
}

// Each bound allows for one tick of the clock between the two readings.
TEST(CommandLoop, StopwatchCountsCalendarSeconds) {
    Stopwatch stopwatch;
    stopwatch.start();
    EXPECT_NEAR(stopwatch.startTime, static_cast<double>(platform::calendarSeconds()), 1.0);
    EXPECT_GE(stopwatch.elapsedSeconds(), 0);
    EXPECT_LE(stopwatch.elapsedSeconds(), 1);
}

}  // namespace
