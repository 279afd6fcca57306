// The real binary: /X prints what a HEX file holds for a chip type without opening a port,
// and X at the prompt reads the chip on the simulated board. The checksums of the shipped
// examples were worked out by hand from the files (examine_checksums.txt beside this file).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Installation;
using testing_support::RunResult;
using testing_support::writeFile;

// The checksum stands in the summary as well; it has its own field because the test that reads the
// chip back needs it alone.
struct Example {
    const char* file;      // in examples/
    const char* type;      // command line
    const char* simChip;   // simboard.cfg
    int wiring;
    const char* checksum;  // worked out by hand
    const char* summary;   // /X from the loader's line on
};

void PrintTo(const Example& e, std::ostream* out) { *out << e.file; }

// The counts add up to the chip's size: 18 used and 1006 free make 1024. The 12F675 has 1023
// rather than 1024 words because 0x03FF holds its calibration word. In the binary form a dash
// marks a bit that is not shown: 0x3FC4 appears as --'---1'1100'0100. The fourth ID word is the
// one at 0x2003 that the warning speaks of.
const Example kExamples[] = {
    {"blink84", "/16F84A", "16f84a", 1, "0x4BFF",
     "Loading file - OK\n"
     "Program memory: 18 of 1024 words used, 1006 free\n"
     "EEPROM: 6 of 64 bytes used\n"
     "ID words: 0005 0001 0000 0007\n"
     "Configuration word 0x2007: 0x3FF1 (11'1111'1111'0001)\n"
     "Code protection: off\n"
     "Warning: 0x2003 holds the chip's cycle counter; a write keeps it and does not use the file's 0x0007\n"
     "File checksum 0x4BFF\n"},
    {"blink675", "/12F675", "12f675", 1, "0x054C",
     "Loading file - OK\n"
     "Program memory: 23 of 1023 words used, 1000 free\n"
     "EEPROM: 3 of 128 bytes used\n"
     "ID words: 0000 0006 0007 0005\n"
     "Configuration word 0x2007: 0x3FC4 (--'---1'1100'0100)\n"
     "Code protection: off\n"
     "Warning: 0x2003 holds the chip's cycle counter; a write keeps it and does not use the file's 0x0005\n"
     "File checksum 0x054C\n"},
    {"blink452", "/18F452", "18f452", 2, "0x7496",
     "Loading file - OK\n"
     "Program memory: 26 of 32768 bytes used, 32742 free\n"
     "EEPROM: 6 of 256 bytes used\n"
     "ID bytes: 01 02 03 04 05 06 07 08\n"
     "Configuration bytes:\n"
     "  0x300001: 0x21 (--1-'-001)\n"
     "  0x300002: 0x0A (----'1010)\n"
     "  0x300003: 0x0E (----'1110)\n"
     "  0x300005: 0x01 (----'---1)\n"
     "  0x300006: 0x81 (1---'-0-1)\n"
     "  0x300008: 0x0F (----'1111)\n"
     "  0x300009: 0xC0 (11--'----)\n"
     "  0x30000A: 0x0F (----'1111)\n"
     "  0x30000B: 0xE0 (111-'----)\n"
     "  0x30000C: 0x0F (----'1111)\n"
     "  0x30000D: 0x40 (-1--'----)\n"
     "Code protection: off\n"
     "File checksum 0x7496\n"},
};

// The file shipped in the source tree, as opposed to fixture(), which gives the one assembled
// during the build.
fs::path example(const std::string& name) { return fs::path(TOLBRUN_SOURCE_DIR) / "examples" / (name + ".hex"); }

// What follows the selection line.
std::string afterSelection(const std::string& output) {
    // " is select\n" has 11 characters, hence the offset below. Without a selection line the whole
    // output is returned, so that the comparison fails and shows it.
    const size_t at = output.find(" is select\n");
    return at == std::string::npos ? output : output.substr(at + 11);
}

// Writes the board's settings only; the chip's contents are kept in chip.hex between commands.
// Settings in extra come last.
void useChip(const Installation& inst, const Example& e, const std::string& extra = "") {
    writeFile(inst / "simboard.cfg", std::string("chip=") + e.simChip + "\nwiring=" + std::to_string(e.wiring) +
                                         "\nport=378\nstate=chip.hex\nlog=simboard.log\n"
                                         "vdd=58,73,88,102,117,131,146,160\n" + extra);
}

class ExamineExample : public testing::TestWithParam<Example> {};

// No port is opened: the port library named in fenwax.cfg does not exist.
TEST_P(ExamineExample, SummaryAndChecksumWithoutAPort) {
    const Example& e = GetParam();
    Installation inst;
    writeFile(inst / "fenwax.cfg", "port=378\r\nvddvar=58,73,88,102,117,131,146,160\r\naccess=library:none.so\r\n");
    RunResult r = inst.run({example(e.file).string(), e.type, "/X"});
    EXPECT_EQ(r.status, 0) << r.output;
    // An exact comparison to the end of the output, so an additional warning or line fails too.
    EXPECT_EQ(afterSelection(r.output), e.summary);
    // Ties the separate checksum field to the summary, so the two columns of the table cannot
    // drift apart.
    EXPECT_NE(r.output.find(std::string("File checksum ") + e.checksum + "\n"), std::string::npos) << r.output;
    // The example's source, assembled at build time, gives the same file.
    RunResult assembled = inst.run({testing_support::fixture(e.file).string(), e.type, "/X"});
    EXPECT_EQ(afterSelection(assembled.output), e.summary);
}

