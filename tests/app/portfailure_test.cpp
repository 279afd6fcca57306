// The real binary on the simulated board behind a port library whose accesses fail (one call,
// or every call from a point on): an operation stops at the failure, erases nothing after a
// failed read of what the erase keeps, and shows nothing as read that was not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::boardLogTotal;
using testing_support::chipStateWord;
using testing_support::fixture;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

constexpr int kOsccal = 0x34A5;
constexpr int kBandgap = 0x2000;
constexpr int kCounterWord = 0x2003;
constexpr char kFailure[] = "Port access failed, operation stopped: ";

struct Chip {
    const char* name;  // simboard.cfg, and /NAME on the command line
    int wiring;
    const char* hex;
    int osccalAddress;  // 0: no calibration
};

const Chip k12F675{"12f675", 1, "blink675", 0x3FF};
const Chip k16F84A{"16f84a", 1, "blink84", 0};

class FailingBoard {
public:
    explicit FailingBoard(const Chip& c) : chip(c) {
        fs::copy_file(FAILING_PORT_LIBRARY, inst / "libfailing.so");
        writeFile(inst / "fenwax.cfg",
                  "port=378\r\nvddvar=58,73,88,102,117,131,146,160\r\naccess=library:libfailing.so\r\n");
        writeFile(inst / "simboard.cfg", std::string("chip=") + c.name + "\nwiring=" + std::to_string(c.wiring) +
                                             "\nport=378\nstate=simchip.hex\nlog=simboard.log\n"
                                             "vdd=58,73,88,102,117,131,146,160\nosccal=34a5\nbandgap=2000\n"
                                             "timescale=0.1\n");
        writeFile(inst / "prog.hex", readFile(fixture(c.hex)));
    }

    // The commands at the prompt; the accesses fail from call `after` on, `calls` of them
    // (-1: all the rest).
    RunResult run(const std::string& input, long after = -1, long calls = -1) {
        fs::remove(inst / "simboard.log");
        std::vector<std::string> env;
        if (after >= 0) env.push_back("FAILING_PORT_AFTER=" + std::to_string(after));
        if (calls >= 0) env.push_back("FAILING_PORT_CALLS=" + std::to_string(calls));
        return inst.run({"prog", std::string("/") + chip.name}, input, env);
    }
    // Port calls of the last run (the library counts reads and writes alike).
    long calls() const {
        return boardLogTotal(inst / "simboard.log", "port reads") + boardLogTotal(inst / "simboard.log", "port writes");
    }
    int word(int address) const { return chipStateWord(inst / "simchip.hex", address); }
    std::string recovery() const {
        return fs::exists(inst / "recovery.cfg") ? readFile(inst / "recovery.cfg") : std::string();
    }
    std::string state() const { return readFile(inst / "simchip.hex"); }
    void setState(const std::string& text) const { writeFile(inst / "simchip.hex", text); }

