// PIC18 write and verify through the real binary against the simulated 18F452.
#include "ops/pic18_support.h"

namespace pic18_test {
namespace {

// W of a gpasm program with code, configuration, ID bytes and EEPROM data leaves the chip
// holding exactly the file; V and VE then find nothing.
TEST(Pic18Write, FullProgramLandsOnTheChipAndVerifies) {
    Bench bench;
    const Bytes file = bench.useFixture("p18_full");
    const RunResult result = bench.run("w\nv\nve\nq\n");
    ASSERT_EQ(result.status, 0) << result.output;

    EXPECT_TRANSCRIPT(untimed(commandOutput(result.output, 0)), "ops/expected/write18_p18_full");
    EXPECT_TRANSCRIPT(untimed(commandOutput(result.output, 1)), "ops/expected/verify18_p18_full");
    EXPECT_TRANSCRIPT(untimed(commandOutput(result.output, 2)), "ops/expected/sweep18_p18_full");

    const Bytes chip = bench.chip();
    expectHolds(chip, programBytes(file));
    expectHolds(chip, eepromBytes(file));
    expectNoViolation(bench.log());
}

// gpasm lists only the ID and configuration bytes the source sets (configuration from
// 0x300001 on, ID bytes 0, 1 and 7 here): each lands at its own address, the others stay
// erased. The file also sets WRTC, the write protect of the configuration bytes in
// 0x30000B; 0x30000C and 0x30000D still take their values.
TEST(Pic18Write, IdAndConfigurationBytesLandAtTheirOwnAddresses) {
    Bench bench;
    const Bytes file = bench.useFixture("p18_full");
    ASSERT_EQ(file.count(kConfigBase), 0u) << "the fixture should leave out 0x300000";
    ASSERT_EQ(file.at(kConfigBase + 0x0B) & 0x20, 0) << "the fixture should set WRTC";
    ASSERT_NE(file.at(kConfigBase + 0x0C), kImplemented[0x0C]);
    ASSERT_NE(file.at(kConfigBase + 0x0D), kImplemented[0x0D]);
    const RunResult result = bench.run("w\nq\n");
    ASSERT_EQ(result.status, 0) << result.output;

    const Bytes chip = bench.chip();
    const int ids[8] = {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(chipByte(chip, kIdBase + i), ids[i]) << "ID byte " << i;
    for (int i = 0; i < kConfigBytes; ++i) {
        auto given = file.find(kConfigBase + i);
        const int expected = (given == file.end() ? 0xFF : given->second) & kImplemented[i];
        EXPECT_EQ(chipConfig(chip, i), expected) << "configuration byte 0x" << std::hex << kConfigBase + i;
    }
    EXPECT_EQ(commandOutput(result.output, 0).find("Error"), std::string::npos);
    EXPECT_EQ(programmedConfigBytes(bench.log()), kConfigOrder);
    expectNoViolation(bench.log());
}

// Only blocks that hold data are written; the verify sets the table pointer again at each
// gap (a read stream that did not would compare shifted bytes).
TEST(Pic18Write, SkipsEmptyBlocksAndRereadsAcrossGaps) {
    Bench bench;
    const Bytes file = bench.useFixture("p18_gap");
    const RunResult result = bench.run("w\nq\n");
    ASSERT_EQ(result.status, 0) << result.output;

    const std::string write = untimed(commandOutput(result.output, 0));
    EXPECT_TRANSCRIPT(write, "ops/expected/write18_p18_gap");
    EXPECT_NE(write.find("at adress 0000\rWriting program memory at adress 0008\r"
                         "Writing program memory at adress 0010\rWriting program memory at adress 0100\r"
                         "Writing program memory  - complete!"),
              std::string::npos);
    const Bytes chip = bench.chip();
    for (long address = 0; address < 0x200; ++address) {
        auto given = file.find(address);
        EXPECT_EQ(chipByte(chip, address), given == file.end() ? 0xFF : given->second)
            << std::hex << "program 0x" << address;
    }
    EXPECT_EQ(programmedConfigBytes(bench.log()), kConfigOrder) << "a file without configuration bytes";
    expectNoViolation(bench.log());
}

// A word with only its odd byte in the file goes out with 0xFF as its even byte.
TEST(Pic18Write, LoneOddByteKeepsItsEvenNeighbourErased) {
    Bench bench;
    bench.useHex(":020000040000FA\n:0400000000EF00F01D\n:0101210012CB\n:00000001FF\n");
    const RunResult result = bench.run("w\nq\n");
    ASSERT_EQ(result.status, 0) << result.output;
    const Bytes chip = bench.chip();
    EXPECT_EQ(chipByte(chip, 0x120), 0xFF);
    EXPECT_EQ(chipByte(chip, 0x121), 0x12);
    EXPECT_NE(commandOutput(result.output, 0).find("\rWriting program memory at adress 0120"), std::string::npos);
    EXPECT_NE(commandOutput(result.output, 0).find("Done."), std::string::npos);
    expectNoViolation(bench.log());
}

// A program that begins far from 0: the verify's read stream starts at its first byte, and
// a gap inside one block sets the table pointer again.
TEST(Pic18Write, ProgramAwayFromZeroIsReadFromItsFirstByte) {
    Bench bench;
    const std::string hex = ":020000040000FA\n:0408000012345678E0\n:010806009A57\n:00000001FF\n";
    bench.useHex(hex);
    const RunResult result = bench.run("w\nq\n");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string write = untimed(commandOutput(result.output, 0));
    EXPECT_TRANSCRIPT(write, "ops/expected/write18_from_0800");
    EXPECT_NE(write.find("adress: 0800\b\b\b\b0801\b\b\b\b0802\b\b\b\b0803\b\b\b\b0806\b\b\b\b\r"),
              std::string::npos)
        << write;
    expectHolds(bench.chip(), hexBytes(hex));
    expectNoViolation(bench.log());
}

// Every byte of the 256-byte EEPROM goes through one MOVLW address.
TEST(Pic18Write, WholeEepromIsWritten) {
    Bench bench;
    const Bytes file = bench.useFixture("p18_eeprom");
    ASSERT_EQ(eepromBytes(file).size(), 256u);
    const RunResult result = bench.run("w\nq\n");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string write = untimed(commandOutput(result.output, 0));
    EXPECT_TRANSCRIPT(write, "ops/expected/write18_p18_eeprom");
    EXPECT_NE(write.find("at adress 00ff\rWriting EEPROM memory   - complete!"), std::string::npos);
    expectHolds(bench.chip(), eepromBytes(file));
    expectNoViolation(bench.log());
}

// A file that gives some EEPROM bytes twice (the first eight again, in a record of their
// own) still has every byte written.
TEST(Pic18Write, EepromBytesGivenTwiceStillWriteTheWholeEeprom) {
    Bench bench;
    const Bytes file = bench.useFixture("p18_eeprom");
    std::string hex = readFile(bench.inst / "prog.hex");
    const std::string eepromStart = ":0200000400F00A\n";
    ASSERT_NE(hex.find(eepromStart), std::string::npos) << hex;
    hex.insert(hex.find(eepromStart) + eepromStart.size(), ":08000000030A11181F262D341C\n");
    ASSERT_EQ(hexBytes(hex), file) << "the record repeats bytes of the file";
    bench.useHex(hex);
    const RunResult result = bench.run("w\nq\n");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string write = untimed(commandOutput(result.output, 0));
    EXPECT_EQ(write.find("Error"), std::string::npos) << write;
    EXPECT_NE(write.find("at adress 00ff\rWriting EEPROM memory   - complete!"), std::string::npos) << write;
    EXPECT_NE(write.find("Done."), std::string::npos) << write;
    expectHolds(bench.chip(), eepromBytes(file));
    expectNoViolation(bench.log());
}

// Bytes that one MOVLW or the chip's fourteen configuration bytes cannot hold are refused
// when the file is loaded; nothing is then written.
struct Refusal {
    const char* name;
    const char* records;
    const char* message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class Pic18Refusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(Pic18Refusal, FileIsRefusedAtLoad) {
    Bench bench;
    bench.useHex(std::string(":020000040000FA\n:0400000000EF00F01D\n") + GetParam().records + ":00000001FF\n");
    const RunResult result = bench.run("w\nq\n");
    EXPECT_NE(result.output.find(std::string("Loading file -\nprog.hex:4: ") + GetParam().message + "\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find(" OK\n"), std::string::npos);
    EXPECT_EQ(commandOutput(result.output, 0), "No data to write!\n");
}

INSTANTIATE_TEST_SUITE_P(
    Pic18Write, Pic18Refusal,
    ::testing::Values(
        Refusal{"EepromAbove0xFF", ":0200000400F00A\n:01010000AA54\n", "address 0xF00100 beyond the last EEPROM address 0xF000FF"},
        Refusal{"ConfigurationBeyond0x30000D", ":020000040030CA\n:01000E00AA47\n", "address 0x30000E beyond the last configuration address 0x30000D"},
        Refusal{"IdBeyond0x200007", ":020000040020DA\n:01000800AA4D\n", "address 0x200008 beyond the last ID address 0x200007"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pic18_test
