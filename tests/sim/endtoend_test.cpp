// The real program writing and verifying every chip type on the simulated board through
// the port library: the chip must end up holding the file, with no violation logged.
#include <gtest/gtest.h>

#include "HexText.h"
#include "support/Harness.h"

namespace {

using testing_support::Installation;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

// Drives the whole program for each chip in a table: a HEX program is built, written to a file and
// handed to an installed copy with a board configuration naming the chip and its wiring. After the
// run, the exit status, output and board log are checked, and the chip's saved state is compared
// byte by byte with the file under masks for configuration bits. The shipped examples take the
// same path. The last test checks that the example configuration files agree with each other and
// with the wirings in the table.
struct Chip {
    const char* name;
    int wiring;
    bool pic18;
    // Read for 14-bit chips only; the PIC18 program holds EEPROM bytes in every case.
    bool eeprom;
    int configMask;   // 14-bit: the settable bits compared
    bool calibrated;  // 12F6xx: OSCCAL word and bandgap bits must survive
};

// The order matters: the shipped examples pick their chips by position (0, 6 and 8), so a new row
// belongs at the end.
const Chip kChips[] = {
    {"16f84a", 1, false, true, 0x3FFF, false}, {"16f628", 1, false, true, 0x3DFF, false},
    {"16f877", 2, false, true, 0x3BFF, false}, {"16f73", 2, false, false, 0x005F, false},
    {"16f77", 2, false, false, 0x005F, false}, {"12f629", 1, false, true, 0x01FF, true},
    {"12f675", 1, false, true, 0x01FF, true},  {"18f252", 2, true, true, 0, false},
    {"18f452", 2, true, true, 0, false},
};

// Indexed by address - 0x300000. A zero entry takes that byte out of the comparison; at 0x300006
// the file's 0x81 is compared under 0x85.
const uint8_t kPic18Implemented[14] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85,
                                       0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};

// A small program in the conventional HEX addressing of the chip's family.
testing_support::HexBytes programFor(const Chip& chip) {
    testing_support::HexBytes bytes;
    // Low byte first at twice the word address: word 3, 0x3412, becomes 0x12 at 6 and 0x34 at 7.
    // The configuration word 0x2007 thus lands at 0x400E and 0x400F, which the comparison relies
    // on.
    auto word14 = [&](uint32_t address, int value) {
        bytes[2 * address] = value & 0xFF;
        bytes[2 * address + 1] = value >> 8;
    };
    if (chip.pic18) {
        const int code[] = {0x0E, 0x55, 0x6E, 0x81, 0xFF, 0xD7, 0x12, 0x00, 0x34, 0x12};
        for (int i = 0; i < 10; ++i) bytes[0x20 + i] = code[i];  // spans two 8-byte blocks
        for (int i = 0; i < 8; ++i) bytes[0x200000 + i] = 0x10 + i;
        const int config[] = {0x22, 0x0E, 0x0E, 0x01, 0x81, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
        const uint32_t where[] = {1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13};
        for (int i = 0; i < 11; ++i) bytes[0x300000 + where[i]] = config[i];
        for (int i = 0; i < 3; ++i) bytes[0xF00000 + i] = 0xA0 + i;
        return bytes;
    }
    const int code[] = {0x3055, 0x0086, 0x2802, 0x3412, 0x0008};
    for (int i = 0; i < 5; ++i) word14(i, code[i]);
    word14(0x2000, 0x0001);
    word14(0x2001, 0x0002);
    word14(0x2002, 0x0003);
    // The high byte is all ones below bit 14, so on the 12F6xx the file asks for bandgap bits 11
    // while the chip must keep 10. For 16f73 the word is 0x3F00 | (0x005F & 0x00A5) = 0x3F05.
    word14(0x2007, 0x3F00 | (chip.configMask & 0x00A5));
    if (chip.eeprom)
        for (int i = 0; i < 3; ++i) word14(0x2100 + i, 0xC0 + i);
    return bytes;
}

// Runs a batch write and verify of file on the chip; the chip must then hold the file.
void expectWrittenAndVerified(const Chip& chip, const fs::path& file, const std::string& simboard = "") {
    Installation install;
    writeFile(install / "simboard.cfg",
              std::string("chip=") + chip.name + "\nwiring=" + std::to_string(chip.wiring) +
                  "\nvdd=58,73,88,102,117,131,146,160\n" + simboard);
    fs::copy_file(file, install / "prog.hex");
    testing_support::RunResult run = install.run({"prog", std::string("/") + chip.name, "/P", "/V"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Using port 0x378\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

    std::string log = readFile(install / "simboard.log");
    EXPECT_EQ(log.find("VIOLATION"), std::string::npos) << log.substr(0, 4000);
    // The search for VIOLATION would also succeed on an empty log, so the closing count must be
    // there too.
    EXPECT_NE(log.find("violations 0,"), std::string::npos) << log.substr(0, 4000);

    testing_support::HexBytes state = hexBytes(readFile(install / "simchip.hex"));
    // Walks the file's addresses, not the chip's, so what the chip must keep on its own is checked
    // after the loop.
    for (const auto& [address, value] : hexBytes(readFile(file))) {
        int mask = 0xFF;
        if (chip.pic18 && address >= 0x300000 && address < 0x30000E) mask = kPic18Implemented[address - 0x300000];
        if (!chip.pic18 && (address == 0x400E || address == 0x400F))
            mask = address == 0x400E ? chip.configMask & 0xFF : chip.configMask >> 8;
        if (!chip.pic18 && (address == 0x4006 || address == 0x4007)) continue;  // the cycle counter's word
        EXPECT_EQ(state[address] & mask, value & mask) << chip.name << " at 0x" << std::hex << address;
    }
    if (chip.calibrated) {
        // Word 0x3FF, low byte first. The file has no bytes there, so the value can only come from
        // the chip.
        EXPECT_EQ(state[0x7FE] | state[0x7FF] << 8, 0x3430) << "calibration word";
        EXPECT_EQ(state[0x400F] & 0x30, 0x20) << "bandgap bits";
    }
}

class EndToEnd : public testing::TestWithParam<Chip> {};

TEST_P(EndToEnd, WriteAndVerifyLeaveTheChipHoldingTheFile) {
    // Must outlive the call below, which reads the file twice: to install it and to compare it
    // with the chip.
    testing_support::TempDir dir;
    writeFile(dir / "prog.hex", hexText(programFor(GetParam())));
    expectWrittenAndVerified(GetParam(), dir / "prog.hex");
}

TEST(ShippedExamples, WriteAndVerifyOnTheirChips) {
    struct Example {
        const char* name;
        int chip;
    } examples[] = {{"blink84", 0}, {"blink675", 6}, {"blink452", 8}};
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name);
        expectWrittenAndVerified(kChips[example.chip], testing_support::fixture(example.name));
    }
}

TEST(ShippedExamples, CommittedHexMatchesTheSource) {
    for (const char* name : {"blink84", "blink675", "blink452"}) {
        fs::path committed = fs::path(TOLBRUN_SOURCE_DIR) / "examples" / (std::string(name) + ".hex");
        // Compares the parsed bytes, not the text of the two files.
        EXPECT_EQ(hexBytes(readFile(committed)), hexBytes(readFile(testing_support::fixture(name)))) << name;
    }
    auto blink675 = hexBytes(readFile(testing_support::fixture("blink675")));
    EXPECT_EQ(blink675.count(0x7FE) + blink675.count(0x7FF), 0u) << "the calibration word belongs to the chip";
}

// The name generator gives readable test names; googletest needs them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryChip, EndToEnd, testing::ValuesIn(kChips),
                         [](const testing::TestParamInfo<Chip>& info) { return std::string("pic") + info.param.name; });

}  // namespace

