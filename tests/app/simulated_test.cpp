// The real binary on the simulated board with a 16F84A: batch outcomes and their exit status,
// the forced cycle counter, the working voltage before every prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Harness.h"

using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

namespace {

const char* const kFenwax =
    "port=378\r\nvddvar=58,73,88,102,117,131,146,160\r\naccess=library:libsimboard.so\r\n";
const char* const kPic =
    "[16F84A]\r\nfamily=1\r\npinout=1\r\ndelay=10,10,12\r\nprogram=3ff\r\neeprom=3f\r\n"
    "config=2007\r\ncount=2003\r\nmask=3fff\r\ncheck=5\r\n";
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
    void addFault(const std::string& line) { writeFile(inst / "simboard.cfg", kBoard + line + "\n"); }
    // Word at a 14-bit word address of the chip's state file.
    int chipWord(int address) const {
        std::map<long, int> bytes;
        std::istringstream in(readFile(inst / "simchip.hex"));
        long base = 0;
        for (std::string rec; std::getline(in, rec);) {
            if (rec.size() < 11 || rec[0] != ':') continue;
            auto byteAt = [&](size_t i) { return static_cast<int>(strtol(rec.substr(1 + 2 * i, 2).c_str(), nullptr, 16)); };
            int count = byteAt(0), type = byteAt(3);
            long offset = byteAt(1) * 256 + byteAt(2);
            if (type == 4) base = static_cast<long>(byteAt(4) * 256 + byteAt(5)) << 16;
            if (type == 0)
                for (int i = 0; i < count; ++i) bytes[base + offset + i] = byteAt(4 + static_cast<size_t>(i));
        }
        long at = 2L * address;
        if (!bytes.count(at) || !bytes.count(at + 1)) return -1;
        return bytes[at] | bytes[at + 1] << 8;
    }
    int violations() const {
        std::string log = readFile(inst / "simboard.log");
        size_t at = log.rfind("violations ");
        return at == std::string::npos ? -1 : atoi(log.c_str() + at + 11);
    }
    Installation inst{true};
};

TEST_F(ShellOnSimulatedBoard, BatchStatusFollowsTheMismatches) {
    RunResult clean = inst.run({"prog", "/16f84a", "/P", "/V"});
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_EQ(chipWord(0), 0x280A);
    EXPECT_EQ(chipWord(0x2007), 0x3FF1);
    EXPECT_EQ(violations(), 0);

    RunResult verified = inst.run({"/V", "prog", "/16f84a"});
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output.find("Error"), std::string::npos) << verified.output;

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
