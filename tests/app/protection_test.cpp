// The real binary on the simulated board with code-protected chips: writes refused, the
// protected chip erased and written in one batch, files that set protection written
// unprotected first, verified and then protected, what V, B, /R and X say, and the
// calibration of a protected 12F675 kept through its erase.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::chipStateWord;
using testing_support::fixture;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::readHexFile;
using testing_support::RunResult;
using testing_support::writeFile;

// One row drives all the Protected tests. The preload lines and the protecting fixture must
// describe the same protection, because the examine text is expected after either of them.
struct Chip {
    const char* name;       // simboard.cfg
    const char* type;       // command line
    int wiring;
    const char* plain;      // a fixture without protection
    const char* protecting; // a fixture that sets protection
    const char* preload;    // simboard.cfg lines of a chip protected as the file protects
    const char* cells;      // what the refusal names
    const char* examine;    // X on the protected chip
    const char* unverified; // V on the protected chip
    long protectedByte;     // a byte address of the saved file that the protection reads as 0
};

// GoogleTest finds this through the argument's type, so it has to stay in the namespace of Chip.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const Chip& c, std::ostream* out) { *out << c.name; }

// The 12F675 must stay at index 4, where the calibration tests pick it, so new rows belong after
// it. Preload addresses count words on the 14-bit parts, and protectedByte is twice the word
// address: 0x200 gives 0x400, 0x1F00 gives 0x3E00. The 18F rows count bytes, so 00 at 300008 and
// 80 at 300009 make up CONFIG5 0x8000.
const Chip kChips[] = {
    {"16f84a", "/16F84A", 1, "p14_f84a", "cp_f84a", "preload=0:2805\npreload=2007:0001\n", "configuration 0x0001",
     "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x03FF is code-protected: not verified\n", 0},
    {"16f628", "/16F628", 1, "p14_f628", "cp_f628", "preload=200:0a86\npreload=2007:1618\n", "configuration 0x1618",
     "Code protection: 0x0200-0x07FF\nData protection: on\n",
     "Program memory 0x0200-0x07FF is code-protected: not verified\n"
     "EEPROM 0x0000-0x007F is data-protected: not verified\n", 0x400},
    {"16f877", "/16F877", 2, "hex_f877", "cp_f877", "preload=1f00:0a86\npreload=2007:2f62\n", "configuration 0x2F62",
     "Code protection: 0x1F00-0x1FFF\nData protection: off\n",
     "Program memory 0x1F00-0x1FFF is code-protected: not verified\n", 0x3E00},
    {"16f77", "/16F77", 2, "p14_f77", "cp_f77", "preload=0:2805\npreload=2007:3faa\n", "configuration 0x3FAA",
     "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x1FFF is code-protected: not verified\n", 0},
    {"12f675", "/12F675", 1, "p14_f675", "cp_f675", "preload=0:2805\npreload=2007:2044\n", "configuration 0x2044",
     "Code protection: all\nData protection: on\n",
     "Program memory 0x0000-0x03FF is code-protected: not verified\n"
     "EEPROM 0x0000-0x007F is data-protected: not verified\n", 0},
    {"16f628a", "/16F628A", 1, "part_16f628a", "cp_f628a", "preload=0:2805\npreload=2007:1f70\n",
     "configuration 0x1F70", "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x07FF is code-protected: not verified\n", 0},
    {"12f683", "/12F683", 1, "part_12f683", "cp_12f683", "preload=0:2805\npreload=2007:33a4\n",
     "configuration 0x33A4", "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x07FF is code-protected: not verified\n", 0},
    {"16f877a", "/16F877A", 2, "part_16f877a", "cp_f877a", "preload=0:2805\npreload=2007:1f72\n",
     "configuration 0x1F72", "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x1FFF is code-protected: not verified\n", 0},
    {"16f88", "/16F88", 1, "part_16f88", "cp_f88", "preload=0:2805\npreload=2007:1f70\n",
     "configuration 0x1F70", "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x0FFF is code-protected: not verified\n", 0},
    {"18f452", "/18F452", 2, "p18_full", "cp_452", "preload=0:12\npreload=300008:00\npreload=300009:80\n", "CONFIG5 0x8000",
     "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x7FFF is code-protected: not verified\n", 0},
    {"18f4550", "/18F4550", 2, "part_18f4550", "cp_4550", "preload=0:12\npreload=300008:00\npreload=300009:80\n",
     "CONFIG5 0x8000", "Code protection: all\nData protection: off\n",
     "Program memory 0x0000-0x7FFF is code-protected: not verified\n", 0},
};