// X after W: the chip as read has the file's checksum.
TEST_P(ExamineExample, ChipReadAfterWriteHasTheFileChecksum) {
    const Example& e = GetParam();
    Installation inst;
    useChip(inst, e);
    // Copied under a fixed name so that "prog" on the command line finds it once ".hex" is added.
    fs::copy_file(example(e.file), inst / "prog.hex");
    // Write and read happen in one session, so the file is still loaded when X runs and its
    // checksum can be printed below the chip's.
    RunResult r = inst.run({"prog", e.type}, "w\nx\nq\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The two sums agree although the write leaves the chip's counter at 0x2003 instead of the
    // file's word, and the 12F675 keeps its own calibration word. Neither can therefore be part of
    // the sum.
    EXPECT_NE(r.output.find(std::string("\nChecksum ") + e.checksum + "\nFile checksum " + e.checksum + "\n"),
              std::string::npos)
        << r.output;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExamineExample, testing::ValuesIn(kExamples));

// X on a new 16F84A of revision 3 that a file was not loaded for: device ID, configuration,
// counter and checksum of the blank chip, no file checksum.
TEST(ExamineChip, BlankChipWithoutAFile) {
    Installation inst;
    // The low five bits of the device ID are the revision: 0x0563 & 0x1F is 3.
    useChip(inst, kExamples[0], "devid=0563\n");
    RunResult r = inst.run({"/16F84A"}, "x\nq\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Command:Device ID 0x0563 (revision 3)\n"), std::string::npos) << r.output;
    // The checksum is the 16-bit sum of 1024 blank words and the configuration word: 1024 * 0x3FFF
    // ends in 0xFC00, and adding 0x3FFF gives 0x3BFF.
    const std::string read =
        "Configuration word 0x2007: 0x3FFF (11'1111'1111'1111)\n"
        "Code protection: off\nData protection: off\n"
        "Cycle counter: 0\n"
        "Checksum 0x3BFF\n"
        "\nCommand:";
    // The block must begin right after a carriage return and run on to the next prompt, so no
    // other line can stand within it.
    EXPECT_NE(r.output.find("\r" + read), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("File checksum"), std::string::npos) << r.output;
}

// A part as it comes new, with no file and no write before the read.
struct BlankChip {
    const char* simChip;
    const char* type;
    int wiring;
    const char* checksum;  // published for the blank part
};

void PrintTo(const BlankChip& b, std::ostream* out) { *out << b.simChip; }

class ExamineBlankChip : public testing::TestWithParam<BlankChip> {};

