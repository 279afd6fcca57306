// W and V of a small program on each 14-bit family, through the real binary and the
// simulated board.
#include "ops/chip14_support.h"

namespace chip14 {
namespace {

struct Case {
    const char* type;
    const char* fixture;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.type << " with " << c.fixture; }

class Write14Chips : public ::testing::TestWithParam<Case> {};

// A fresh chip reads erased; its erased counter word counts as 0, so the first write reports 1.
TEST_P(Write14Chips, WriteProgramsTheFileAndVerifyFindsNoMismatch) {
    const Board board(GetParam().type);
    const auto words = fixtureWords(GetParam().fixture);
    const auto outputs = board.commands(testing_support::fixture(GetParam().fixture), "w\nv\nq\n");
    ASSERT_EQ(outputs.size(), 2u) << board.lastOutput;

    EXPECT_TRANSCRIPT(untilTotalTime(outputs[0]), std::string("ops/expected/write14_") + GetParam().type);
    EXPECT_TRANSCRIPT(untilTotalTime(outputs[1]), std::string("ops/expected/verify14_") + GetParam().type);
    EXPECT_NE(outputs[0].find("\nTotal write time: 0 min "), std::string::npos);
    EXPECT_NE(outputs[1].find("\nTotal verify time: 0 min "), std::string::npos);

    const ChipState chip = board.state();
    expectChipHoldsFile(chip, board.type, words);
    EXPECT_EQ(chip.at(board.type.count), 1);
    board.expectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(Families, Write14Chips,
                         ::testing::Values(Case{"16f84a", "p14_f84a"}, Case{"16f628", "p14_f628"},
                                           Case{"16f77", "p14_f77"}, Case{"12f675", "p14_f675"}),
                         [](const auto& info) { return std::string(info.param.type); });

// Family 1 erases nothing first: a second write finds every program and EEPROM cell in place
// and programs only the configuration area.
class Rewrite14 : public ::testing::TestWithParam<Case> {};

TEST_P(Rewrite14, SecondWriteSkipsProgramAndEepromCells) {
    const Board board(GetParam().type);
    const auto words = fixtureWords(GetParam().fixture);
    const auto outputs = board.commands(testing_support::fixture(GetParam().fixture), "w\nw\nv\nq\n");
    ASSERT_EQ(outputs.size(), 3u) << board.lastOutput;

    const std::string second = untilTotalTime(outputs[1]);
    EXPECT_TRANSCRIPT(second, std::string("ops/expected/rewrite14_") + GetParam().type);
    for (const auto& [address, value] : words)
        if (isProgram(address) || isEeprom(address)) {
            EXPECT_NE(second.find(format("Skiping at adress: %04x\r", address)), std::string::npos);
        }
    EXPECT_TRANSCRIPT(untilTotalTime(outputs[2]), std::string("ops/expected/verify14_") + GetParam().type);
    EXPECT_EQ(board.state().at(board.type.count), 2);
    board.expectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(Family1, Rewrite14,
                         ::testing::Values(Case{"16f84a", "p14_f84a"}, Case{"16f628", "p14_f628"}),
                         [](const auto& info) { return std::string(info.param.type); });

}  // namespace
}  // namespace chip14
