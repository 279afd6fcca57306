// 14-bit files: every byte lands at its own byte address, through the real binary on the
// simulated board; a word the file gives half of is refused, an EEPROM cell needs one byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/HexBytes.h"

using testing_support::chipStateWord;
using testing_support::Installation;
using testing_support::writeFile;

namespace {

// One record line from its bytes (count, address, type, data) with the checksum added.
std::string record(const std::vector<int>& bytes) {
    std::string line = ":";
    int sum = 0;
    char digits[3];
    for (int b : bytes) {
        snprintf(digits, sizeof digits, "%02X", b);
        line += digits;
        sum += b;
    }
    snprintf(digits, sizeof digits, "%02X", -sum & 0xFF);
    return line + digits + "\r\n";
}

const std::string kEnd = ":00000001FF\r\n";

struct Refusal {
    std::string file;
    const char* line;
};

class ByteAddress : public testing::Test {
protected:
    void SetUp() override {
        writeFile(inst / "simboard.cfg",
                  "chip=16f84a\nwiring=1\nport=378\nstate=simchip.hex\nlog=simboard.log\n"
                  "vdd=58,73,88,102,117,131,146,160\ntimescale=0.1\n");
    }
    testing_support::RunResult write(const std::string& hex) {
        writeFile(inst / "prog.hex", hex);
        return inst.run({"prog", "/16f84a", "/P", "/V"});
    }
    int word(int address) const { return chipStateWord(inst / "simchip.hex", address); }
    Installation inst{true};
};

TEST_F(ByteAddress, HalfAProgramOrConfigurationWordIsRefusedWithItsLine) {
    const Refusal cases[] = {
        {record({2, 0x00, 0x01, 0, 0x34, 0x12}) + kEnd, "prog.hex:1: half a word at 0x0000\n"},
        {record({2, 0x00, 0x00, 0, 0x34, 0x12}) + record({1, 0x00, 0x02, 0, 0x56}) + kEnd,
         "prog.hex:2: half a word at 0x0001\n"},
        {record({2, 0x00, 0x00, 0, 0x34, 0x12}) + record({1, 0x40, 0x0F, 0, 0x3F}) + kEnd,
         "prog.hex:2: half a word at 0x2007\n"},
    };
    for (const Refusal& c : cases) {
        const testing_support::RunResult result = write(c.file);
        EXPECT_EQ(result.status, 5) << c.file;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Programming/Verifying"), std::string::npos) << result.output;
    }
}

TEST_F(ByteAddress, BytesSplitOverRecordsAndOneByteEepromCellsLand) {
    const testing_support::RunResult result =
        write(record({1, 0x00, 0x00, 0, 0x34}) + record({3, 0x00, 0x01, 0, 0x12, 0x78, 0x06}) +
              record({1, 0x42, 0x00, 0, 0xAB}) + record({1, 0x42, 0x02, 0, 0xCD}) + kEnd);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(word(0), 0x1234);
    EXPECT_EQ(word(1), 0x0678);
    EXPECT_EQ(word(0x2100) & 0xFF, 0xAB);
    EXPECT_EQ(word(0x2101) & 0xFF, 0xCD);
}

}  // namespace