    Installation inst{true};
    Chip chip;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string hex4(int value) {
    char text[8];
    snprintf(text, sizeof text, "%04X", value);
    return text;
}

struct EraseCase {
    Chip chip;
    const char* command;
};

class FailedAccessDuringErase : public testing::TestWithParam<EraseCase> {};

// One failed call at points spread over the erase: the operation stops there with status 1;
// what the erase must keep is on the chip or still in the recovery file, and a chip whose
// erase did not run is as it was.
TEST_P(FailedAccessDuringErase, KeepsTheCalibrationAndTheCounter) {
    const EraseCase& c = GetParam();
    FailingBoard board(c.chip);
    ASSERT_EQ(board.run("w\nq\n").status, 0);
    const int counter = board.word(kCounterWord);
    ASSERT_EQ(counter, 1);
    const std::string written = board.state();

    ASSERT_EQ(board.run("q\n").status, 0);
    const long startUp = board.calls();
    ASSERT_EQ(board.run(std::string(c.command) + "\nq\n").status, 0);
    const long erase = board.calls() - startUp;
    board.setState(written);

    constexpr int kPoints = 12;
    for (int k = 0; k < kPoints; ++k) {
        const long after = startUp + erase * k / kPoints + 3;
        const std::string where = std::string(c.command) + " failing at call " + std::to_string(after);
        SCOPED_TRACE(where);
        const RunResult r = board.run(std::string(c.command) + "\nq\n", after, 1);
        EXPECT_EQ(occurrences(r.output, kFailure), 1u) << r.output;
        const std::string note = board.recovery();
        if (c.chip.osccalAddress) {
            const bool onChip = board.word(c.chip.osccalAddress) == kOsccal &&
                                (board.word(0x2007) & 0x3000) == kBandgap;
            const bool noted = note.find("osccal=" + hex4(kOsccal) + "\n") != std::string::npos &&
                               note.find("bandgap=" + hex4(kBandgap) + "\n") != std::string::npos;
            EXPECT_TRUE(onChip || noted) << r.output << note << board.state();
        }
        const bool counterOnChip = board.word(kCounterWord) == counter;
        const bool counterNoted = note.find("counter=" + hex4(counter) + "\n") != std::string::npos;
        EXPECT_TRUE(counterOnChip || counterNoted) << r.output << note << board.state();
        fs::remove(board.inst / "recovery.cfg");
        board.setState(written);
    }
}

INSTANTIATE_TEST_SUITE_P(Erases, FailedAccessDuringErase,
                         testing::Values(EraseCase{k12F675, "ea"}, EraseCase{k12F675, "ep"},
                                         EraseCase{k16F84A, "ea"}, EraseCase{k16F84A, "ep"}),
                         [](const testing::TestParamInfo<EraseCase>& info) {
                             return std::string(info.param.chip.name) + "_" + info.param.command;
                         });

// A failure in the read of the 12F675's calibration: nothing is erased, no note is left.
TEST(FailedAccess, InTheCalibrationReadStopsEaBeforeTheErase) {
    FailingBoard board(k12F675);
    ASSERT_EQ(board.run("w\nq\n").status, 0);
    const std::string written = board.state();
    ASSERT_EQ(board.run("q\n").status, 0);
    const long startUp = board.calls();
    // The device ID and the counter take a few hundred calls; the OSCCAL read steps the
    // address counter over the whole program memory, thousands of calls.
    for (long into : {2000L, 4000L, 6000L}) {
        SCOPED_TRACE(into);
        const RunResult r = board.run("ea\nq\n", startUp + into, 1);
        EXPECT_EQ(occurrences(r.output, kFailure), 1u) << r.output;
        EXPECT_EQ(r.output.find("done"), std::string::npos) << r.output;
        EXPECT_EQ(board.state(), written);
        EXPECT_EQ(boardLogTotal(board.inst / "simboard.log", "erases"), 0);
        EXPECT_FALSE(fs::exists(board.inst / "recovery.cfg"));
        board.setState(written);
    }
}

// C with the accesses failing for good from points in its reads: what it prints before the
// failure line is the beginning of what a sound run prints, nothing made up.
TEST(FailedAccess, ConfigurationShowsOnlyWhatWasRead) {
    for (const Chip& chip : {k12F675, k16F84A}) {
        FailingBoard board(chip);
        ASSERT_EQ(board.run("w\nq\n").status, 0);
        ASSERT_EQ(board.run("q\n").status, 0);
        const long startUp = board.calls();
        const RunResult good = board.run("c\nq\n");
        const long display = board.calls() - startUp;
        const std::string shown = good.output.substr(good.output.find("Command:"));
        for (int k = 1; k < 8; ++k) {
            const long after = startUp + display * k / 8;
            SCOPED_TRACE(std::string(chip.name) + " failing from call " + std::to_string(after));
            const RunResult r = board.run("c\nq\n", after);
            const size_t command = r.output.find("Command:");
            const size_t failure = r.output.find(std::string("\n") + kFailure);
            ASSERT_NE(failure, std::string::npos) << r.output;
            const std::string before = r.output.substr(command, failure - command);
            EXPECT_EQ(shown.compare(0, before.size(), before), 0) << before << "\n---\n" << shown;
        }
    }
}

}  // namespace