// Begins with the closing bracket because the tests put "Chip is code-protected (" and the row's
// cells text in front of it.
const std::string kRefusal = "): program memory reads as 0 and cannot be rewritten. Erase it with EA first.\n";

// Writes only the board's description. The chip itself is kept in chip.hex, so successive runs in
// one installation work on the same chip.
void useChip(const Installation& inst, const Chip& c, const std::string& extra = "") {
    writeFile(inst / "simboard.cfg", std::string("chip=") + c.name + "\nwiring=" + std::to_string(c.wiring) +
                                         "\nport=378\nstate=chip.hex\nlog=simboard.log\n"
                                         "vdd=58,73,88,102,117,131,146,160\ntimescale=0.1\n" + extra);
}

bool has(const RunResult& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// X on the chip: its two protection lines.
std::string examine(const Installation& inst, const Chip& c) {
    // Runs without a file name, so the answer depends on the chip alone.
    const RunResult r = inst.run({c.type}, "x\nq\n");
    std::string lines;
    for (const char* label : {"Code protection: ", "Data protection: "}) {
        const size_t at = r.output.find(label);
        // Returning the whole output makes the caller's comparison fail and show what the program
        // really said.
        if (at == std::string::npos) return r.output;
        // Takes the line with its newline: a label at 100 and a newline at 120 give 21 characters.
        // With no newline left, npos + 1 wraps to 0 and the length becomes huge, so substr takes
        // the rest of the text.
        lines += r.output.substr(at, r.output.find('\n', at) + 1 - at);
    }
    return lines;
}

// Holds no state of its own; each test makes its own installation, so the chips of different tests
// cannot mix.
class Protected : public testing::TestWithParam<Chip> {};

// Refusals come first and must leave the state file identical byte for byte; only then does the
// batch with /E succeed on that same chip. The preload lines remain in simboard.cfg throughout, so
// the final checks also require that they do not protect the chip again after its erase.
TEST_P(Protected, WriteRefusedThenEraseAndWriteInOneBatch) {
    const Chip& c = GetParam();
    Installation inst;
    useChip(inst, c, c.preload);
    EXPECT_EQ(examine(inst, c), c.examine);
    // Read only after examine, whose run brings the chip up and leaves the state file behind.
    const std::string before = readFile(inst / "chip.hex");
    fs::copy_file(fixture(c.plain), inst / "prog.hex");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"prog", c.type, "/P"}, {"prog", c.type, "/P", "/V"}}) {
        const RunResult r = inst.run(args);
        EXPECT_EQ(r.status, 4) << r.output;
        EXPECT_TRUE(has(r, std::string("Chip is code-protected (") + c.cells + kRefusal)) << r.output;
        // A refused write must not go on to /V either, which would compare the file with zeros and
        // report mismatches.
        EXPECT_FALSE(has(r, "Error")) << r.output;
        EXPECT_EQ(readFile(inst / "chip.hex"), before);
    }
    // The W command at the prompt has to refuse just as the batch does.
    const RunResult w = inst.run({"prog", c.type}, "w\nq\n");
    EXPECT_TRUE(has(w, kRefusal)) << w.output;
    EXPECT_EQ(readFile(inst / "chip.hex"), before);

    // The calibration value is needed for the 12F675, whose OSCCAL cannot be read while protected
    // and whose erase would otherwise be refused. The other chips get the same option and must
    // still finish with status 0.
    const RunResult erased = inst.run({"prog", c.type, "/E", "/P", "/V", "/OSCCAL=3430"});
    EXPECT_EQ(erased.status, 0) << erased.output;
    EXPECT_FALSE(has(erased, "Error")) << erased.output;
    EXPECT_EQ(examine(inst, c), "Code protection: off\nData protection: off\n");
    // A separate run reads the chip again from its saved state, so the result does not rest on the
    // batch's own verify.
    EXPECT_EQ(inst.run({"prog", c.type, "/V"}).status, 0);
}

