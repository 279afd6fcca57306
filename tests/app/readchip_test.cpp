// The real binary on the simulated board: S and /R read the chip into a HEX file that loads,
// verifies and writes back; B and /B check for an erased chip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/ExitStatus.h"
#include "support/Harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fixture;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

// Each test builds an Installation directory, describes its board and chip with useChip, runs the
// program there, and then judges exit status, printed text and the files left behind. Chip
// contents outlive a process because simboard.cfg names chip.hex as the state file, so what one
// run writes the next run reads. The order is therefore fixed: simboard.cfg first, then a
// preloaded chip.hex or HEX file, then the run. The kChips table drives the parameterised round
// trip, and the later tests pick its entries by index, so a new entry belongs at the end.
struct Chip {
    const char* name;      // simboard.cfg
    const char* type;      // command line
    int wiring;
    const char* program;   // fixture written first
    const char* firstNotBlank;  // the first line /B lists after that write
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Chip. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Chip& c, std::ostream* out) { *out << c.name; }

// Indexes 0, 2 and 4 are used directly by tests below. The expected texts are searched as
// substrings, so an entry may stop in the middle of the value; only 16f84a spells out its whole
// first line.
const Chip kChips[] = {
    {"16f84a", "/16F84A", 1, "p14_f84a", "Not blank 0x00000: 0x01683\r\n"},
    {"16f628", "/16F628", 1, "p14_f628", "Not blank 0x00000: 0x0"},
    {"16f77", "/16F77", 2, "p14_f77", "Not blank 0x00000: 0x0"},
    {"12f675", "/12F675", 1, "p14_f675", "Not blank 0x00000: 0x0"},
    {"18f452", "/18F452", 2, "p18_full", "Not blank 0x000000: 0x"},
};

// An installation whose simulated chip keeps its memories in chip.hex.
void useChip(const Installation& inst, const Chip& c) {
    // The chip's name goes into the board's file while its type goes on the command line, so a
    // test can make the two disagree. EmptySocketIsRefused does this with the name "none".
    writeFile(inst / "simboard.cfg", std::string("chip=") + c.name + "\nwiring=" + std::to_string(c.wiring) +
                                         "\nport=378\nstate=chip.hex\nlog=simboard.log\n"
                                         "vdd=58,73,88,102,117,131,146,160\n");
}

class ReadChip : public testing::TestWithParam<Chip> {};

