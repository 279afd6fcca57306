// EP, ED, EA and ZX on the 14-bit families, the cycle counter they keep, and the 12F675's
// factory calibration through erases and writes.
#include "ops/chip14_support.h"

namespace chip14 {
namespace {

enum Erases { kProgram = 1, kEeprom = 2, kConfigArea = 4 };

struct EraseCase {
    const char* type;
    const char* fixture;
    const char* command;
    const char* printed;
    int erases;
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.command << " on " << c.type; }

// The line of an erase that keeps the cycle counter (and on family 4 the calibration) in
// the recovery file first.
#define KEPT(erase, values) erase "...\nKept in the recovery file: " values ", put back after the erase\ndone\r\n"
#define CALIBRATION "OSCCAL 0x3438, bandgap bits 1, "

const EraseCase kEraseCases[] = {
    {"16f84a", "p14_f84a", "ep", KEPT("Erasing program and config memory", "cycle counter 6"), kProgram},
    {"16f84a", "p14_f84a", "ed", "Erasing EEPROM data...done\r\n", kEeprom},
    {"16f84a", "p14_f84a", "ea", KEPT("Erasing all memory", "cycle counter 6"), kProgram | kEeprom | kConfigArea},
    {"16f628", "p14_f628", "ep", KEPT("Erasing program and config memory", "cycle counter 6"), kProgram},
    {"16f628", "p14_f628", "ed", "Erasing EEPROM data...done\r\n", kEeprom},
    {"16f628", "p14_f628", "ea", KEPT("Erasing all memory", "cycle counter 6"), kProgram | kEeprom | kConfigArea},
    {"16f77", "p14_f77", "ep", KEPT("Erasing program and config memory", "cycle counter 6"), kProgram | kConfigArea},
    {"16f77", "p14_f77", "ed", "\r\n\a16f77 don't have EEPROM!\r\n", 0},
    {"16f77", "p14_f77", "ea", KEPT("Erasing all memory", "cycle counter 6"), kProgram | kConfigArea},
    {"12f675", "p14_f675", "ep", KEPT("Erasing program and config memory", CALIBRATION "cycle counter 6"), kProgram},
    {"12f675", "p14_f675", "ed", "Erasing EEPROM data...done\r\n", kEeprom},
    {"12f675", "p14_f675", "ea", KEPT("Erasing all memory", CALIBRATION "cycle counter 6"),
     kProgram | kEeprom | kConfigArea},
};

int regionOf(int address) { return isProgram(address) ? kProgram : isEeprom(address) ? kEeprom : kConfigArea; }

void expectCalibrationKept(const ChipState& chip, const ChipType& type) {
    if (type.family != 4) return;
    EXPECT_EQ(chip.at(type.program), kFactoryOsccal);
    EXPECT_EQ(chip.at(kConfigWord) & 0x3000, kFactoryBandgap);
}

class Erase14 : public ::testing::TestWithParam<EraseCase> {};

// ZX forces the counter on an erased chip, W adds one, and the erase keeps it.
TEST_P(Erase14, ErasesItsMemoryAndKeepsTheCounter) {
    const EraseCase& c = GetParam();
    const Board board(c.type);
    const auto words = fixtureWords(c.fixture);
    const auto outputs = board.commands(testing_support::fixture(c.fixture), std::string("zx5\nw\n") + c.command + "\nq\n");
    ASSERT_EQ(outputs.size(), 3u) << board.lastOutput;

    const std::string calibration = board.type.family == 4 ? CALIBRATION : "";
    EXPECT_EQ(outputs[0], "Erasing all memory...\nKept in the recovery file: " + calibration +
                              "cycle counter 5, put back after the erase\ndone\r\nForcing write counter of cycle:OK!");
    EXPECT_NE(outputs[1].find("Writing complete.      \r\nWriting cycle counter...\rTotal Erase/Write cycle: 6"),
              std::string::npos);
    EXPECT_EQ(outputs[2], c.printed);

    const ChipState chip = board.state();
    for (const auto& [address, value] : words) {
        if (address == board.type.count) continue;
        const bool gone = c.erases & regionOf(address);
        const int mask = address == kConfigWord ? board.type.mask : 0x3FFF;
        EXPECT_EQ(chip.at(address) & mask, (gone ? erased(address) : value) & mask) << std::hex << address;
    }
    EXPECT_EQ(chip.at(board.type.count), 6);
    expectCalibrationKept(chip, board.type);
    board.expectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(Families, Erase14, ::testing::ValuesIn(kEraseCases), [](const auto& info) {
    return std::string(info.param.type) + "_" + info.param.command;
});

// A chip type without a counter word: ZX only says OK, W neither reads nor stores a counter
// and programs the file's word at that address, EA only erases.
TEST(Erase14, ChipTypeWithoutCounterWord) {
    const Board board("16f84anc");
    const auto words = fixtureWords("p14_f84a");
    const auto outputs = board.commands(testing_support::fixture("p14_f84a"), "zx5\nw\nq\n");
    ASSERT_EQ(outputs.size(), 2u) << board.lastOutput;
    EXPECT_EQ(outputs[0], "OK!");
    EXPECT_TRANSCRIPT(untilTotalTime(outputs[1]), "ops/expected/write14_16f84anc");
    expectChipHoldsFile(board.state(), board.type, words);
    EXPECT_EQ(board.state().at(0x2003), 4);

    const auto erase = board.commands(testing_support::fixture("p14_f84a"), "ea\nq\n");
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_EQ(erase[0], "Erasing all memory...done\r\n");
    EXPECT_EQ(board.state().at(0x2003), 0x3FFF);
    board.expectNoViolation();
}

TEST(Erase14, CounterBadValuesWriteNothing) {
    const Board board("16f84a");
    const auto outputs = board.commands(testing_support::fixture("p14_f84a"), "zx5\nzx0\nzx-3\nzx\nq\n");
    ASSERT_EQ(outputs.size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(outputs[i], "Skip writing, bad value!");
    EXPECT_EQ(board.state().at(0x2003), 5);
}

// A family code no algorithm has: every command that would change or check the chip says so
// and leaves it alone, so that nothing looks done that was not.
TEST(Erase14, UnknownFamilyIsRefusedWithALine) {
    const Board board("16f84a");
    ASSERT_EQ(board.commands(testing_support::fixture("p14_f84a"), "w\nq\n").size(), 1u) << board.lastOutput;
    const ChipState before = board.state();

    const auto run = board.inst.run({"prog.hex", "/family9"}, "ep\ned\nea\nw\nv\nve\nq\n");
    const auto outputs = commandOutputs(run.output);
    ASSERT_EQ(outputs.size(), 6u) << run.output;
    const std::string refused = "family9 has no programming algorithm (family 9 in pic.cfg): nothing done\n";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(outputs[i], refused) << i;
    EXPECT_EQ(untilTotalTime(outputs[3]), refused);
    EXPECT_EQ(untilTotalTime(outputs[4]), kVerifyHeader + refused);
    EXPECT_EQ(untilTotalTime(outputs[5]), kVerifyHeader + refused);
    EXPECT_EQ(board.state().words, before.words);
    const std::string log = board.log();
    EXPECT_NE(log.find("words programmed 0, erases 0, violations 0", log.rfind("board at ")), std::string::npos) << log;
}

// The counter word holds 14 bits: a forced 16385 is refused, 16000 is kept, and the next
// write counts on from there.
TEST(Erase14, CounterKeepsFourteenBits) {
    const Board board("16f84a");
    const auto outputs = board.commands(testing_support::fixture("p14_f84a"), "zx16385\nzx16000\nw\nq\n");
    ASSERT_EQ(outputs.size(), 3u) << board.lastOutput;
    EXPECT_EQ(outputs[0], "Skip writing, bad value!");
    EXPECT_EQ(outputs[1], KEPT("Erasing all memory", "cycle counter 16000") "Forcing write counter of cycle:OK!");
    EXPECT_NE(outputs[2].find("\nWriting cycle counter...\rTotal Erase/Write cycle: 16001\n"), std::string::npos)
        << outputs[2];
    EXPECT_EQ(board.state().at(board.type.count), 16001);
    board.expectNoViolation();
}

// The factory OSCCAL word and bandgap bits survive W, EA and EP, each in a run of its own.
TEST(Erase14Calibration, SurvivesWriteAndErases) {
    const Board board("12f675");
    for (const char* commands : {"w\nq\n", "ea\nq\n", "w\nq\n", "ep\nq\n"}) {
        ASSERT_EQ(board.commands(testing_support::fixture("p14_f675"), commands).size(), 1u) << board.lastOutput;
        expectCalibrationKept(board.state(), board.type);
    }
    board.expectNoViolation();
}

// A file that holds a word at the calibration address: it is neither written nor compared,
// and each run says so once.
TEST(Erase14Calibration, FileWordAtCalibrationAddressIsNotWritten) {
    const Board board("12f675");
    const auto outputs = board.commands(testing_support::fixture("p14_f675cal"), "w\nv\nq\n");
    ASSERT_EQ(outputs.size(), 2u) << board.lastOutput;
    const std::string write = untilTotalTime(outputs[0]);
    EXPECT_TRANSCRIPT(write, "ops/expected/write14_osccal_12f675");
    EXPECT_NE(write.find("\nOSCCAL word at 0x03FF kept, file value 0x3400 not written\n"), std::string::npos);
    EXPECT_TRANSCRIPT(untilTotalTime(outputs[1]), "ops/expected/verify14_osccal_12f675");
    expectCalibrationKept(board.state(), board.type);
    board.expectNoViolation();
}

}  // namespace
}  // namespace chip14
