// The real binary on the simulated board: a batch write of a file the loader refuses (damaged,
// cut short, empty) leaves the chip untouched and never ends as a success.
#include <gtest/gtest.h>

#include <string>

#include "support/Harness.h"

namespace {

using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

struct Case {
    const char* name;
    const char* board;  // simboard.cfg
    const char* chip;
    const char* file;
    const char* refusal;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"DamagedRecordAfterGoodOnes", "chip=16f84a\nwiring=1\n", "/16F84A",
     ":040000000A280800C2\r\n:02400E00F13F80\r\n:0200020008280C\r\n:00000001FF\r\n",
     "bad.hex:3: bad checksum 0x0C, expected 0xCC"},
    {"ProgramBeyondTheChip", "chip=18f452\nwiring=2\n", "/18F452",
     ":020000040000FA\r\n:0400000000EF00F01D\r\n:02800000AA557F\r\n:00000001FF\r\n",
     "bad.hex:3: address 0x8000 beyond the last program address 0x7FFF"},
    // Cut off at a line end, as by a failed copy: the end record is missing.
    {"CutShort", "chip=16f84a\nwiring=1\n", "/16F84A", ":040000000A280800C2\r\n:02400E00F13F80\r\n",
     "bad.hex:2: no end-of-file record (the file may be cut short)"},
    {"CutShortPic18", "chip=18f452\nwiring=2\n", "/18F452", ":020000040000FA\r\n:0400000000EF00F01D\r\n",
     "bad.hex:2: no end-of-file record (the file may be cut short)"},
    {"EmptyFile", "chip=16f84a\nwiring=1\n", "/16F84A", "", "File \"bad.hex\" holds no data"},
    {"OnlyTheEndRecord", "chip=18f452\nwiring=2\n", "/18F452", ":020000040000FA\r\n:00000001FF\r\n",
     "File \"bad.hex\" holds no data"},
};

class BatchRefusal : public testing::TestWithParam<Case> {};

TEST_P(BatchRefusal, ChipUntouchedAndStatusNotZero) {
    const Case& c = GetParam();
    Installation inst;
    writeFile(inst / "simboard.cfg", std::string(c.board) + "port=378\nvdd=58,73,88,102,117,131,146,160\n");
    writeFile(inst / "bad.hex", c.file);
    const RunResult r = inst.run({"bad", c.chip, "/P", "/V"});
    EXPECT_NE(r.output.find(std::string("Loading file -\n") + c.refusal + "\n\nCommand:"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(" OK\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Programming/Verifying"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 5);
    const std::string log = readFile(inst / "simboard.log");
    EXPECT_NE(log.find("clocks 0, words programmed 0, erases 0, violations 0,"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Files, BatchRefusal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
