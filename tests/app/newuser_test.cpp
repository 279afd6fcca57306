// The real binary on the simulated board, tried as a new user would: failures that must not
// end as success, and data at the edges that must not be lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/Harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::boardLogTotal;
using testing_support::fixture;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

// Ends with a line break, which the tests that append a delay or trace line to it depend on.
const char* const kFenwax = "port=378\r\nvddvar=58,73,88,102,117,131,146,160\r\naccess=library:libsimboard.so\r\n";
// Tests replace parts of this text by searching for them, such as "count=2003" or
// "delay=10,10,12". If one is reworded here, find returns npos and replace throws.
const char* const k84 =
    "[16F84A]\r\nfamily=1\r\npinout=1\r\ndelay=10,10,12\r\nprogram=3ff\r\neeprom=3f\r\n"
    "config=2007\r\ncount=2003\r\nmask=3fff\r\ncheck=5\r\n";
const char* const k452 =
    "[18F452]\r\nfamily=3\r\npinout=2\r\ndelay=1,5,10\r\nprogram=7fff\r\neeprom=ff\r\nconfig=300000\r\n"
    "count=0\r\nmask=27,0f,0f,00,00,01,85,00,0f,c0,0f,e0,0f,40\r\ncheck=5\r\n";
const char* const k675 =
    "[12F675]\r\nfamily=4\r\npinout=1\r\ndelay=6,6,10\r\nprogram=3ff\r\neeprom=7f\r\nconfig=2007\r\n"
    "count=2003\r\nmask=01ff\r\ncheck=5\r\n";
// Two words at 0, 0x280A and 0x0008, and the configuration word 0x3FF1 at byte 0x400E, which is
// word 0x2007. Tests below compare the chip with 0x280A and 0x3FF1.
const char* const kProgram = ":040000000A280800C2\r\n:02400E00F13F80\r\n:00000001FF\r\n";

// Builds simboard.cfg; the chip "none" stands for an empty socket, and extra lines, each with its
// own line break, go at the end.
std::string board(const std::string& chip, int wiring, const std::string& extra = "") {
    return "chip=" + chip + "\nwiring=" + std::to_string(wiring) +
           "\nport=378\nstate=simchip.hex\nlog=simboard.log\nvdd=58,73,88,102,117,131,146,160\ntimescale=0.1\n" +
           extra;
}

// Tests use the exact count to show that a message appears once and is not repeated. The search
// moves on by one character, so overlapping matches count too.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Gives each test an installation with the 16F84A on the simulated board; a test that needs other
// chips or board settings calls use again. That replaces the configuration and program files but
// not simchip.hex or simboard.log, so the chip's memory carries over between runs unless the test
// removes it.
class NewUser : public ::testing::Test {
protected:
    void SetUp() override { use(k84, board("16f84a", 1)); }
    void use(const char* chips, const std::string& sim) {
        // An earlier pass may have left a directory, a FIFO or a link to a device under these
        // names; writing without removing them first would fail, block or go to the device.
        for (const char* name : {"fenwax.cfg", "pic.cfg", "prog.hex"}) fs::remove_all(inst / name);
        writeFile(inst / "fenwax.cfg", kFenwax);
        writeFile(inst / "pic.cfg", chips);
        writeFile(inst / "simboard.cfg", sim);
        writeFile(inst / "prog.hex", kProgram);
    }
    std::string log() const { return readFile(inst / "simboard.log"); }
    // Looks for the zero totals in the log's summary, so a log without a summary counts as
    // touched.
    bool chipUntouched() const { return log().find("words programmed 0, erases 0,") != std::string::npos; }
    // Word at a 14-bit word address of the chip's state file, -1 when absent.
    int chipWord(int address) const {
        std::map<long, int> bytes;
        std::istringstream in(readFile(inst / "simchip.hex"));
        long base = 0;
        for (std::string rec; std::getline(in, rec);) {
            // Eleven characters are the shortest record: the colon, count, two address bytes, type
            // and checksum, as in ":00000001FF".
            if (rec.size() < 11 || rec[0] != ':') continue;
            // Byte i after the colon: 0 is the count, 1 and 2 the address, 3 the type, and the
            // data starts at 4.
            auto at = [&](size_t i) { return static_cast<int>(strtol(rec.substr(1 + 2 * i, 2).c_str(), nullptr, 16)); };
            // An extended linear address record gives the upper 16 address bits for the data
            // records after it.
            if (at(3) == 4) base = static_cast<long>(at(4) * 256 + at(5)) << 16;
            if (at(3) == 0)
                for (int i = 0; i < at(0); ++i) bytes[base + at(1) * 256 + at(2) + i] = at(4 + static_cast<size_t>(i));
        }
        const long at = 2L * address;
        // Both bytes must be present, since indexing the map would add a missing one as zero. Low
        // byte first: 0xF1 at 0x400E and 0x3F at 0x400F give 0x3FF1 for word 0x2007.
        return bytes.count(at) && bytes.count(at + 1) ? bytes[at] | bytes[at + 1] << 8 : -1;
    }
    Installation inst;
};

