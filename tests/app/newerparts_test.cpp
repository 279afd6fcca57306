// The newer 14-bit parts (families 5 to 7) through the real binary on the simulated board
// with the shipped pic.cfg: each part's gpasm program written and verified, shown, saved,
// checked for blank, erased and refused in another part's socket; the calibration word of
// the configuration area always the chip's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "support/Console.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

using testing_support::boardLogTotal;
using testing_support::chipStateWord;
using testing_support::commandOutputs;
using testing_support::fixture;
using testing_support::HexBytes;
using testing_support::hexWord;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::readHexFile;
using testing_support::RunResult;
using testing_support::writeFile;

namespace {

// Has to differ from 0x3FFF, the erased word, and from the 0x2111 that the saving test gives its
// second chip; otherwise a lost or overwritten calibration would look like a kept one.
constexpr int kCalibration = 0x2345;  // the simulated chip's own, not the sim's default
// Word addresses, as the helpers take them; in a HEX file the byte address is twice as large, so
// word 0x2007 starts at byte 0x400E.
constexpr int kConfigWord = 0x2007;
constexpr int kCounterWord = 0x2003;
constexpr int kEepromBase = 0x2100;

// The table rows fill these fields by position, so a change of their order has to be made in each
// row too.
struct Part {
    const char* name;
    int wiring;
    int program;  // last program address
    int eeprom;   // last EEPROM address
    int mask;     // configuration word bits compared
    // The table uses 0x2008 in two ways: here as a second configuration word, and on the parts
    // whose calib is 0x2008 as the calibration word. No row has both.
    int mask2;    // second configuration word at 0x2008 (0: none)
    // The address of the word, not its value; the value comes from the calword line that
    // Socket::run writes.
    int calib;    // calibration word (0: none)
    const char* other;  // a part of the same socket, refused by its device ID
};

// CalibrationWordRecovery picks the 12f683 as kParts[3] and the 16f886 as kParts[9], so a new row
// belongs at the end. The name is used in lower case for the fixture file and the simulated chip,
// and in upper case for the menu entry.
const Part kParts[] = {
    {"16f627a", 1, 0x3FF, 0x7F, 0x21FF, 0, 0, "16f628a"},
    {"16f628a", 1, 0x7FF, 0x7F, 0x21FF, 0, 0, "16f648a"},
    {"16f648a", 1, 0xFFF, 0xFF, 0x21FF, 0, 0, "16f88"},
    {"12f683", 1, 0x7FF, 0xFF, 0x0FFF, 0, 0x2008, "16f684"},
    {"16f684", 1, 0x7FF, 0xFF, 0x0FFF, 0, 0x2008, "16f688"},
    {"16f688", 1, 0xFFF, 0xFF, 0x0FFF, 0, 0x2008, "12f683"},
    {"16f882", 2, 0x7FF, 0x7F, 0x3FFF, 0x0700, 0x2009, "16f883"},
    {"16f883", 2, 0xFFF, 0xFF, 0x3FFF, 0x0700, 0x2009, "16f886"},
    {"16f884", 2, 0xFFF, 0xFF, 0x3FFF, 0x0700, 0x2009, "16f877a"},
    {"16f886", 2, 0x1FFF, 0xFF, 0x3FFF, 0x0700, 0x2009, "16f882"},
    {"16f887", 2, 0x1FFF, 0xFF, 0x3FFF, 0x0700, 0x2009, "16f884"},
    {"16f873a", 2, 0xFFF, 0x7F, 0x2FCF, 0, 0, "16f876a"},
    {"16f874a", 2, 0xFFF, 0x7F, 0x2FCF, 0, 0, "16f877a"},
    {"16f876a", 2, 0x1FFF, 0xFF, 0x2FCF, 0, 0, "16f873a"},
    {"16f877a", 2, 0x1FFF, 0xFF, 0x2FCF, 0, 0, "16f887"},
    {"16f87", 1, 0xFFF, 0xFF, 0x3FFF, 0x0003, 0, "16f88"},
    {"16f88", 1, 0xFFF, 0xFF, 0x3FFF, 0x0003, 0, "16f628a"},
    {"16f818", 1, 0x3FF, 0x7F, 0x3FFF, 0, 0, "16f819"},
    {"16f819", 1, 0x7FF, 0xFF, 0x3FFF, 0, 0, "16f818"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Part; it
// makes a failing case name its chip instead of dumping the bytes of the struct.
void PrintTo(const Part& part, std::ostream* os) { *os << part.name; }

// Pads to four upper-case digits as the program's output has them, so 1 becomes "0001".
std::string hex4(int value) {
    char text[8];
    snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
std::string upper(std::string name) {
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name;
}

// The socket of the simulated board: a chip of the part (or another), its state file and log.
class Socket {
public:
    // The members are ready before the body runs, so the part's program can go straight into the
    // new installation as prog.hex, the "prog" that the tests name on the command line.
    explicit Socket(const Part& part) : part(part) {
        writeFile(inst / "prog.hex", readFile(fixture(std::string("part_") + part.name)));
    }

    // Runs the binary once against a freshly written board configuration. simchip.hex is left
    // alone, so the chip keeps its contents from one run to the next and a test can write, erase
    // and read in separate runs. A null chip puts the part itself in the socket.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "", const std::string& extra = "",
                  const char* chip = nullptr) const {
        // The extra lines come last, after the default calword: the saving test passes
        // calword=2111 this way and expects that value to hold, not 2345.
        writeFile(inst / "simboard.cfg", std::string("chip=") + (chip ? chip : part.name) +
                                             "\nwiring=" + std::to_string(part.wiring) +
                                             "\nport=378\nstate=simchip.hex\nlog=simboard.log\n"
                                             "vdd=58,73,88,102,117,131,146,160\ncalword=" + hex4(kCalibration) +
                                             "\ntimescale=0.1\n" + extra);
        std::error_code ignored;
        // With the old log gone, the totals and violations read afterwards are those of this run.
        // The error_code overload keeps a failed removal from throwing.
        std::filesystem::remove(inst / "simboard.log", ignored);
        return inst.run(args, input);
    }
    // The part's menu entry on the command line.
    std::string type() const { return "/" + upper(part.name); }
    RunResult write(const char* file = "prog") const { return run({file, type(), "/P", "/V"}); }
    // Interactive use: without /P the program reads its commands from the input. The result has
    // one entry for each command before the closing q, so "b\nq\n" gives one.
    std::vector<std::string> commands(const std::string& input, const std::string& extra = "") const {
        return commandOutputs(run({"prog", type()}, input, extra).output);
    }

    int word(int address) const { return chipStateWord(inst / "simchip.hex", address); }
    std::string log() const { return readFile(inst / "simboard.log"); }
    void expectNoViolation() const {
        const std::string text = log();
        EXPECT_EQ(text.find("VIOLATION"), std::string::npos) << text.substr(0, 4000);
        // The summary must be there as well, so a log that ends without its totals fails instead
        // of passing for lack of a VIOLATION line.
        EXPECT_NE(text.find("violations 0,"), std::string::npos) << text.substr(0, 4000);
    }
    // Does nothing for a part without a calibration word. It holds only after runs with the
    // default calword, which is why the saving test checks its second chip directly.
    void expectCalibrationOwn() const {
        if (part.calib) {
            EXPECT_EQ(word(part.calib), kCalibration) << "calibration word";
        }
    }

    Part part;
    // Every Socket has an installation of its own, so two of them in one test are two chips with
    // separate state files and logs.
    Installation inst{true};
};

// The file's words as the chip holds them: program and configuration words under their
// masks, EEPROM bytes; the counter word and the calibration word are the chip's.
void expectHoldsFile(const Socket& socket, const HexBytes& file) {
    const Part& p = socket.part;
    for (const auto& [byte, value] : file) {
        // The map is keyed by byte and hexWord joins both halves, so the even byte stands for the
        // pair: 0x400E covers word 0x2007, and 0x400F is passed over.
        if (byte % 2) continue;
        const int address = static_cast<int>(byte / 2);
        const int given = hexWord(file, address);
        if (address == kCounterWord || address == p.calib) continue;
        // Starts from all 14 bits and narrows by address. On the 16f877a the mask 0x2FCF leaves
        // out bits 4, 5 and 12 of the configuration word, so a file value of 0x3F32 matches a chip
        // that reads 0x2F02.
        int mask = 0x3FFF;
        if (address == kConfigWord) mask = p.mask;
        if (address == 0x2008 && p.mask2) mask = p.mask2;
        // An EEPROM byte takes up a whole word of the file, and its low half is the data.
        if (address >= kEepromBase) mask = 0xFF;
        EXPECT_EQ(socket.word(address) & mask, given & mask) << p.name << " at 0x" << std::hex << address;
    }
}

// Holds no state: each test builds its own Socket, which starts with an erased chip, and then
// drives the binary through it. The checks read three places: the program's output, the board log
// of the last run, and the chip's state file.
class NewerPart : public testing::TestWithParam<Part> {};

TEST_P(NewerPart, GpasmProgramWrittenVerifiedShownAndBlankChecked) {
    const Part& p = GetParam();
    Socket socket(p);
    const std::vector<std::string> fresh = socket.commands("b\nq\n");
    // Stops the test here if the count is wrong, since the next line indexes the vector.
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0].find("Chip is blank.\n"), std::string::npos) << fresh[0];

    const RunResult written = socket.write();
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_EQ(written.output.find("Error"), std::string::npos) << written.output;
    socket.expectNoViolation();
    const HexBytes file = readHexFile(fixture(std::string("part_") + p.name));
    // Without EEPROM data in the fixture, the EEPROM comparison and the row expected from the d
    // command would prove nothing.
    ASSERT_NE(hexWord(file, 0x2100), -1) << "the fixture carries EEPROM data";
    expectHoldsFile(socket, file);
    // The counter word of a new chip is erased; the first write makes it 1, not 0x3FFF plus one.
    EXPECT_EQ(socket.word(kCounterWord), 1) << "cycle counter";
    socket.expectCalibrationOwn();

    const std::vector<std::string> shown = socket.commands("r\nd\ni\nc\nb\nq\n");
    ASSERT_EQ(shown.size(), 5u);
    std::string programRow = "\n0000: ";
    // A row is the address and eight words, each followed by a space; the leading newline ties the
    // match to the start of a line.
    for (int a = 0; a < 8; ++a) programRow += hex4(hexWord(file, a)) + " ";
    EXPECT_NE(shown[0].find(programRow), std::string::npos) << shown[0];
    char eepromRow[64];
    // The fixture's data fills the first three bytes, and the fourth is expected to be still
    // erased.
    snprintf(eepromRow, sizeof eepromRow, "\n0000: %02X %02X %02X FF ", hexWord(file, 0x2100), hexWord(file, 0x2101),
             hexWord(file, 0x2102));
    EXPECT_NE(shown[1].find(eepromRow), std::string::npos) << shown[1];
    EXPECT_EQ(shown[2].find("ID"), std::string::npos) << "I shows the ID locations of a PIC18 only: " << shown[2];
    const std::string& c = shown[3];
    std::string ids = "\n2000: ";
    // Three ID words come from the file; the fourth word of the row, 0x2003, is the counter and
    // shows 0001 after the single write.
    for (int a = 0x2000; a < 0x2003; ++a) ids += hex4(hexWord(file, a)) + " ";
    EXPECT_NE(c.find(ids + "0001 "), std::string::npos) << c;
    // The expected value is read from the chip, not the file, because bits outside the part's mask
    // may differ between the two.
    EXPECT_NE(c.find("\n\nConfig word (" + hex4(socket.word(kConfigWord)) + "): "), std::string::npos) << c;
    // Comparing two booleans checks both directions: the text must appear when mask2 is set and
    // must be missing otherwise, also on parts where 0x2008 holds the calibration.
    EXPECT_EQ(c.find("Config word 2 (" + hex4(socket.word(0x2008)) + "): ") != std::string::npos, p.mask2 != 0) << c;
    EXPECT_EQ(c.find("\n\nCalibration 0x" + hex4(kCalibration)) != std::string::npos, p.calib != 0) << c;
    EXPECT_NE(shown[4].find("Chip is not blank.\n"), std::string::npos) << shown[4];
}

// /R saves the chip, calibration word included; that file writes an erased chip of the same
// type (with a calibration of its own) to the same memory.
TEST_P(NewerPart, SavedFileWritesAnErasedChipToTheSameMemory) {
    const Part& p = GetParam();
    Socket original(p);
    ASSERT_EQ(original.write().status, 0);
    const RunResult saved = original.run({"saved", original.type(), "/R"});
    ASSERT_EQ(saved.status, 0) << saved.output;
    const HexBytes file = readHexFile(original.inst / "saved.hex");
    if (p.calib) {
        EXPECT_EQ(hexWord(file, p.calib), kCalibration) << "the saved file holds the calibration";
    }

    Socket copy(p);
    std::filesystem::copy_file(original.inst / "saved.hex", copy.inst / "saved.hex");
    // The second chip gets a calibration other than the saved 0x2345, so a write that copied the
    // file's word over it would show.
    const RunResult written = copy.run({"saved", copy.type(), "/P", "/V"}, "", "calword=2111\n");
    EXPECT_EQ(written.status, 0) << written.output;
    copy.expectNoViolation();
    if (p.calib) {
        EXPECT_EQ(copy.word(p.calib), 0x2111) << "the file's calibration is not written over the chip's";
        EXPECT_NE(written.output.find("Calibration word at 0x" + hex4(p.calib) + " kept"), std::string::npos)
            << written.output;
    }
    HexBytes copied = readHexFile(copy.inst / "simchip.hex"), first = readHexFile(original.inst / "simchip.hex");
    // Two empty maps would compare equal, so a state file that could not be read must fail here
    // first.
    ASSERT_FALSE(first.empty());
    // The calibration words differ on purpose and are taken out of both maps, low and high byte:
    // word 0x2008 is bytes 0x4010 and 0x4011. Everything else must match, the counter included, as
    // each chip was written once.
    for (HexBytes* state : {&copied, &first})
        for (long byte : {2L * p.calib, 2L * p.calib + 1})
            if (p.calib) state->erase(byte);
    EXPECT_EQ(copied, first);
}

TEST_P(NewerPart, AnotherPartInTheSocketIsRefusedByItsDeviceId) {
    const Part& p = GetParam();
    Socket socket(p);
    // The file and menu entry are the part's own; the chip in the socket is the other one.
    const RunResult r = socket.run({"prog", socket.type(), "/P"}, "", "", p.other);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("Wrong chip: device ID 0x"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(std::string(", ") + p.name + " has 0x"), std::string::npos) << r.output;
    EXPECT_EQ(boardLogTotal(socket.inst / "simboard.log", "words programmed"), 0) << socket.log();
    EXPECT_EQ(boardLogTotal(socket.inst / "simboard.log", "erases"), 0) << socket.log();
    // The chip was new, so an erased first word confirms from its memory what the log totals say.
    EXPECT_EQ(socket.word(0), 0x3FFF);
}

// EA after W: blank, the calibration as it was; an interrupt anywhere in EA costs neither the
// calibration word nor the counter.
TEST_P(NewerPart, EraseAllLeavesTheChipBlankAndItsCalibrationEvenWhenInterrupted) {
    const Part& p = GetParam();
    Socket socket(p);
    ASSERT_EQ(socket.write().status, 0);
    const std::string written = readFile(socket.inst / "simchip.hex");
    ASSERT_EQ(socket.run({"prog", socket.type()}, "ea\nq\n").status, 0);
    // The length of a complete EA run, measured once, so the signals below can be placed at
    // fractions of it.
    const long writes = boardLogTotal(socket.inst / "simboard.log", "port writes");
    writeFile(socket.inst / "simchip.hex", written);
    std::vector<std::string> points = {"signalcycles=1\n", "signalcycles=2\n"};
    for (const char* signal : {"int", "term", "hup"})
        points.push_back("signalwrites=" + std::to_string(writes * (points.size() - 1) / 4) + "\nsignal=" + signal + "\n");
    for (const std::string& point : points) {
        SCOPED_TRACE(point);
        const RunResult r = socket.run({"prog", socket.type()}, "ea\nq\n", point);
        // The exit status is the same 130 for all three signals, not 128 plus the signal's number.
        EXPECT_EQ(r.status, 130) << r.output;
        socket.expectCalibrationOwn();
        EXPECT_EQ(socket.word(kCounterWord), 1);
        EXPECT_FALSE(std::filesystem::exists(socket.inst / "recovery.cfg"));
        socket.expectNoViolation();
        // Puts the written chip back, so that every point, and the full EA after the loop, starts
        // from a programmed chip and not from what an interrupted erase left.
        writeFile(socket.inst / "simchip.hex", written);
    }
    const std::vector<std::string> erased = socket.commands("ea\nb\nq\n");
    ASSERT_EQ(erased.size(), 2u);
    EXPECT_NE(erased[1].find("Chip is blank.\n"), std::string::npos) << erased[1];
    socket.expectNoViolation();
    socket.expectCalibrationOwn();
    EXPECT_EQ(socket.word(kCounterWord), 1) << "EA keeps the counter";
}

// EP takes program memory, configuration and ID words and keeps the EEPROM; ED the EEPROM;
// the counter and the calibration word stay. V and VE pass on a written chip; ZX sets the
// counter on an erased chip.
TEST_P(NewerPart, ProgramAndDataErasesVerifyAndTheCounter) {
    const Part& p = GetParam();
    Socket socket(p);
    ASSERT_EQ(socket.write().status, 0);
    const HexBytes file = readHexFile(fixture(std::string("part_") + p.name));
    const std::vector<std::string> verified = socket.commands("v\nve\nq\n");
    ASSERT_EQ(verified.size(), 2u);
    for (const std::string& v : verified) EXPECT_EQ(v.find("Error"), std::string::npos) << v;
    socket.expectNoViolation();

    ASSERT_EQ(socket.commands("ep\nq\n").size(), 1u);
    socket.expectNoViolation();
    EXPECT_EQ(socket.word(0), 0x3FFF);
    EXPECT_EQ(socket.word(p.program), 0x3FFF);
    // Only the bits the part compares have to read as ones after the erase.
    EXPECT_EQ(socket.word(kConfigWord) & p.mask, 0x3FFF & p.mask);
    EXPECT_EQ(socket.word(0x2000), 0x3FFF);
    EXPECT_EQ(socket.word(kEepromBase), hexWord(file, kEepromBase)) << "EP keeps the EEPROM";
    EXPECT_EQ(socket.word(kCounterWord), 1);
    socket.expectCalibrationOwn();

    ASSERT_EQ(socket.commands("ed\nq\n").size(), 1u);
    socket.expectNoViolation();
    // An erased EEPROM location reads as one byte, 0xFF, not as the 14-bit 0x3FFF of program
    // memory.
    EXPECT_EQ(socket.word(kEepromBase), 0xFF);
    EXPECT_EQ(socket.word(kCounterWord), 1);

    // EP and ED together have emptied the chip. The blank check after ZX must still pass with the
    // counter set, so the counter does not count as contents.
    const std::vector<std::string> forced = socket.commands("zx 41\nb\nq\n");
    ASSERT_EQ(forced.size(), 2u);
    EXPECT_NE(forced[0].find("OK!"), std::string::npos) << forced[0];
    EXPECT_NE(forced[1].find("Chip is blank.\n"), std::string::npos) << forced[1];
    socket.expectNoViolation();
    EXPECT_EQ(socket.word(kCounterWord), 41);
    socket.expectCalibrationOwn();
}

// The suffix must be unique and made of letters, digits or underscores; "pic" before the part's
// name gives, for example, pic16f627a.
INSTANTIATE_TEST_SUITE_P(Families5To7, NewerPart, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part>& info) { return std::string("pic") + info.param.name; });