// The order inside the first run is the point: once protection is set the program memory reads as
// zeros, so a verify after it could not succeed. The later runs then meet the chip that this write
// has protected.
TEST_P(Protected, FileThatProtectsIsVerifiedBeforeItProtects) {
    const Chip& c = GetParam();
    Installation inst;
    useChip(inst, c);
    fs::copy_file(fixture(c.protecting), inst / "cp.hex");
    RunResult r = inst.run({"cp", c.type, "/P", "/V"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r, "\nCode protection set.\n")) << r.output;
    EXPECT_FALSE(has(r, "Error")) << r.output;
    // The same text as for the preloaded chip, so the file must have set exactly the protection
    // that the row describes.
    EXPECT_EQ(examine(inst, c), c.examine);

    // What cannot be read is named, the rest verified; never a success.
    r = inst.run({"cp", c.type, "/V"});
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_TRUE(has(r, c.unverified)) << r.output;
    EXPECT_FALSE(has(r, "Error")) << r.output;
    // The readable part matched, but the closing success line would claim more than was checked.
    EXPECT_FALSE(has(r, "Done.")) << r.output;

    // Zeros from protected cells say nothing about their content, so the blank check may not call
    // the chip blank and ends with status 4 like V.
    r = inst.run({"x", c.type, "/B"});
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_TRUE(has(r, c.unverified)) << r.output;
    EXPECT_FALSE(has(r, "Chip is blank.")) << r.output;

    r = inst.run({"saved", c.type, "/R"});
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_TRUE(has(r, "is code-protected: saved as it reads (zeros)\n")) << r.output;
    // at() throws for an address that is absent, so a byte left out of the saved file cannot pass
    // as a zero.
    EXPECT_EQ(readHexFile(inst / "saved.hex").at(c.protectedByte), 0);

    if (std::string(c.name) == "12f675") {  // the factory calibration kept through the write
        // No option gave this value, so it can only be what the simulated chip held before the
        // write.
        EXPECT_EQ(chipStateWord(inst / "chip.hex", 0x3FF), 0x3430);
        // Bits 12 and 13 of the configuration word hold the bandgap calibration; the mask leaves
        // out the protection bits that the file has just changed.
        EXPECT_EQ(chipStateWord(inst / "chip.hex", 0x2007) & 0x3000, 0x2000);
    }
}

TEST_P(Protected, DumpsNameTheProtectedRangesAndEraseProgramKeepsProtection) {
    const Chip& c = GetParam();
    Installation inst;
    useChip(inst, c, c.preload);
    // Both commands run in one session: the dump comes first, while the chip is still protected.
    const RunResult r = inst.run({c.type, "/OSCCAL=3430"}, "r 0,7\nep\nq\n");
    // Only the first line of the V text is expected, since a dump of program memory has no reason
    // to name the EEPROM. The protected range is named even when words 0 to 7 lie outside it, as
    // with 0x0200-0x07FF on the 16F628.
    EXPECT_TRUE(has(r, "Command:" + std::string(c.unverified).substr(0, std::string(c.unverified).find('\n') + 1)))
        << r.output;
    // The 16F77's EP is the chip erase; the 18F4550's block erases take their blocks' protection;
    // the newer 14-bit parts' program erase takes the configuration word.
    const std::set<std::string> lifting = {"16f77", "18f4550", "16f628a", "12f683", "16f877a", "16f88"};
    const bool epLifts = lifting.count(c.name) > 0;
    // Checks both directions: the notice must appear when protection survives EP and must be
    // absent when EP lifts it.
    EXPECT_EQ(has(r, "Code protection stays set after EP; EA removes it.\n"), !epLifts) << r.output;
}

// The chip's name becomes part of the test's name, so it must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Chips, Protected, testing::ValuesIn(kChips),
                         [](const testing::TestParamInfo<Chip>& info) { return std::string(info.param.name); });

