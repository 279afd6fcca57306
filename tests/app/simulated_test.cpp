// The real binary on the simulated board with a 16F84A: batch outcomes and their exit status,
// the forced cycle counter, the working voltage before every prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/HexBytes.h"

using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

namespace {

// Runs the program in a fresh installation for each test and judges it from outside: by exit
// status, printed text, the chip state file and the board log. The access line here loads the
// simulated board in place of a real port. The chip's contents live in simchip.hex between runs,
// so what one run programs, a later run of the same test verifies.
const char* const kFenwax =
    "port=378\r\nvddvar=58,73,88,102,117,131,146,160\r\naccess=library:libsimboard.so\r\n";
const char* const kPic =
    "[16F84A]\r\nfamily=1\r\npinout=1\r\ndelay=10,10,12\r\nprogram=3ff\r\neeprom=3f\r\n"
    "config=2007\r\ncount=2003\r\nmask=3fff\r\ncheck=5\r\n";
// The vdd codes repeat the vddvar list above; change both together, or the voltages the program
// asks for are no longer the ones the board gives.
const std::string kBoard =
    "chip=16f84a\nwiring=1\nport=378\nstate=simchip.hex\nlog=simboard.log\n"
    "vdd=58,73,88,102,117,131,146,160\ntimescale=0.1\n";
// Two program words and the configuration word.
const char* const kProgram = ":040000000A280800C2\r\n:02400E00F13F80\r\n:00000001FF\r\n";

class ShellOnSimulatedBoard : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(inst / "fenwax.cfg", kFenwax);
        writeFile(inst / "pic.cfg", kPic);
        writeFile(inst / "simboard.cfg", kBoard);
        writeFile(inst / "prog.hex", kProgram);
    }
    // Writes the board file anew from kBoard, so a second call replaces the first fault. The
    // chip's contents stay, being in simchip.hex.
    void addFault(const std::string& line) { writeFile(inst / "simboard.cfg", kBoard + line + "\n"); }
    int chipWord(int address) const { return testing_support::chipStateWord(inst / "simchip.hex", address); }
    int violations() const { return static_cast<int>(testing_support::boardLogTotal(inst / "simboard.log", "violations")); }
    Installation inst{true};
};

TEST_F(ShellOnSimulatedBoard, BatchStatusFollowsTheMismatches) {
    RunResult clean = inst.run({"prog", "/16f84a", "/P", "/V"});
    EXPECT_EQ(clean.status, 0) << clean.output;
    // The first record starts with bytes 0A 28, low byte first: word 0x280A. The configuration
    // record has byte address 400E, which is word 0x2007, and its bytes F1 3F make 0x3FF1.
    EXPECT_EQ(chipWord(0), 0x280A);
    EXPECT_EQ(chipWord(0x2007), 0x3FF1);
    EXPECT_EQ(violations(), 0);

    RunResult verified = inst.run({"/V", "prog", "/16f84a"});
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output.find("Error"), std::string::npos) << verified.output;

    // Word 1 of the program is 0x0008, so a fault at that address must show as a mismatch. It
    // comes after the two runs that have to pass.
    addFault("stuck=0001:0000");
    RunResult mismatch = inst.run({"/V", "prog", "/16f84a"});
    EXPECT_NE(mismatch.output.find("Error"), std::string::npos) << mismatch.output;
    EXPECT_EQ(mismatch.status, 1);
    RunResult written = inst.run({"/P", "prog", "/16f84a"});
    EXPECT_NE(written.output.find("Error"), std::string::npos) << written.output;
    EXPECT_EQ(written.status, 1);
}

TEST_F(ShellOnSimulatedBoard, ForcedCycleCounterLandsInTheCounterWord) {
    RunResult r = inst.run({"/16f84a"}, "zx5\nq\n");
    EXPECT_NE(r.output.find("Forcing write counter of cycle:"), std::string::npos) << r.output;
    EXPECT_TRUE(r.output.ends_with("OK!\nCommand:")) << r.output;
    EXPECT_EQ(chipWord(0x2003), 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(violations(), 0);
}

// Set once for the chip at start-up, then again before each of the four prompts.
TEST_F(ShellOnSimulatedBoard, WorkingVoltageBeforeEveryPrompt) {
    RunResult r = inst.run({"/16f84a"}, "m\nm\nm\nq\n");
    EXPECT_EQ(r.status, 0);
    std::string log = readFile(inst / "simboard.log");
    size_t frames = 0;
    for (size_t at = log.find("supply 5.00 V"); at != std::string::npos; at = log.find("supply 5.00 V", at + 1))
        ++frames;
    EXPECT_EQ(frames, 5u) << log;
}

}  // namespace

namespace {

// A trace that cannot be written is said once; the write goes on and succeeds.
TEST_F(ShellOnSimulatedBoard, UnwritableTraceIsSaidOnce) {
    // /dev/full opens like any other file but fails at each write with "no space left", so the
    // trouble shows only when the trace is written out.
    writeFile(inst / "fenwax.cfg", std::string(kFenwax) + "trace=/dev/full\r\n");
    RunResult r = inst.run({"/P", "prog", "/16f84a"});
    const std::string line = "Trace file /dev/full cannot be written; the program goes on without a trace.\n";
    const size_t first = r.output.find(line);
    EXPECT_NE(first, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(line, first + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(chipWord(0), 0x280A);
}

}  // namespace