// X on a new chip of each kind: the checksum the part's programming specification gives.
TEST_P(ExamineBlankChip, ChecksumIsThePublishedOne) {
    const BlankChip& b = GetParam();
    Installation inst;
    // useChip reads just simChip and wiring here, so the other fields stay empty. The calibration
    // settings are given for all parts. They must not alter the sum: for the 12F675, 1023 * 0x3FFF
    // ends in 0xBC01, and the nine configuration bits add 0x01FF, giving 0xBE00.
    useChip(inst, {"", b.type, b.simChip, b.wiring, "", ""}, "osccal=3430\nbandgap=2000\n");
    RunResult r = inst.run({b.type}, "x\nq\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The blank line and the prompt directly behind the sum show that no file checksum follows.
    EXPECT_NE(r.output.find(std::string("\nChecksum ") + b.checksum + "\n\nCommand:"), std::string::npos) << r.output;
}

// Parts with the same memory size and configuration bits share a sum, as the 12F629 and 12F675 do,
// and likewise the 18F252 and 18F452.
INSTANTIATE_TEST_SUITE_P(Published, ExamineBlankChip,
                         testing::Values(BlankChip{"16f84a", "/16F84A", 1, "0x3BFF"},
                                         BlankChip{"16f628", "/16F628", 1, "0x35FF"},
                                         BlankChip{"16f877", "/16F877", 2, "0x1BFF"},
                                         BlankChip{"12f629", "/12F629", 1, "0xBE00"},
                                         BlankChip{"12f675", "/12F675", 1, "0xBE00"},
                                         BlankChip{"18f252", "/18F252", 2, "0x82D8"},
                                         BlankChip{"18f452", "/18F452", 2, "0x82D8"}));

// The calibration word and bits of a 12F675 as the factory left them, and the counter after W.
TEST(ExamineChip, CalibrationAndCounterOfA12F675) {
    Installation inst;
    // Values that differ from an erased cell, 0x3FFF: if the write lost them, X would show it.
    useChip(inst, kExamples[1], "osccal=3454\nbandgap=2000\n");
    fs::copy_file(example("blink675"), inst / "prog.hex");
    RunResult r = inst.run({"prog", "/12F675"}, "w\nx\nq\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The three lines must follow one another. 0x2000 is what the top two bits of the 14-bit
    // configuration word hold, and the counter stands at 1 after the single write.
    EXPECT_NE(r.output.find("Calibration word 0x03FF: 0x3454\n"
                            "Calibration bits of the configuration word: 0x2000\n"
                            "Cycle counter: 1\n"),
              std::string::npos)
        << r.output;
}

// A HEX file given as text, with the exit status and a piece of the output that it must lead to.
// summary is false when the file is refused altogether.
struct BadFile {
    const char* name;
    const char* type;
    const char* hex;
    int status;
    const char* expected;  // in the output
    bool summary;          // the summary is printed
};

void PrintTo(const BadFile& b, std::ostream* out) { *out << b.name; }

// HEX records count bytes, the messages words: 0x0800 is word 0x0400, 0x4280 is 0x2140, and 0x07FE
// is 0x03FF. Data comes low byte first, so 55 34 is 0x3455. In ":020000000A28CC" the bytes before
// the last add up to 0x34, which makes CC the right checksum and CD a wrong one. A word outside
// the chip still gives a summary but status 5; the calibration word brings a warning and status 0.
const BadFile kBadFiles[] = {
    {"program word beyond 0x3FF", "/16F84A", ":020000000A28CC\n:020800000800EE\n:00000001FF\n", 5,
     "Warning: line 2: 0x0400 is outside the chip (last program address 0x03FF); not loaded\n", true},
    {"EEPROM byte beyond 0x3F", "/16F84A", ":020000000A28CC\n:0242800001003B\n:00000001FF\n", 5,
     "Warning: line 2: 0x2140 is outside the chip (last EEPROM address 0x213F); not loaded\n", true},
    {"EEPROM on a chip without", "/16F73", ":020000000A28CC\n:024200000100BB\n:00000001FF\n", 5,
     "Warning: line 2: 0x2100 is outside the chip (it has no EEPROM); not loaded\n", true},
    {"bad record checksum", "/16F84A", ":020000000A28CD\n:00000001FF\n", 5, "bad.hex:1: ", false},
    {"no end record", "/16F84A", ":020000000A28CC\n", 5, "no end-of-file record", false},
    {"calibration word in the file", "/12F675", ":02000000FF23DC\n:0207FE00553470\n:00000001FF\n", 0,
     "Warning: the file holds no configuration word\n"
     "Warning: 0x03FF holds the chip's calibration word; a write keeps it and does not use the file's 0x3455\n",
     true},
};

class ExamineBadFile : public testing::TestWithParam<BadFile> {};

TEST_P(ExamineBadFile, SaysWhatAndEndsWithItsStatus) {
    const BadFile& b = GetParam();
    Installation inst;
    writeFile(inst / "bad.hex", b.hex);
    RunResult r = inst.run({"bad", b.type, "/X"});
    EXPECT_EQ(r.status, b.status) << r.output;
    EXPECT_NE(r.output.find(b.expected), std::string::npos) << r.output;
    // Comparing with the flag checks both directions: a summary must appear for a loaded file and
    // must be absent for a refused one. Each file with a summary has one program word, as the
    // calibration word is not counted.
    EXPECT_EQ(r.output.find("Program memory: 1 of") != std::string::npos, b.summary) << r.output;
    EXPECT_EQ(r.output.find("File checksum 0x") != std::string::npos, b.summary) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Files, ExamineBadFile, testing::ValuesIn(kBadFiles));

// Mistakes in the command line end with status 2, a file that cannot be found with 5. No board is
// set up, because none of these runs gets as far as needing one.
TEST(ExamineFile, NeedsAChipTypeAndAFile) {
    Installation inst;
    RunResult noType = inst.run({example("blink84").string(), "/X"});
    EXPECT_EQ(noType.status, 2);
    EXPECT_NE(noType.output.find("/X needs a PIC type (/PICType)\n"), std::string::npos) << noType.output;
    RunResult noFile = inst.run({"/16F84A", "/X"});
    EXPECT_EQ(noFile.status, 2);
    EXPECT_NE(noFile.output.find("No HEX-File to load\n"), std::string::npos) << noFile.output;
    // The message must show the name with ".hex" added, which is the name that was looked for.
    RunResult missing = inst.run({"missing", "/16F84A", "/X"});
    EXPECT_EQ(missing.status, 5);
    EXPECT_NE(missing.output.find("File \"missing.hex\" not found\n"), std::string::npos) << missing.output;
    RunResult both = inst.run({example("blink84").string(), "/16F84A", "/X", "/P"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.output.find("/X cannot be combined with /P, /V, /R or /B\n"), std::string::npos) << both.output;
}

}  // namespace