// A protected 12F675's OSCCAL reads 0: its erase takes it from the recovery file or as
// given, drops it only when told, and refuses otherwise.
struct OsccalCase {
    const char* name;
    const char* input;
    const char* recovery;  // recovery.cfg, or nullptr
    // Expected directly after the prompt text, so nothing may be printed ahead of it.
    const char* line;
    int osccal;            // on the chip afterwards; -1: the chip unchanged
};

void PrintTo(const OsccalCase& c, std::ostream* out) { *out << c.name; }

// The values 3450 and 3460 differ from each other and from the chip's own 3430, so the word found
// afterwards shows which source was used. 0x3FFF is an erased 14-bit word, the sign that no
// calibration was written back.
const OsccalCase kOsccalCases[] = {
    {"refused", "ea\nq\n", nullptr,
     "OSCCAL cannot be read on a code-protected chip: give the value from your records (EA 34XX, /OSCCAL=34XX), or "
     "EA !\n", -1},
    {"given", "ea 3450\nq\n", nullptr, "OSCCAL cannot be read on a code-protected chip: 0x3450 as given\n", 0x3450},
    {"recovery", "ea\nq\n", "chip=12f675\nosccal=3460\nbandgap=2000\nrecord=read\n",
     "OSCCAL cannot be read on a code-protected chip: 0x3460 taken from the recovery file\n", 0x3460},
    {"dropped", "ea !\nq\n", nullptr,
     "OSCCAL cannot be read on a code-protected chip: erased without it, the chip's factory calibration is lost "
     "(OSCCAL stays 0x3FFF)\n", 0x3FFF},
};

class ProtectedCalibration : public testing::TestWithParam<OsccalCase> {};

TEST_P(ProtectedCalibration, EraseKeepsOrRefuses) {
    const OsccalCase& o = GetParam();
    Installation inst;
    useChip(inst, kChips[4], kChips[4].preload);
    // Confirms that the chip starts out protected, and makes the run that creates chip.hex for the
    // comparison below.
    EXPECT_EQ(examine(inst, kChips[4]), kChips[4].examine);
    const std::string before = readFile(inst / "chip.hex");
    if (o.recovery) writeFile(inst / "recovery.cfg", o.recovery);
    const RunResult r = inst.run({"/12F675"}, o.input);
    EXPECT_TRUE(has(r, "Command:" + std::string(o.line))) << r.output;
    // A refusal must come before any erase starts, so the chip has to be unchanged. The checks
    // after this block describe an erased chip and do not apply.
    if (o.osccal < 0) {
        EXPECT_EQ(readFile(inst / "chip.hex"), before);
        EXPECT_FALSE(has(r, "Erasing")) << r.output;
        return;
    }
    EXPECT_EQ(chipStateWord(inst / "chip.hex", 0x3FF), o.osccal);
    EXPECT_EQ(chipStateWord(inst / "chip.hex", 0x2007) & 0x3000, 0x2000);  // bandgap kept
    EXPECT_EQ(examine(inst, kChips[4]), "Code protection: off\nData protection: off\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtectedCalibration, testing::ValuesIn(kOsccalCases),
                         [](const testing::TestParamInfo<OsccalCase>& info) { return std::string(info.param.name); });

// A read of a 12F675 keeps its calibration for a later erase of the protected chip.
TEST(ProtectedCalibrationRecord, ReadToHexKeepsTheOsccal) {
    Installation inst;
    // No preload here: the chip has to be unprotected, since its OSCCAL can be read and noted only
    // then.
    useChip(inst, kChips[4]);
    ASSERT_EQ(inst.run({"saved", "/12F675", "/R"}).status, 0);
    const std::string note = readFile(inst / "recovery.cfg");
    EXPECT_NE(note.find("chip=12f675\nosccal=3430\nbandgap=2000\n"), std::string::npos) << note;
    // Not announced as an interrupted erase.
    const RunResult r = inst.run({"/12F675"}, "q\n");
    // The note written by /R stays in recovery.cfg, and the next start must pass over it in
    // silence.
    EXPECT_FALSE(has(r, "Recovery file")) << r.output;
}

}  // namespace