// Files that cannot be read as files: a directory, a FIFO (never opened, so no wait), a device.
enum class Kind { directory, fifo, device };

void makeUnreadable(const fs::path& path, Kind kind) {
    // The name has to be free, as neither mkfifo nor create_symlink replaces an existing file.
    fs::remove(path);
    if (kind == Kind::directory) fs::create_directory(path);
    if (kind == Kind::fifo) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    // A link reaches a real device without the rights that creating a device node needs; /dev/zero
    // never ends, so a program that tried to read it whole would not finish.
    if (kind == Kind::device) fs::create_symlink("/dev/zero", path);
}

// The parameter comes from WithParamInterface because NewUser already derives from Test;
// TestWithParam would bring in a second Test base.
class UnreadableFile : public NewUser, public ::testing::WithParamInterface<Kind> {};

TEST_P(UnreadableFile, HexFileIsALoadFailureAndTheChipIsUntouched) {
    makeUnreadable(inst / "prog.hex", GetParam());
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = inst.run({"prog", "/16F84A", "/P"});
    // Opening a FIFO without a writer would wait, and reading the device would go on without end;
    // the limit shows that the program did neither.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Indexed by the value of Kind, so the order must follow the enumerators.
    const char* kinds[] = {"a directory", "a FIFO", "a device"};
    EXPECT_NE(r.output.find(std::string("File \"prog.hex\" cannot be loaded: it is ") +
                            kinds[static_cast<int>(GetParam())] + "\n"),
              std::string::npos)
        << r.output;
    // The refusal comes before loading is announced.
    EXPECT_EQ(r.output.find("Loading file"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(chipUntouched()) << log();
}

TEST_P(UnreadableFile, ConfigurationFileCountsAsMissing) {
    for (const char* name : {"pic.cfg", "fenwax.cfg"}) {
        // Restores both files on each pass; otherwise pic.cfg would still be unreadable when
        // fenwax.cfg is tried, and the message would name the wrong file.
        use(k84, board("16f84a", 1));
        makeUnreadable(inst / name, GetParam());
        const RunResult r = inst.run({"prog", "/16F84A", "/P"});
        EXPECT_NE(r.output.find(std::string("Can't read config information. File ") + name + " not found\n"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.status, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableFile, ::testing::Values(Kind::directory, Kind::fifo, Kind::device));

TEST_F(NewUser, AbsolutePathBeginningWithSlashSIsAFile) {
    // The parent of /sys is the root, so the path still leads to prog.hex while starting with /s,
    // the option that resets the board.
    const std::string path = "/sys/.." + (inst / "prog.hex").string();
    const RunResult r = inst.run({path, "/16F84A", "/P"});
    EXPECT_EQ(r.output.find("Reset programer board."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Loading file - OK"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0);
}

TEST_F(NewUser, FailingPortAccessStopsTheWrite) {
    fs::copy_file(FAILING_PORT_LIBRARY, inst / "libfailing.so");
    writeFile(inst / "fenwax.cfg", "port=378\r\nvddvar=58,73,88,102,117,131,146,160\r\naccess=library:libfailing.so\r\n");
    // The replacement library takes its failure point from the environment: 3000 is meant to let
    // start-up pass and stop the write midway.
    const RunResult r = inst.run({"prog", "/16F84A", "/P"}, "", {"FAILING_PORT_AFTER=3000"});
    // Exactly one message: the first failure ends the operation, so no verify errors and no cycle
    // count may follow. 0x379 is the port base 0x378 plus one.
    EXPECT_EQ(occurrences(r.output, "Port access failed, operation stopped: GetPortVal(0x379) of "), 1u) << r.output;
    EXPECT_EQ(r.output.find("Writing complete."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error 0x"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Total Erase/Write cycle"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 6);
}

TEST_F(NewUser, CounterThatDoesNotTakeIsSaid) {
    struct Case {
        const char* sim;
        // The value is left open, as the test does not rely on what an empty socket reads.
        const char* line;
    } cases[] = {
        {"", "cycle counter not stored: the chip reads 0x"},  // empty socket
        {"noprogram=2003\n", "cycle counter not stored: the chip reads 0x3FFF"},
    };
    for (const Case& c : cases) {
        // An empty sim text selects the empty socket; otherwise the chip is present but its
        // counter word at 0x2003 cannot be programmed and stays 0x3FFF.
        use(k84, c.sim[0] ? board("16f84a", 1, c.sim) : board("none", 1));
        const RunResult r = inst.run({"prog", "/16F84A", "/P"});
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Total Erase/Write cycle"), std::string::npos) << r.output;
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(NewUser, Pic18IdBytesAreVerified) {
    // The third ID byte cannot be programmed, so its 0x03 from the file stays 0xFF and the verify
    // has to report that address.
    use(k452, board("18f452", 2, "noprogram=200002\n"));
    fs::copy_file(fixture("hex_18f452"), inst / "id.hex");
    const RunResult r = inst.run({"id", "/18F452", "/P"});
    EXPECT_NE(r.output.find("\nError 0x200002.  Expected: 0x03  Actual: 0xFF\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 1);
}

TEST_F(NewUser, Pic18DumpBeyondProgramMemoryShowsTheIdBytes) {
    use(k452, board("18f452", 2));
    fs::copy_file(fixture("hex_18f452"), inst / "id.hex");
    // 0x200000 lies far above the last program address 0x7FFF, so the range must be read from the
    // ID bytes that w has just written.
    const RunResult r = inst.run({"id", "/18F452"}, "w\nr200000,200007\nq\n");
    EXPECT_NE(r.output.find("\n200000: 01 02 03 04 05 06 07 "), std::string::npos) << r.output;
}

TEST_F(NewUser, EraseKeepsAnErasedCounterErased) {
    for (const char* command : {"ep", "ea"}) {
        // Each command starts with a new chip, whose counter word is erased.
        fs::remove(inst / "simchip.hex");
        inst.run({"prog", "/16F84A"}, std::string(command) + "\nq\n");
        EXPECT_EQ(chipWord(0x2003), 0x3FFF) << command;
    }
    // Uses the chip the last pass left: its erased counter counts as no writes, so this first
    // write shows 1 and not a number following 0x3FFF.
    const RunResult r = inst.run({"prog", "/16F84A", "/P"});
    EXPECT_NE(r.output.find("Total Erase/Write cycle: 1"), std::string::npos) << r.output;
}

TEST_F(NewUser, ValuesNoChipCanHaveAreRefused) {
    struct Case {
        const char* from;
        const char* to;
        const char* warning;
    } cases[] = {
        {"count=2003", "count=2007", "pic.cfg [16f84a]: count=2007 out of range for family 1, ignored\n"},
        {"program=3ff", "program=7fffffff", "pic.cfg [16f84a]: program=7FFFFFFF out of range for family 1, ignored\n"},
        {"delay=10,10,12", "delay=10,99999,12", "pic.cfg [16f84a]: delay=99999 out of range (0 to 10000 ms), ignored\n"},
    };
    for (const Case& c : cases) {
        std::string chips = k84;
        // The old text's length is used for the cut, so the replacement may be longer.
        chips.replace(chips.find(c.from), strlen(c.from), c.to);
        use(chips.c_str(), board("16f84a", 1));
        const RunResult r = inst.run({"prog", "/16F84A"}, "q\n");
        EXPECT_EQ(occurrences(r.output, c.warning), 1u) << r.output;
    }
    // A counter over the configuration word is never written.
    std::string chips = k84;
    chips.replace(chips.find("count=2003"), 10, "count=2007");
    use(chips.c_str(), board("16f84a", 1));
    inst.run({"prog", "/16F84A", "/P"});
    // The program's own configuration word has arrived; a counter stored at 0x2007 would have
    // replaced it.
    EXPECT_EQ(chipWord(0x2007), 0x3FF1);
    writeFile(inst / "fenwax.cfg", std::string(kFenwax) + "delay=2147483647\r\n");
    const RunResult r = inst.run({"prog", "/16F84A"}, "q\n");
    EXPECT_NE(r.output.find("fenwax.cfg: delay=2147483647 out of range (0 to 100000), ignored\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.status, 0);
}

// A vddvar that is no calibration: one warning, start-up refuses as without one (status 2),
// and the socket never sees a supply.
TEST_F(NewUser, VddvarThatIsNoCalibrationStopsStartUp) {
    // In order: too few values, one above 255, a falling last pair, and a zero.
    for (const char* vddvar : {"58,73,88", "58,73,88,102,117,131,146,999", "58,73,88,102,117,131,160,146",
                               "0,73,88,102,117,131,146,160"}) {
        SCOPED_TRACE(vddvar);
        writeFile(inst / "fenwax.cfg", std::string("port=378\r\nvddvar=") + vddvar +
                                           "\r\naccess=library:libsimboard.so\r\n");
        // chipUntouched must judge this run, not the log of the pass before.
        fs::remove(inst / "simboard.log");
        const RunResult r = inst.run({"prog", "/16F84A", "/P"});
        EXPECT_EQ(occurrences(r.output, "fenwax.cfg: vddvar needs eight rising values, each 1 to 255; no calibration "
                                        "used\n"),
                  1u)
            << r.output;
        EXPECT_NE(r.output.find("Vdd variation constant not define, run calibrate program!\n"), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Loading file"), std::string::npos) << r.output;
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(chipUntouched()) << log();
    }
}

// One time of delay out of range: the others keep their meaning. A type that then lacks a
// time it needs is not offered, so it is never programmed with a wait of 0 ms.
TEST_F(NewUser, DelayOutOfRangeKeepsTheOtherTimes) {
    std::string chips = k84;
    chips.replace(chips.find("delay=10,10,12"), 14, "delay=10,99999,12");
    // Without EEPROM the type can do without its second time, so it is still offered and the write
    // must succeed with no violation on the board.
    chips.replace(chips.find("eeprom=3f"), 9, "eeprom=0");
    use(chips.c_str(), board("16f84a", 1));
    RunResult r = inst.run({"prog", "/16F84A", "/P"});
    EXPECT_EQ(occurrences(r.output, "pic.cfg [16f84a]: delay=99999 out of range (0 to 10000 ms), ignored\n"), 1u)
        << r.output;
    EXPECT_NE(r.output.find("Total Erase/Write cycle: 1"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(boardLogTotal(inst / "simboard.log", "violations"), 0) << log();
    EXPECT_EQ(chipWord(0), 0x280A);

    chips = k84;
    // Now the third time is lost, which the type needs for erasing. It is the one type in pic.cfg,
    // so none is left and start-up ends with status 2.
    chips.replace(chips.find("delay=10,10,12"), 14, "delay=10,10,99999");
    use(chips.c_str(), board("16f84a", 1));
    fs::remove(inst / "simboard.log");
    r = inst.run({"prog", "/16F84A", "/P"});
    EXPECT_NE(r.output.find("pic.cfg [16f84a]: delay=99999 out of range (0 to 10000 ms), ignored\n"
                            "pic.cfg [16f84a]: delay gives no erase time, chip type not offered\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("No PIC type defined in pic.cfg!\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(chipUntouched()) << log();
}

TEST_F(NewUser, ZxRefusesWhatTheCounterWordCannotHold) {
    // 16383 is 0x3FFF, which reads as an erased counter, and 16384 needs a fifteenth bit; both
    // must be refused.
    const RunResult r = inst.run({"prog", "/16F84A"}, "zx16383\nzx16384\nq\n");
    EXPECT_EQ(occurrences(r.output, "Skip writing, bad value!"), 2u) << r.output;
    EXPECT_EQ(r.output.find("OK!"), std::string::npos) << r.output;
}

TEST_F(NewUser, DumpFieldsAndRanges) {
    // The first two commands have addresses that are too large and are refused. The third is
    // accepted, and its end is cut to the last EEPROM address, 0x3F.
    const RunResult r = inst.run({"prog", "/16F84A"}, "r80000000\nr0,100000000\nd0,7fffffff\nq\n");
    EXPECT_EQ(occurrences(r.output, "Bad parameter!"), 2u) << r.output;
    // One pass over the 64 EEPROM bytes: eight rows.
    EXPECT_EQ(occurrences(r.output, "\n0000: "), 1u) << r.output;
    // The last row starts at 0x38 and holds bytes 0x38 to 0x3F; seeing it once shows that the dump
    // did not start over.
    EXPECT_EQ(occurrences(r.output, "\n0038: "), 1u) << r.output;
}

TEST_F(NewUser, OsccalNoticeOncePerCommand) {
    use(k675, board("12f675", 1));
    fs::copy_file(fixture("p14_f675cal"), inst / "cal.hex");
    const RunResult r = inst.run({"cal", "/12F675"}, "ve\nq\n");
    // 0x03FF is the last program word of this type; the notice must not be repeated within one ve.
    EXPECT_EQ(occurrences(r.output, "OSCCAL word at 0x03FF kept"), 1u) << r.output;
}

TEST_F(NewUser, TraceOntoAnInputFileIsRefused) {
    // Opening the trace for writing would destroy the configuration just read, so the file is
    // compared in full afterwards. The programming itself still goes on and succeeds.
    const std::string config = std::string(kFenwax) + "trace=fenwax.cfg\r\n";
    writeFile(inst / "fenwax.cfg", config);
    const RunResult r = inst.run({"prog", "/16F84A", "/P"});
    EXPECT_EQ(occurrences(r.output, "Trace file fenwax.cfg is an input file of the program, no trace written\n"), 1u)
        << r.output;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(inst / "fenwax.cfg"), config);
}

TEST_F(NewUser, LongExecutablePath) {
    fs::path dir = inst.dir();
    while (dir.string().size() < 700) dir /= std::string(40, 'd');  // beyond the old caps of 260 and 520
    fs::create_directories(dir);
    // Regular files only: the directory now also contains the first of the nested directories. The
    // copies include the program itself, which is then started from the long path.
    for (const auto& entry : fs::directory_iterator(inst.dir()))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
    const RunResult r = testing_support::runProcess(dir / "tolbrun", {"/s"}, "", dir);
    EXPECT_NE(r.output.find("Reset programer board."), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
