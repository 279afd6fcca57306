// PIC18 verify mismatches through a batch write (/P) against a simulated 18F452 with
// stuck cells: the exact error lines, one bell, the break-off at maxerr, the exit status.
#include "ops/pic18_support.h"

namespace pic18_test {
namespace {

struct StuckCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> faults;
    int maxerr;
    // What the verify prints around the mismatches, in one piece.
    std::string fragment;
    bool completes;  // the verify reaches "Done."
    int status;
};
void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

const char* const kBreakOff = "\nToo many errors, operation break!\n";

class Pic18Stuck : public ::testing::TestWithParam<StuckCase> {};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_P(Pic18Stuck, ReportsWhatTheChipHolds) {
    const StuckCase& c = GetParam();
    Bench bench(c.faults, c.maxerr);
    bench.useFixture(c.fixture);
    const RunResult result = bench.run("", "18f452", {"/P"});
    EXPECT_EQ(result.status, c.status) << result.output;

    const std::string batch = "Programming/Verifying...\n";
    const size_t start = result.output.find(batch);
    ASSERT_NE(start, std::string::npos) << result.output;
    const std::string run = result.output.substr(start + batch.size());
    EXPECT_NE(run.find(c.fragment), std::string::npos) << run;
    EXPECT_EQ(count(run, "\a"), c.status == 0 ? 0u : 1u) << run;
    const size_t done = run.find("Done.                     \r");
    EXPECT_EQ(done != std::string::npos, c.completes) << run;
    if (!c.completes) {
        const size_t breakOff = run.find(kBreakOff);
        ASSERT_NE(breakOff, std::string::npos) << run;
        EXPECT_EQ(run.find("Checking", breakOff), std::string::npos) << "nothing after the break-off";
        EXPECT_EQ(run.find("Error", breakOff), std::string::npos) << "nothing after the break-off";
    }
    expectNoViolation(bench.log());
}

// p18_gap: 0000: 80 EF 00 F0, 0008: 12 0E 8A 6E 8B 2A F2 94 11 00, 0100: 93 6A 8A 68 FD D7.
// p18_full: EEPROM 5A A5 01 80; configuration 0x300001 = 0x22 under mask 0x27.
INSTANTIATE_TEST_SUITE_P(
    Pic18Verify, Pic18Stuck,
    ::testing::Values(
        StuckCase{"ProgramByte", "p18_gap", {"stuck=0x000009:0x55"}, 4,
                  "0008\b\b\b\b0009\b\b\b\b\nError 0x000009.  Expected: 0x0E  Actual: 0x55\r\n\a000a\b\b\b\b",
                  true, 1},
        StuckCase{"EepromByte", "p18_full", {"stuck=0xF00001:0x00"}, 4,
                  "Checking EEPROM at adress: 00\rChecking EEPROM at adress: 01"
                  "=>Error! Expected: 0xA5  Actual: 0x00\r\n\a\rChecking EEPROM at adress: 02\r",
                  true, 1},
        StuckCase{"ConfigurationByte", "p18_full", {"stuck=0x300001:0x25"}, 4,
                  "Checking config memory - \nError 0x300001.  Expected: 0x22  Actual: 0x25\r\n\a"
                  "\rChecking config memory  - complete!\n",
                  true, 1},
        StuckCase{"ConfigurationBitsOutsideTheMask", "p18_full", {"stuck=0x300001:0xFA"}, 4,
                  "Checking config memory - \rChecking config memory  - complete!\nDone.", true, 0},
        StuckCase{"BreakOffAtMaxerr", "p18_gap",
                  {"stuck=0x000001:0x00", "stuck=0x000009:0x55", "stuck=0x000100:0x00", "stuck=0x000103:0x00"},
                  4,
                  "\nError 0x000001.  Expected: 0xEF  Actual: 0x00\r\n\a0002\b\b\b\b"
                  "0003\b\b\b\b0008\b\b\b\b0009\b\b\b\b\nError 0x000009.  Expected: 0x0E  Actual: 0x55\r\n"
                  "000a\b\b\b\b000b\b\b\b\b000c\b\b\b\b000d\b\b\b\b000e\b\b\b\b000f\b\b\b\b0010\b\b\b\b"
                  "0011\b\b\b\b0100\b\b\b\b\nError 0x000100.  Expected: 0x93  Actual: 0x00\r\n"
                  "0101\b\b\b\b0102\b\b\b\b0103\b\b\b\b\nError 0x000103.  Expected: 0x68  Actual: 0x00\r\n" +
                      std::string(kBreakOff),
                  false, 1},
        StuckCase{"MaxerrOneBreaksOffAtTheFirst", "p18_gap", {"stuck=0x000009:0x55"}, 1,
                  "0009\b\b\b\b\nError 0x000009.  Expected: 0x0E  Actual: 0x55\r\n\a" + std::string(kBreakOff),
                  false, 1},
        StuckCase{"Clean", "p18_gap", {}, 4, "\rChecking config memory  - complete!\nDone.", true, 0}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });

// A plain V of an unwritten (erased) chip reports every program byte the file holds, and
// breaks off at maxerr.
TEST(Pic18Verify, ErasedChipBreaksOffAtMaxerr) {
    Bench bench;
    bench.useFixture("p18_gap");
    const RunResult result = bench.run("v\nq\n");
    EXPECT_EQ(untimed(commandOutput(result.output, 0)),
              "Verifying PIC memory:\nChecking program memory at adress: "
              "0000\b\b\b\b\nError 0x000000.  Expected: 0x80  Actual: 0xFF\r\n\a"
              "0001\b\b\b\b\nError 0x000001.  Expected: 0xEF  Actual: 0xFF\r\n"
              "0002\b\b\b\b\nError 0x000002.  Expected: 0x00  Actual: 0xFF\r\n"
              "0003\b\b\b\b\nError 0x000003.  Expected: 0xF0  Actual: 0xFF\r\n" +
                  std::string(kBreakOff));
    expectNoViolation(bench.log());
}

// A byte that reads wrong below 4.6 V passes the write's verify at 5.0 V and fails the sweep
// at 4.0 and 4.5 V only, each pass counting (and ringing) on its own.
TEST(Pic18Verify, WeakByteFailsTheSweepBelowItsVoltage) {
    Bench bench({"weak=0x000009:4.6"});
    bench.useFixture("p18_gap");
    const RunResult result = bench.run("w\nve\nq\n");
    ASSERT_EQ(bench.check(), 5) << "the sweep should start at 4.0 V";
    EXPECT_TRANSCRIPT(untimed(commandOutput(result.output, 0)), "ops/expected/write18_p18_gap");
    EXPECT_TRANSCRIPT(untimed(commandOutput(result.output, 1)), "ops/expected/sweep18_weak_p18_gap");
    expectNoViolation(bench.log());
}

}  // namespace
}  // namespace pic18_test