// A chip whose calibration word reads erased takes the recovery file's (a run that died
// after an erase that took it); a word that does not come back fails the batch and the
// file stays; a chip with its word intact discards the file.
TEST(CalibrationWordRecovery, FromTheFileIntactOrNotRestored) {
    struct Case {
        Part part;
        // Extra board lines for the run; without a calword here the chip keeps the default 0x2345
        // and counts as intact.
        const char* board;
        const char* line;
        int status;
        int calibration;  // afterwards
        bool fileStays;
    };
    const Part& p683 = kParts[3];
    const Part& p886 = kParts[9];
    const Case cases[] = {
        {p683, "calword=3FFF\n", "Restoring calibration word 0x2345 from the recovery file\n", 0, 0x2345, false},
        {p886, "calword=3FFF\n", "Restoring calibration word 0x2345 from the recovery file\n", 0, 0x2345, false},
        {p886, "calword=3FFF\nnoprogram=2009\n", "Calibration word 0x2345 not restored: the chip reads 0x3FFF\n", 1,
         0x3FFF, true},
        {p683, "", "Recovery file discarded: the chip's calibration word 0x2345 is intact\n", 0, 0x2345, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part.name) + " " + c.board);
        Socket socket(c.part);
        // Stands in for the file that an earlier run would have left behind, with the calibration
        // and the counter it had saved.
        writeFile(socket.inst / "recovery.cfg", std::string("chip=") + c.part.name + "\ncalibration=2345\ncounter=0004\n");
        const RunResult r = socket.run({"prog", socket.type(), "/P"}, "", c.board);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find("calibration word 0x2345, cycle counter 4, used at the next W, EA or EP"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        // In the noprogram=2009 case the 16f886 cannot take its word back, so the chip stays at
        // 0x3FFF and the file is still there for another try.
        EXPECT_EQ(socket.word(c.part.calib), c.calibration);
        EXPECT_EQ(std::filesystem::exists(socket.inst / "recovery.cfg"), c.fileStays);
        socket.expectNoViolation();
    }
}

}  // namespace