namespace {

// The key must follow a line feed, so one on the very first line is not found. A section passed in
// starts at its header, which supplies that line feed, and must hold the key itself, since the
// search runs on past the next header. A missing key gives an empty string; a last line without an
// end is taken whole.
std::string valueOf(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    // Skips the line feed and the equals sign: for "port" found at 0 the value starts at 6.
    size_t start = at + key.size() + 2;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

TEST(ShippedConfiguration, BoardAndProgramAgree) {
    fs::path examples = fs::path(TOLBRUN_SOURCE_DIR) / "examples";
    std::string fenwax = readFile(examples / "fenwax.cfg"), simboard = readFile(examples / "simboard.cfg");
    std::string pic = readFile(examples / "pic.cfg");
    EXPECT_EQ(valueOf(fenwax, "vddvar"), valueOf(simboard, "vdd"));
    EXPECT_EQ(valueOf(fenwax, "access"), "library:libsimboard.so");
    EXPECT_EQ(valueOf(fenwax, "port"), valueOf(simboard, "port"));
    EXPECT_EQ(valueOf(simboard, "chip"), "16f84a");
    size_t section = pic.find("[16F84A]\r\n");
    // Has to stop the test here, because substr would throw on npos.
    ASSERT_NE(section, std::string::npos);
    EXPECT_EQ(valueOf(pic.substr(section), "pinout"), valueOf(simboard, "wiring"));
    for (const Chip& chip : kChips) {
        std::string name = chip.name;
        // The table's names are lower case, the section headers upper case.
        for (char& c : name) c = static_cast<char>(toupper(c));
        size_t at = pic.find("[" + name + "]\r\n");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_EQ(valueOf(pic.substr(at), "pinout"), std::to_string(chip.wiring)) << name;
    }
    // The board's own file is not held to CR LF; valueOf stops at either character, so its values
    // compare equal with both kinds of line end.
    for (const std::string& text : {fenwax, pic})
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            EXPECT_EQ(text[at - 1], '\r') << "line ends are CR LF";
}

}  // namespace
