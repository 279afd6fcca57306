// Read-back mismatches of a 14-bit write: the error lines, the bell, the error limit, the
// batch exit status, the counter after a break-off, and cells out of address order.
#include "ops/chip14_support.h"

namespace chip14 {
namespace {

// A HEX file of the given records in the directory.
path hexFile(const testing_support::TempDir& dir, const std::string& records) {
    const path hex = dir / "test.hex";
    testing_support::writeFile(hex, records);
    return hex;
}

// Program word 1 and EEPROM byte 1 always read 0: the first error comes with a bell of its
// own, the EEPROM error carries one, and the second error reaches maxerr 2.
TEST(Write14Errors, StuckCellsGiveErrorLinesUntilTheLimit) {
    const Board board("16f84a", {"stuck=0001:0000", "stuck=2101:0000"}, 2);
    const auto outputs = board.commands(testing_support::fixture("p14_f84a"), "w\nv\nq\n");
    ASSERT_EQ(outputs.size(), 2u) << board.lastOutput;

    const std::string write = untilTotalTime(outputs[0]);
    EXPECT_TRANSCRIPT(write, "ops/expected/write14_stuck_16f84a");
    EXPECT_NE(write.find("\nError 0x00001.  Expected: 0x00186  Actual: 0x00000\r\n\a"), std::string::npos);
    EXPECT_NE(write.find("\nError 0x02101.  Expected: 0x00034  Actual: 0x00000\a\r\n"
                         "\nToo many errors, operation break!\n"),
              std::string::npos);
    EXPECT_EQ(write.find("Writing complete."), std::string::npos);
    EXPECT_EQ(write.find("cycle"), std::string::npos);  // family 1: the counter is still on the chip
    EXPECT_TRANSCRIPT(untilTotalTime(outputs[1]), "ops/expected/verify14_stuck_16f84a");
    board.expectNoViolation();
}

// An empty socket reads 0x3FFF everywhere: every cell is programmed in vain and the write
// stops at the fourth error.
TEST(Write14Errors, EmptySocketStopsAtTheLimit) {
    const Board board("16f84a", {"chip=none"});
    const auto outputs = board.commands(testing_support::fixture("p14_f84a"), "w\nq\n");
    ASSERT_EQ(outputs.size(), 1u) << board.lastOutput;
    const std::string write = untilTotalTime(outputs[0]);
    EXPECT_TRANSCRIPT(write, "ops/expected/write14_empty_socket");
    EXPECT_NE(write.find(errorLine(3, 0x0A86, 0x3FFF, false) + "\nToo many errors, operation break!\n"),
              std::string::npos);
}

TEST(Write14Errors, BatchWriteWithMismatchEndsWithStatusOne) {
    const Board board("16f84a", {"stuck=0001:0000"});
    const auto failed = board.run(testing_support::fixture("p14_f84a"), "", {"/p"});
    EXPECT_NE(failed.output.find("\nError 0x00001.  Expected: 0x00186  Actual: 0x00000\r\n\a"),
              std::string::npos)
        << failed.output;
    EXPECT_EQ(failed.status, 1);

    const Board clean("16f84a");
    const auto passed = clean.run(testing_support::fixture("p14_f84a"), "", {"/p"});
    EXPECT_NE(passed.output.find("Writing complete.      \r"), std::string::npos) << passed.output;
    EXPECT_EQ(passed.status, 0);
}

// A program value wider than 14 bits and an EEPROM value wider than a byte never equal what
// the chip reads: programmed on every write, reported with the whole value as expected.
TEST(Write14Errors, ValuesWiderThanTheCellAlwaysMismatch) {
    const Board board("16f84a");
    const testing_support::TempDir dir;
    // Program words 0xFFFF, 0x0186; EEPROM bytes 0x1234, 0x34.
    const path hex = hexFile(dir,
                             ":020000040000FA\r\n"
                             ":04000000FFFF860177\r\n"
                             ":044200003412340040\r\n"
                             ":00000001FF\r\n");
    const auto outputs = board.commands(hex, "w\nw\nv\nq\n");
    ASSERT_EQ(outputs.size(), 3u) << board.lastOutput;

    const std::string wideProgram = errorLine(0, 0xFFFF, 0x3FFF, false) + "\a";
    const std::string wideEeprom = errorLine(0x2100, 0x1234, 0x34, true);
    EXPECT_EQ(untilTotalTime(outputs[0]),
              "Writing at adress: 0000\r" + wideProgram + "Writing at adress: 0001\r"
              "Writing at adress: 2100\r" + wideEeprom + "Writing at adress: 2101\r"
              "Writing complete.      \r\nWriting cycle counter...\rTotal Erase/Write cycle: 1");
    EXPECT_EQ(untilTotalTime(outputs[1]),
              "Writing at adress: 0000\r" + wideProgram + "Skiping at adress: 0001\r"
              "Writing at adress: 2100\r" + wideEeprom + "Skiping at adress: 2101\r"
              "Writing complete.      \r\nWriting cycle counter...\rTotal Erase/Write cycle: 2");
    EXPECT_EQ(untilTotalTime(outputs[2]),
              kVerifyHeader + "Checking at adress: 0000\r" + wideProgram + "Checking at adress: 0001\r" +
                  "Checking at adress: 2100\r" + wideEeprom + "Checking at adress: 2101\r" +
                  "Done.                     \r");
    board.expectNoViolation();
}

// Families 2 and 4 begin with an erase that clears the counter word: a write that breaks off
// still stores the counter, one up.
class Write14BreakOff : public ::testing::TestWithParam<const char*> {};

TEST_P(Write14BreakOff, KeepsTheCycleCounter) {
    const Board board(GetParam(), {"stuck=0001:0000"}, 1);
    const std::string fixture = std::string("p14_f") + (board.type.family == 2 ? "77" : "675");
    const auto outputs = board.commands(testing_support::fixture(fixture), "zx7\nw\nq\n");
    ASSERT_EQ(outputs.size(), 2u) << board.lastOutput;

    EXPECT_TRANSCRIPT(untilTotalTime(outputs[1]), std::string("ops/expected/write14_breakoff_") + GetParam());
    EXPECT_NE(outputs[1].find("\nToo many errors, operation break!\n"
                              "\nWriting cycle counter...\rTotal Erase/Write cycle: 8"),
              std::string::npos);
    EXPECT_EQ(board.state().at(board.type.count), 8);
    board.expectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(ErasingFamilies, Write14BreakOff, ::testing::Values("16f77", "12f675"));

// Cells below the chip's current address: the region is entered again and the counter stepped
// from its base. A repeated address is one cell with the later value, written and verified once.
TEST(Write14Order, CellsBelowTheCurrentAddressAreReached) {
    const Board board("16f84a");
    const testing_support::TempDir dir;
    // Program words 5, 2, 2 again, 7; EEPROM bytes 1, 0; configuration word, then ID word 0.
    const path hex = hexFile(dir,
                             ":020000040000FA\r\n"
                             ":02000A001111D2\r\n"
                             ":020004002222B6\r\n"
                             ":02000400333394\r\n"
                             ":02000E004404A8\r\n"
                             ":02420200550065\r\n"
                             ":02420000660056\r\n"
                             ":02400E00F13F80\r\n"
                             ":024000000900B5\r\n"
                             ":00000001FF\r\n");
    const auto outputs = board.commands(hex, "w\nv\nq\n");
    ASSERT_EQ(outputs.size(), 2u) << board.lastOutput;

    EXPECT_EQ(untilTotalTime(outputs[0]),
              "Writing at adress: 0005\r"
              "Writing at adress: 0002\r"
              "Writing at adress: 0007\r"
              "Writing at adress: 2101\r"
              "Writing at adress: 2100\r"
              "Writing at adress: 2007\r"
              "Writing at adress: 2000\r"
              "Writing complete.      \r"
              "\nWriting cycle counter...\rTotal Erase/Write cycle: 1");
    EXPECT_EQ(untilTotalTime(outputs[1]),
              "Verifying PIC memory:\n"
              "Checking at adress: 0005\r"
              "Checking at adress: 0002\r"
              "Checking at adress: 0007\r"
                  "Checking at adress: 2101\r"
                  "Checking at adress: 2100\r"
                  "Checking at adress: 2007\r"
                  "Checking at adress: 2000\r"
                  "Done.                     \r");

    const ChipState chip = board.state();
    const std::map<int, int> expected = {{5, 0x1111}, {2, 0x3333}, {7, 0x0444},
                                         {0x2101, 0x55}, {0x2100, 0x66}, {0x2000, 0x0009}};
    for (const auto& [address, value] : expected) EXPECT_EQ(chip.at(address), value) << std::hex << address;
    EXPECT_EQ(chip.at(kConfigWord), 0x3FF1);
    EXPECT_EQ(chip.at(3), 0x3FFF);  // nothing stepped too far
    board.expectNoViolation();
}

}  // namespace
}  // namespace chip14
