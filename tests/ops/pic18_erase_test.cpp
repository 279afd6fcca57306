// PIC18 erases (EP, ED, EA) through the real binary against the simulated 18F452, which
// first gets p18_panels written: a word in the boot block, in panel 0 and in panels 1 to 3,
// EEPROM, ID and configuration data.
#include "ops/pic18_support.h"

namespace pic18_test {
namespace {

constexpr long kWords[] = {0x0000, 0x0400, 0x2000, 0x4000, 0x6000};

struct ProgramErase {
    const char* name;
    const char* program;  // the chip type's last program address
    int panels;
};
void PrintTo(const ProgramErase& c, std::ostream* os) { *os << c.name; }

class Pic18EraseProgram : public ::testing::TestWithParam<ProgramErase> {};

// EP erases the boot block and one panel of 8 KB per line, as many as the chip type's
// program memory holds; EEPROM, ID and configuration stay.
TEST_P(Pic18EraseProgram, ErasesBootBlockAndEachPanel) {
    const ProgramErase& c = GetParam();
    Bench bench;
    bench.addChipType("18F4X2TEST", c.program);
    bench.useFixture("p18_panels");
    RunResult result = bench.run("w\nq\n");
    ASSERT_NE(result.output.find("Done."), std::string::npos) << result.output;
    ASSERT_EQ(result.output.find("Error"), std::string::npos) << result.output;
    const Bytes before = bench.chip();

    bench.useHex(":00000001FF\n");
    result = bench.run("ep\nq\n", "18f4x2test");
    std::string expected = "Erasing program and config memory...Erasing Boot Block...done\r\n";
    for (int k = 1; k <= c.panels; ++k) expected += "Erasing Panel   #" + std::to_string(k) + "...done\r\n";
    EXPECT_EQ(commandOutput(result.output, 0), expected + "done\r\n");

    const Bytes after = bench.chip();
    const long erasedUpTo = c.panels == 0 ? 0x200 : c.panels * 0x2000L;
    for (long word : kWords) {
        for (long address = word; address < word + 4; ++address) {
            const int kept = chipByte(before, address);
            ASSERT_NE(kept, 0xFF) << "the fixture should fill 0x" << std::hex << address;
            EXPECT_EQ(chipByte(after, address), address < erasedUpTo ? 0xFF : kept)
                << std::hex << "program 0x" << address;
        }
    }
    EXPECT_EQ(region(after, kIdBase, 0x1000000), region(before, kIdBase, 0x1000000))
        << "ID, configuration and EEPROM stay";
    expectNoViolation(bench.log());
}

INSTANTIATE_TEST_SUITE_P(Pic18Erase, Pic18EraseProgram,
                         ::testing::Values(ProgramErase{"ThirtyTwoKilobytes", "7fff", 4},
                                           ProgramErase{"SixteenKilobytes", "3fff", 2},
                                           ProgramErase{"BootBlockOnly", "fff", 0}),
                         [](const ::testing::TestParamInfo<ProgramErase>& info) {
                             return std::string(info.param.name);
                         });

struct OtherErase {
    const char* name;
    const char* command;
    const char* transcript;
    bool program, id, config, eeprom;  // which memories end erased
};
void PrintTo(const OtherErase& c, std::ostream* os) { *os << c.name; }

class Pic18EraseOther : public ::testing::TestWithParam<OtherErase> {};

bool sameRegion(const Bytes& a, const Bytes& b, long from, long to, const Bytes& erased) {
    for (long address = from; address < to; ++address) {
        const int fallback = chipByte(erased, address);
        if (chipByte(a, address, fallback) != chipByte(b, address, fallback)) return false;
    }
    return true;
}

// ED erases the EEPROM alone; EA erases everything, the configuration write protect
// (WRTC of p18_full) included, so a second write succeeds.
TEST_P(Pic18EraseOther, ErasesWhatItShould) {
    const OtherErase& c = GetParam();
    Bench bench;
    const Bytes written = bench.useFixture("p18_full");
    RunResult result = bench.run(std::string("w\n") + c.command + "\nq\n");
    EXPECT_EQ(commandOutput(result.output, 1), c.transcript);
    const Bytes after = bench.chip();

    Bytes erased;  // what an erased 18F452 reads
    for (int i = 0; i < kConfigBytes; ++i) erased[kConfigBase + i] = kImplemented[i];
    Bytes file = written;
    for (const auto& [address, value] : erased)
        if (!file.count(address)) file[address] = value;
    for (auto& [address, value] : file)
        if (address >= kConfigBase && address < kConfigBase + kConfigBytes)
            value &= kImplemented[address - kConfigBase];
    Bytes chip = after;
    for (auto& [address, value] : chip)
        if (address >= kConfigBase && address < kConfigBase + kConfigBytes)
            value &= kImplemented[address - kConfigBase];

    const struct {
        bool erasedExpected;
        long from, to;
        const char* what;
    } regions[] = {{c.program, 0, 0x100, "program"},
                   {c.id, kIdBase, kIdBase + 8, "ID"},
                   {c.config, kConfigBase, kConfigBase + kConfigBytes, "configuration"},
                   {c.eeprom, kEepromBase, kEepromBase + 0x100, "EEPROM"}};
    for (const auto& r : regions) {
        const Bytes& want = r.erasedExpected ? erased : file;
        EXPECT_TRUE(sameRegion(chip, want, r.from, r.to, erased))
            << r.what << (r.erasedExpected ? " should be erased" : " should keep the file");
    }

    // Written again, the chip holds the file whatever the erase left.
    bench.useFixture("p18_full");
    result = bench.run("w\nq\n");
    EXPECT_NE(result.output.find("Done."), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Error"), std::string::npos) << result.output;
    expectNoViolation(bench.log());
}

INSTANTIATE_TEST_SUITE_P(
    Pic18Erase, Pic18EraseOther,
    ::testing::Values(OtherErase{"Eeprom", "ed", "Erasing EEPROM data...done\r\n", false, false, false, true},
                      OtherErase{"All", "ea", "Erasing all memory...done\r\n", true, true, true, true}),
    [](const ::testing::TestParamInfo<OtherErase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pic18_test