// The path is fixture to chip, chip to saved.hex, saved.hex to a second chip. Whatever the read
// loses or alters on the way makes the two chips' state files differ at the end.
TEST_P(ReadChip, SavedFileVerifiesAndWritesTheSameChip) {
    const Chip& c = GetParam();
    Installation original;
    useChip(original, c);
    // The test creates no x.hex: the blank check has to succeed without a file to load.
    RunResult r = original.run({"x", c.type, "/B"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Reading complete.\nChip is blank.\n"), std::string::npos) << r.output;

    fs::copy_file(fixture(c.program), original / "prog.hex");
    // ASSERT, because the checks that follow mean nothing if the chip was not written.
    ASSERT_EQ(original.run({"prog", c.type, "/P"}).status, 0);
    r = original.run({"x", c.type, "/B"});
    // The result also has to reach a calling script, so a chip that is not blank gives status 1
    // and not only a message.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(std::string("Reading complete.\n") + c.firstNotBlank), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Chip is not blank.\n"), std::string::npos) << r.output;

    // The name is given without extension and the file appears as saved.hex. This has to succeed
    // before going on, since copy_file below throws if the file is absent.
    r = original.run({"saved", c.type, "/R"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Reading complete.\nSaved "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" of EEPROM to saved.hex\n"), std::string::npos) << r.output;
    r = original.run({"saved", c.type, "/V"});
    EXPECT_EQ(r.status, 0) << r.output;
    // Searching the text as well catches a verify that reports an error yet ends with status 0.
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;

    // A new chip of the same type (the same factory calibration) written from the saved file.
    Installation copy;
    useChip(copy, c);
    fs::copy_file(original / "saved.hex", copy / "saved.hex");
    r = copy.run({"saved", c.type, "/P"});
    EXPECT_EQ(r.status, 0) << r.output;
    // Comparing the state files looks at the chip itself and does not depend on the program's own
    // verify.
    EXPECT_EQ(readFile(copy / "chip.hex"), readFile(original / "chip.hex"));

    // Erased again, the chip is blank although it keeps its cycle counter and calibration.
    copy.run({"saved", c.type}, "ea\nq\n");
    // The erase ran in a process of its own; this run sees its effect through chip.hex.
    r = copy.run({"x", c.type, "/B"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Chip is blank.\n"), std::string::npos) << r.output;
}

// GoogleTest accepts only unique names of letters, digits and underscores here. The chip names
// meet that, so one chip can be selected with a filter such as *16f84a.
INSTANTIATE_TEST_SUITE_P(Chips, ReadChip, testing::ValuesIn(kChips),
                         [](const testing::TestParamInfo<Chip>& info) { return std::string(info.param.name); });

// These files are taken from the source tree, so the result does not depend on the directory the
// tests are started in.
fs::path readChipFile(const std::string& name) {
    return fs::path(TOLBRUN_SOURCE_DIR) / "tests/fixtures/readchip" / name;
}

// The chip's contents come from a stored state file and not from a /P run. A mistake made alike in
// writing and reading would cancel out in the round trip above but shows here.
TEST(ReadChipFile, PreloadedChipGivesTheReferenceFile) {
    for (const Chip& c : {kChips[0], kChips[4]}) {
        Installation inst;
        useChip(inst, c);
        fs::copy_file(readChipFile(std::string(c.name) + "_state.hex"), inst / "chip.hex");
        const RunResult r = inst.run({"saved", c.type, "/R"});
        EXPECT_EQ(r.status, 0) << r.output;
        // The comparison is byte for byte, so record lengths, record order and line endings count
        // too.
        EXPECT_EQ(readFile(inst / "saved.hex"), readFile(readChipFile(std::string(c.name) + "_saved.hex"))) << c.name;
    }
}

TEST(ReadChipFile, SaveKeepsTheTypedCaseAndNeedsAName) {
    Installation inst;
    useChip(inst, kChips[0]);
    // One session, three saves: S alone is refused, the blanks around Backup.HEX are dropped while
    // its case and extension stay, and Other gets .hex added. The refusal must not end the
    // session, or the later files would be missing.
    const RunResult r = inst.run({"/16F84A"}, "S\nS   Backup.HEX  \nS Other\nq\n");
    EXPECT_NE(r.output.find("Command:No file name!\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Saved 0 words of program memory, 0 of EEPROM to Backup.HEX\n"), std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::exists(inst / "Backup.HEX"));
    EXPECT_TRUE(fs::exists(inst / "Other.hex"));
    // A blank chip still yields its words from the configuration area. Byte address 0x4000 is word
    // 0x2000, and FF3F is 0x3FFF with the low byte first. Checksum of the first record: 08+40 is
    // 0x48, four times FF+3F is 0x4F8, together 0x540, and the negated low byte 0x40 is C0.
    EXPECT_EQ(readFile(inst / "Backup.HEX"), ":08400000FF3FFF3FFF3FFF3FC0\r\n:02400E00FF3F72\r\n:00000001FF\r\n");
}

// Only files the test made are in the directory afterwards.
void expectNoTemporary(const fs::path& dir) {
    // The iterator does not descend, so a subdirectory needs a call of its own.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// The new contents are first written to a file with .tmp added to the name and then renamed over
// the old one, as the message expected below shows.
TEST(ReadChipFile, ExistingFileReplacedOnlyByACompleteRead) {
    Installation inst;
    useChip(inst, kChips[0]);
    writeFile(inst / "old.hex", "old contents\n");
    RunResult r = inst.run({"old", "/16F84A", "/R"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(readFile(inst / "old.hex"), "old contents\n");

    // A name the file cannot take: the rename fails, the directory there stays as it was.
    fs::create_directory(inst / "busy.hex");
    // The file inside shows whether the directory was emptied or replaced.
    writeFile(inst / "busy.hex" / "inside", "kept\n");
    r = inst.run({"busy.hex", "/16F84A", "/R"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Reading complete.\nCan not rename \"busy.hex.tmp\" to \"busy.hex\": "), std::string::npos)
        << r.output;
    EXPECT_EQ(readFile(inst / "busy.hex" / "inside"), "kept\n");
    expectNoTemporary(inst.dir());
}

TEST(ReadChipFile, UnwritableDirectoryGivesTheReason) {
    Installation inst;
    useChip(inst, kChips[0]);
    // A regular file used as a directory makes the create fail for every user; permission bits
    // would not stop root.
    writeFile(inst / "plain", "a file, not a directory\n");
    const RunResult r = inst.run({"plain/backup", "/16F84A", "/R"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Reading complete.\nCan not create \"plain/backup.hex.tmp\": Not a directory\n"),
              std::string::npos)
        << r.output;
    expectNoTemporary(inst.dir());
}

// /R onto a symbolic link writes the file the link names; the link stays. A FIFO or a
// device there is refused as the loader refuses it, and left alone.
TEST(ReadChipFile, WritesThroughASymbolicLink) {
    Installation inst;
    useChip(inst, kChips[0]);
    fs::create_directory(inst / "backups");
    writeFile(inst / "backups" / "chip.hex", "old contents\n");
    // The target is relative and is resolved from the directory of the link, not from that of the
    // process.
    fs::create_symlink("backups/chip.hex", inst / "link.hex");
    RunResult r = inst.run({"link", "/16F84A", "/R"});
    EXPECT_EQ(r.status, 0) << r.output;
    // symlink_status looks at the link itself. A rename onto link.hex would have replaced it with
    // a regular file, which this line would catch.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(inst / "link.hex")));
    EXPECT_EQ(readFile(inst / "backups" / "chip.hex"), ":08400000FF3FFF3FFF3FFF3FC0\r\n:02400E00FF3F72\r\n:00000001FF\r\n");
    expectNoTemporary(inst.dir());
    expectNoTemporary(inst / "backups");

    // The first two names are links, to a FIFO and to a device, and pipe.hex is a FIFO itself, so
    // the check has to work both through a link and directly.
    struct Odd {
        const char* name;
        const char* kind;
    } odds[] = {{"fifo", "a FIFO"}, {"null", "a device"}, {"pipe", "a FIFO"}};
    ASSERT_EQ(mkfifo((inst / "backups" / "fifo").c_str(), 0600), 0);
    fs::create_symlink(inst / "backups" / "fifo", inst / "fifo.hex");
    fs::create_symlink("/dev/null", inst / "null.hex");
    ASSERT_EQ(mkfifo((inst / "pipe.hex").c_str(), 0600), 0);
    for (const Odd& odd : odds) {
        // Opening a FIFO for writing normally waits for a reader, and none exists here, so the
        // refusal has to come without such an open.
        r = testing_support::runProcess(inst.binary(), {odd.name, "/16F84A", "/R"}, "", inst.dir(), {}, 20);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(std::string("Reading complete.\nFile \"") + odd.name + ".hex\" cannot be written: it is " +
                                odd.kind + "\n"),
                  std::string::npos)
            << r.output;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(inst / "fifo.hex")));
    EXPECT_TRUE(fs::is_fifo(inst / "pipe.hex"));
    expectNoTemporary(inst.dir());
}

// /R stopped by a signal during its read, or by a closed output: the old file stays as it
// was, no temporary file is left, the board is powered down before the port goes.
TEST(ReadChipFile, InterruptedReadLeavesTheOldFile) {
    Installation inst;
    useChip(inst, kChips[2]);
    fs::copy_file(fixture(kChips[2].program), inst / "prog.hex");
    ASSERT_EQ(inst.run({"prog", kChips[2].type, "/P"}).status, 0);
    // The log of the /P run goes first, so that the total read below counts the port writes of the
    // /R run alone.
    fs::remove(inst / "simboard.log");
    ASSERT_EQ(inst.run({"old", kChips[2].type, "/R"}).status, 0);
    const long writes = testing_support::boardLogTotal(inst / "simboard.log", "port writes");
    const std::string simboard = readFile(inst / "simboard.cfg");
    // An empty signal with percent 0 selects the closed output; the other rows stop the read at a
    // share of its port writes.
    struct Stop {
        const char* signal;
        int percent;  // of the port writes of a whole read
        int status;
    } stops[] = {{"int", 30, 130}, {"term", 60, 130}, {"quit", 90, 130}, {"", 0, 1}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::string(stop.signal) + " " + std::to_string(stop.percent));
        // The uninterrupted read above left real contents in old.hex, so the marker text is put
        // back in each round.
        writeFile(inst / "old.hex", "old contents\n");
        fs::remove(inst / "simboard.log");
        RunResult r;
        if (stop.percent > 0) {
            // Multiplying before dividing keeps the integer result: 30 percent of 1000 writes is
            // 300, whereas 30 / 100 would already be 0.
            writeFile(inst / "simboard.cfg", simboard + "signalwrites=" + std::to_string(writes * stop.percent / 100) +
                                                 "\nsignal=" + stop.signal + "\n");
            r = inst.run({"old", kChips[2].type, "/R"});
        } else {
            // Writes the plain configuration again, which drops the signal lines of the round
            // before.
            writeFile(inst / "simboard.cfg", simboard);
            // head leaves after 100 bytes, which closes the pipe under the program. A pipeline
            // returns the status of its last command, so the braces store the program's own status
            // in a file.
            r = testing_support::runProcess(
                "/bin/sh", {"-c", std::string("{ ./tolbrun old ") + kChips[2].type + " /R; echo $? >status; } | head -c 100"},
                "", inst.dir());
            r.status = std::stoi(readFile(inst / "status"));
        }
        EXPECT_EQ(r.status, stop.status) << r.output;
        EXPECT_EQ(readFile(inst / "old.hex"), "old contents\n");
        expectNoTemporary(inst.dir());
        const std::string log = readFile(inst / "simboard.log");
        EXPECT_EQ(log.find("power off (port closed)"), std::string::npos) << log;
        // Without this line an empty log would also pass the check above.
        EXPECT_NE(log.find("totals:"), std::string::npos) << log;
    }
}

// An empty socket: B, /B, S and /R refuse before reading, an existing file stays. A blank
// chip of a type without device ID (16F84) still answers.
TEST(ReadChipFile, EmptySocketIsRefused) {
    // The 16f84 entry leaves its fixture fields empty because this test uses only name, type and
    // wiring.
    const Chip types[] = {kChips[0], {"16f84", "/16F84", 1, "", ""}, kChips[4]};
    for (const Chip& c : types) {
        SCOPED_TRACE(c.name);
        Installation inst;
        useChip(inst, c);
        // The same type is first checked with a blank chip in place, so a program that refused
        // every socket would fail here.
        RunResult r = inst.run({"x", c.type, "/B"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Chip is blank.\n"), std::string::npos) << r.output;

        // Only the simulated chip changes; the type on the command line stays the one that was
        // just accepted.
        Chip none = c;
        none.name = "none";
        useChip(inst, none);
        writeFile(inst / "old.hex", "old contents\n");
        const char* const prompt[] = {"b\nq\n", "s old\nq\n"};
        for (const char* input : prompt) {
            r = inst.run({c.type}, input);
            // The refusal follows the prompt directly, so nothing is printed between the command
            // and it.
            EXPECT_NE(r.output.find("Command:No chip answers in the socket ("), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("Reading complete."), std::string::npos) << r.output;
        }
        for (const char* batch : {"/B", "/R"}) {
            r = inst.run({"old", c.type, batch});
            EXPECT_EQ(r.status, kExitWrongChip) << r.output;
            EXPECT_NE(r.output.find("No chip answers in the socket ("), std::string::npos) << r.output;
            // An empty socket must not be reported as an erased chip.
            EXPECT_EQ(r.output.find("Chip is blank."), std::string::npos) << r.output;
        }
        EXPECT_EQ(readFile(inst / "old.hex"), "old contents\n");
    }
}

TEST(ReadChipFile, ReadCannotBeCombinedWithWriteOrVerify) {
    Installation inst;
    useChip(inst, kChips[0]);
    for (const char* other : {"/P", "/V"}) {
        const RunResult r = inst.run({"backup", "/16F84A", "/R", other});
        EXPECT_EQ(r.status, 2);
        // The whole output is compared, so the refusal is the only thing printed.
        EXPECT_EQ(r.output, "/R cannot be combined with /P or /V\n");
    }
    EXPECT_FALSE(fs::exists(inst / "simboard.log"));  // the board was never opened
    EXPECT_FALSE(fs::exists(inst / "backup.hex"));
}

}  // namespace
