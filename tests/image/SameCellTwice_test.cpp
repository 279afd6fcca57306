// The real binary on the simulated board: a file that gives an EEPROM cell twice is written
// and verified with the later value.
#include <gtest/gtest.h>

#include <string>

#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

using namespace testing_support;

struct Case {
    const char* name;
    const char* board;  // simboard.cfg
    const char* chip;
    const char* fixture;
    const char* again;  // the records that give the cell again, put before the end record
    long byte;          // the cell's byte address in the state file
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"Eeprom14Bit", "chip=16f84a\nwiring=1\n", "/16F84A", "hex_f84a", ":02420200770043\n", 0x4202},
    {"EepromPic18", "chip=18f452\nwiring=2\n", "/18F452", "p18_eeprom", ":010001007787\n", 0xF00001},
};

class SameCellTwice : public testing::TestWithParam<Case> {};

TEST_P(SameCellTwice, LaterValueWrittenAndVerified) {
    const Case& c = GetParam();
    Installation inst;
    writeFile(inst / "simboard.cfg", std::string(c.board) +
                                         "port=378\nstate=simchip.hex\nvdd=58,73,88,102,117,131,146,160\n");
    std::string hex = readFile(fixture(c.fixture));
    const size_t end = hex.find(":00000001FF");
    ASSERT_NE(end, std::string::npos) << hex;
    hex.insert(end, c.again);
    writeFile(inst / "twice.hex", hex);
    ASSERT_NE(readHexFile(fixture(c.fixture)).at(c.byte), 0x77) << "the file gives the cell first another value";

    const RunResult write = inst.run({"twice", c.chip, "/P"});
    EXPECT_EQ(write.status, 0) << write.output;
    EXPECT_EQ(readHexFile(inst / "simchip.hex").at(c.byte), 0x77);
    const RunResult verify = inst.run({"twice", c.chip, "/V"});
    EXPECT_EQ(verify.output.find("Error"), std::string::npos) << verify.output;
    EXPECT_EQ(verify.status, 0) << verify.output;
}

INSTANTIATE_TEST_SUITE_P(Files, SameCellTwice, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
