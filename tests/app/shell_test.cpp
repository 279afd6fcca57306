// The real binary with its configuration files beside it, on the loop-back test board:
// usage, start-up, the menu, the command loop's own texts and the exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Console.h"
#include "support/Harness.h"

using testing_support::Installation;
using testing_support::RunResult;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// The usage tests compare this with the whole output, so a banner or any further line before or
// after it would fail them.
const char* const kUsage =
    "\nUse: tolbrun filename[.hex] [/PICType] [/V] [/P] [/R] [/B]\n"
    "Where: PICType\n"
    "       /V compare content of PIC with file\n"
    "       /P write file to PIC\n"
    "       /R read PIC into file\n"
    "       /B check that PIC is blank\n"
    "       /E erase the whole PIC as EA does, then write file to it\n"
    "       /OSCCAL=34XX OSCCAL word for the erase of a code-protected 12F6xx, 16F630/676\n";
// Printed before the port is opened: a run with the board absent still begins with it but lacks
// the "Using port" line.
const std::string kBanner =
    "Fenwax Programmer - Version 5.1\nLast release - Dec 19 2002\n\nSystem - Linux\n";
// Must stay below kBanner, since namespace-scope objects in one source file are initialised in the
// order of their definition.
const std::string kStarted = kBanner + "Using port 0x378\n";
// The port number is hexadecimal without a prefix, so 378 comes back as 0x378 in kStarted. The
// access line names the library file that configure() copies beside the binary.
const char* const kFenwax =
    "port=378\r\nvddvar=10,20,30,40,50,60,70,80\r\naccess=library:libloopbackboard.so\r\n";
// Section order gives the menu numbers, 16f84 as 1 and 16f628 as 2. The program prints the names
// in lower case and accepts them in either case on the command line.
const char* const kTwoChips = "[16F84]\r\nfamily=1\r\ndelay=1,1,1\r\n[16F628]\r\nfamily=1\r\ndelay=1,1,1\r\n";
const char* const kHelp =
    "\nUse:\n\n"
    "D ADR1, ADR2 - hex dump data memory from ADR1 to ADR2\n"
    "R ADR1, ADR2 - hex dump program memory from ADR1 to ADR2\n"
    "W           - write data from file to PIC\n"
    "V           - verify content of PIC with file\n"
    "VE          - verify content of PIC with file in extented range Vdd\n"
    "EA          - erase all content of PIC\n"
    "EP          - erase program memory of PIC\n"
    "ED          - erase data memory of PIC\n"
    "I           - print ID location of PIC\n"
    "C           - print configuration word\n"
    "S NAME      - save content of PIC to file NAME\n"
    "B           - check that PIC is blank\n"
    "Q           - quit\n"
    "? or H      - this screen\n";

// An installation on the loop-back board with the given configuration (nullptr: no file).
class Shell : public ::testing::Test {
protected:
    // A nullptr writes nothing, but it also removes nothing: a file from an earlier call in the
    // same test stays in force, which several tests use to change one file at a time. An empty
    // string is not nullptr and produces an empty file. The library is copied on each call, hence
    // the overwrite option.
    void configure(const char* fenwax, const char* pic) {
        if (fenwax) writeFile(inst / "fenwax.cfg", fenwax);
        if (pic) writeFile(inst / "pic.cfg", pic);
        fs::copy_file(LOOPBACK_LIBRARY, inst / "libloopbackboard.so",
                      fs::copy_options::overwrite_existing);
    }
    // The default input is empty, so a program that reads its input meets the end at once. Entries
    // of env have the form NAME=value.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::vector<std::string>& env = {}) {
        return inst.run(args, input, env);
    }
    // GoogleTest builds a new fixture for each test, so files written here carry over between runs
    // within one test but not between tests.
    Installation inst{false};
};

TEST_F(Shell, UsageWithAndWithoutConfiguration) {
    // The unconfigured pass has to come first, because configure() cannot take files away again.
    for (bool configured : {false, true}) {
        if (configured) configure(kFenwax, kTwoChips);
        // The second form shows that characters after the question mark do not matter, and the
        // argument "prog" that follows either form has no effect.
        for (const char* arg : {"/?", "/?x"}) {
            RunResult r = run({arg, "prog"});
            EXPECT_EQ(r.output, kUsage) << arg;
            EXPECT_EQ(r.status, 0);
        }
    }
}

TEST_F(Shell, UsageSwitchOnlyCountsFirst) {
    configure(kFenwax, kTwoChips);
    RunResult r = run({"x.hex", "/?", "/16f84"}, "q\n");
    // rfind with position 0 can match at the very start alone, so comparing it with 0 means
    // "begins with". The tests use it where the rest of the output is left open, as here, where
    // x.hex was never written.
    EXPECT_EQ(r.output.rfind(kStarted + "16f84 is select\n", 0), 0u) << r.output;
}

TEST_F(Shell, MissingConfigurationFiles) {
    if (fs::exists("/etc/tolbrun")) GTEST_SKIP() << "an installed package's /etc/tolbrun/ is searched too";
    // The directories are expected in search order, each with a trailing slash. The middle one is
    // the user's directory when the test passes no XDG_CONFIG_HOME of its own.
    const std::string looked = "Looked in: " + inst.dir().string() + "/, " + inst.dir().string() +
                               "/.no-config/tolbrun/, /etc/tolbrun/\n";
    RunResult noFenwax = run({});
    EXPECT_EQ(noFenwax.output,
              "Can't read config information. File fenwax.cfg not found\nRun calibrate program\n" + looked);
    EXPECT_EQ(noFenwax.status, 2);
    // With fenwax.cfg now present the complaint moves on to pic.cfg, and the advice to calibrate
    // goes away because it belongs to fenwax.cfg alone.
    configure(kFenwax, nullptr);
    RunResult noPic = run({});
    EXPECT_EQ(noPic.output, "Can't read config information. File pic.cfg not found\n" + looked);
    EXPECT_EQ(noPic.status, 2);
    const fs::path only = inst / "only";
    // fenwax.cfg already lies beside the executable at this point, so reporting it missing proves
    // that the variable replaces the search list instead of adding to it. The directory named here
    // is not created, and the message lists it all the same.
    RunResult restricted = run({}, "", {"TOLBRUN_CONFIG_DIR=" + only.string()});
    EXPECT_EQ(restricted.output, "Can't read config information. File fenwax.cfg not found\n"
                                 "Run calibrate program\nLooked in: " + only.string() + "/\n");
}

// Each file on its own from the first directory that holds it: TOLBRUN_CONFIG_DIR alone
// when set, else beside the executable, then the user's directory.
TEST_F(Shell, ConfigurationSearchOrder) {
    // Two nullptrs leave just the board library beside the executable, so the first run has to
    // take both configuration files from the user's directory.
    configure(nullptr, nullptr);
    const fs::path user = inst / "xdg";
    const fs::path userDir = user / "tolbrun";
    const fs::path chosen = inst / "chosen";
    fs::create_directories(userDir);
    fs::create_directories(chosen);
    const std::string userEnv = "XDG_CONFIG_HOME=" + user.string();
    // Each directory gets a chip name that the others lack, so the "is select" line tells which
    // pic.cfg was read.
    const std::string oneChip = "[USERCHIP]\r\nfamily=1\r\ndelay=1,1,1\r\n";
    // Both files from the user's directory.
    writeFile(userDir / "fenwax.cfg", kFenwax);
    writeFile(userDir / "pic.cfg", oneChip);
    EXPECT_EQ(run({"x.hex", "/userchip"}, "q\n", {userEnv}).output.rfind(kStarted + "userchip is select\n", 0), 0u);
    // pic.cfg beside the executable wins over the user's; fenwax.cfg still comes from there.
    writeFile(inst / "pic.cfg", kTwoChips);
    // There is still no fenwax.cfg beside the executable. Reaching the selection therefore shows
    // that the two files are searched for separately and not as a pair.
    RunResult beside = run({"x.hex", "/16f628"}, "q\n", {userEnv});
    EXPECT_EQ(beside.output.rfind(kStarted + "16f628 is select\n", 0), 0u) << beside.output;
    // The user's chip is no longer known: the first pic.cfg found is used alone, and tables from
    // several directories are not merged.
    EXPECT_EQ(run({"x.hex", "/userchip"}, "q\n", {userEnv}).output.find("userchip is select"), std::string::npos);
    // TOLBRUN_CONFIG_DIR is the only directory: its own files, nothing from the others.
    writeFile(chosen / "fenwax.cfg", kFenwax);
    writeFile(chosen / "pic.cfg", "[CHOSEN]\r\nfamily=1\r\ndelay=1,1,1\r\n");
    // The access line gives a bare file name, so this directory gets its own copy and the run does
    // not rest on the one beside the executable.
    fs::copy_file(LOOPBACK_LIBRARY, chosen / "libloopbackboard.so");
    // The user's directory and the executable's both hold a pic.cfg by now, and XDG_CONFIG_HOME is
    // still set, so either would show through if the variable did not exclude them.
    RunResult restricted = run({"x.hex", "/chosen"}, "q\n", {userEnv, "TOLBRUN_CONFIG_DIR=" + chosen.string()});
    EXPECT_EQ(restricted.output.rfind(kStarted + "chosen is select\n", 0), 0u) << restricted.output;
}

TEST_F(Shell, FilesAreFoundBesideTheExecutableNotInTheWorkingDirectory) {
    configure(kFenwax, kTwoChips);
    testing_support::TempDir elsewhere;
    // The working directory is an unrelated temporary one with no configuration in it. A lookup
    // relative to it would end in a "not found" message instead of this session.
    RunResult r = testing_support::runProcess(inst.binary(), {"/16f628"}, "q\n", elsewhere.path());
    EXPECT_EQ(r.output, kStarted + "16f628 is select\nNo HEX-File to load\n\nCommand:");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Shell, BoardResetSwitch) {
    // The vddvar line is left out on purpose: the reset must finish with status 0 before the
    // calibration is asked for, while an ordinary start with the same file stops with status 2.
    configure("port=378\r\naccess=library:libloopbackboard.so\r\n", kTwoChips);
    RunResult reset = run({"/s"});
    EXPECT_EQ(reset.output, kBanner + "Reset programer board.\n\n");
    EXPECT_EQ(reset.status, 0);
    // Upper case is no reset switch: an ordinary start, which then wants the Vdd calibration.
    RunResult upper = run({"/S"});
    EXPECT_EQ(upper.output,
              kStarted + "Vdd variation constant not define, run calibrate program!\n");
    EXPECT_EQ(upper.status, 2);
}

TEST_F(Shell, StartupFailuresEndWithStatus2) {
    configure(kFenwax, kTwoChips);
    RunResult absent = run({}, "", {"LOOPBACK_BOARD_ABSENT=1"});
    EXPECT_EQ(absent.output.rfind(kBanner, 0), 0u) << absent.output;
    // The port line appears once the board has been opened, so its absence places the failure
    // before that point.
    EXPECT_EQ(absent.output.find("Using port"), std::string::npos) << absent.output;
    EXPECT_EQ(absent.status, 2);

    // pic.cfg stays as the first configure() call wrote it, so the library name is what makes this
    // start fail.
    configure("port=378\r\nvddvar=1,2,3,4,5,6,7,8\r\naccess=library:nosuchboard.so\r\n", nullptr);
    RunResult noLibrary = run({});
    EXPECT_EQ(noLibrary.output.rfind(kBanner + "Can not open device driver!\n\n", 0), 0u)
        << noLibrary.output;
    // 29 is the length of "Can not open device driver!" (27) plus two line ends. An output of
    // exactly banner plus 29 would mean that no reason followed the message.
    EXPECT_NE(noLibrary.output.size(), kBanner.size() + 29) << "no reason given";
    EXPECT_EQ(noLibrary.status, 2);

    configure("port=378\r\nvddvar=1,2,3,4,5,6,7,8\r\naccess=carrier-pigeon\r\n", nullptr);
    RunResult unknownAccess = run({});
    EXPECT_EQ(unknownAccess.output.rfind(kBanner, 0), 0u);
    EXPECT_NE(unknownAccess.output, kBanner) << "no reason given";
    EXPECT_EQ(unknownAccess.status, 2);
}

TEST_F(Shell, MenuFourEntriesALineAndAsksAgain) {
    std::string pic;
    // Nine chips fill two rows of four and leave one entry on a third, which checks that the last,
    // short row is ended too.
    for (int i = 1; i <= 9; ++i) pic += "[chip" + std::to_string(i) + "]\r\nfamily=1\r\ndelay=1,1,1\r\n";
    configure(kFenwax, pic.c_str());
    // Each entry is a number two wide, " - " and the name padded to eight characters. The padding
    // stays on the last entry of a row, hence the blanks before the line ends.
    const std::string menu =
        "\nSelect and insert PIC chip:\n"
        " 1 - chip1    2 - chip2    3 - chip3    4 - chip4   \n"
        " 5 - chip5    6 - chip6    7 - chip7    8 - chip8   \n"
        " 9 - chip9   \n";
    // 0 and 10 lie just outside the range 1 to 9, "abc" is no number and the fourth line is empty.
    // Each brings the menu back, which with the first display makes five menus. The leading blank
    // before 9 is accepted.
    RunResult r = run({}, "0\nabc\n10\n\n 9\nq\n");
    // Without a chip on the command line the remark about the file comes before the menu and the
    // selection after it. With a chip given, the selection line comes first.
    EXPECT_EQ(r.output, kStarted + "No HEX-File to load\n" + menu + menu + menu + menu + menu +
                            "chip9 is select\n\nCommand:");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Shell, MenuEndOfInputAndEmptyChipTable) {
    configure(kFenwax, kTwoChips);
    // 7 is out of range for two chips, so the menu is shown again before the input runs out.
    // Ending here gives status 2, unlike the end of input at the command prompt, which gives 0.
    RunResult eof = run({}, "7\n");
    const std::string menu = "\nSelect and insert PIC chip:\n 1 - 16f84    2 - 16f628  \n";
    EXPECT_EQ(eof.output,
              kStarted + "No HEX-File to load\n" + menu + menu + "\nNo PIC selected, end of input!\n");
    EXPECT_EQ(eof.status, 2);

    // fenwax.cfg is kept from the first half. The empty table is noticed before any menu is
    // printed, so the "1" on the input selects nothing.
    configure(nullptr, "; no chip types\r\n");
    RunResult empty = run({}, "1\n");
    EXPECT_EQ(empty.output, kStarted + "No HEX-File to load\nNo PIC type defined in pic.cfg!\n");
    EXPECT_EQ(empty.status, 2);
}

TEST_F(Shell, CounterBelowConfigurationAreaWarnsAtStartup) {
    configure(kFenwax, "[16F84]\r\ncount=10\r\n");
    RunResult r = run({"/16f84"}, "q\n");
    // The warning stands ahead of the banner, and the chip can still be selected and used
    // afterwards.
    EXPECT_EQ(r.output, "16f84: count below 0x2000, no cycle counter used\n" + kStarted +
                            "16f84 is select\nNo HEX-File to load\n\nCommand:");
}

// The text each command line prints between its prompt and the next one.
TEST_F(Shell, CommandDispatch) {
    configure(kFenwax, kTwoChips);
    // All lines run in one session, in this order. A line that starts with no letter or "?" gets
    // the bell, whereas "e" with an unsuitable second letter gets the same text without it. The
    // forced count must be a positive number that fits: 0, -3 and 99999999999 are refused. In the
    // long "x" line, 1 letter and 78 blanks make 79 characters, so the final "m" is the first one
    // cut. The zero-byte entry needs its explicit length 3, because a plain literal would end at
    // that byte.
    const struct {
        std::string line;
        std::string printed;
    } cases[] = {
        {"x", "Code protection: off\nData protection: off\n"},
        {"1", "Unknown command\a\n"},
        {"", "Unknown command\a\n"},
        {"   ", "Unknown command\a\n"},
        {"e", "Unknown command\n"},
        {"ex", "Unknown command\n"},
        {"E X", "Unknown command\n"},
        {"z", ""},
        {"za", ""},
        {"z5", ""},
        {"i", ""},
        {"I 1", ""},
        {"zx", "Skip writing, bad value!"},
        {"zx0", "Skip writing, bad value!"},
        {"zx-3", "Skip writing, bad value!"},
        {"zxabc", "Skip writing, bad value!"},
        {"zx99999999999", "Skip writing, bad value!"},
        {"zx5", "OK!"},
        {"Z X 7", "OK!"},
        {"m", "EEPROM modify command\n"},
        {"Modify", "EEPROM modify command\n"},
        {"w", "No data to write!\n"},
        {"  W  ", "No data to write!\n"},
        {"write", "No data to write!\n"},
        {"v", "Nothing to verify!\n"},
        {"vx", "Nothing to verify!\n"},
        {"ve", "Nothing to verify!\n"},
        {"V Ext", "Nothing to verify!\n"},
        {"h", kHelp},
        {"?", kHelp},
        {"Help me", kHelp},
        {"r10g", "Bad parameter!\n"},
        {"d10g", "Bad parameter!\n"},
        {"R 1 0 0 , 2 g", "Bad parameter!\n"},
        {"r123456789", "Bad parameter!\n"},
        {"d,123456789", "Bad parameter!\n"},
        // Cut after 79 characters, the rest of the line discarded.
        {"m" + std::string(120, 'x'), "EEPROM modify command\n"},
        {"x" + std::string(78, ' ') + "m", "Code protection: off\nData protection: off\n"},
        // A zero byte ends what the command sees, not the line: the next line stays a command.
        {std::string("m\0h", 3), "EEPROM modify command\n"},
        {"h", kHelp},
    };
    std::string input;
    std::string expected = kStarted + "16f84 is select\nNo HEX-File to load\n";
    for (const auto& c : cases) {
        input += c.line + "\n";
        // The prompt belongs to the command after it, so each case adds its prompt first and then
        // its text. The quit line adds the last prompt, which is appended in the comparison below.
        expected += "\nCommand:" + c.printed;
    }
    // The first letter is enough to quit. The "x" after it must stay unread, or its protection
    // text would follow the last prompt.
    RunResult r = run({"/16f84"}, input + "quit and more\nx\n");
    EXPECT_EQ(r.output, expected + "\nCommand:");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Shell, EndOfInputAtThePromptActsAsQuit) {
    configure(kFenwax, kTwoChips);
    // No input at all, one complete line, and a line without its line end. The last must still be
    // carried out before the end of input counts as a quit.
    for (const char* input : {"", "m\n", "m"}) {
        RunResult r = run({"/16f628"}, input);
        std::string printed = *input ? "EEPROM modify command\n\nCommand:" : "";
        EXPECT_EQ(r.output,
                  kStarted + "16f628 is select\nNo HEX-File to load\n\nCommand:" + printed);
        EXPECT_EQ(r.status, 0);
    }
}

// A file that cannot be read ends with 5, a batch switch without any file with 1.
TEST_F(Shell, BatchWithoutLoadedFileEndsWithStatus1) {
    configure(kFenwax, kTwoChips);
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{"missing", "/16f84", "/P"}, 5}, {{"/16f84", "/V", "missing.hex"}, 5}, {{"/16f84", "/P"}, 1}};
    for (const auto& c : cases) {
        // Without a loaded file the batch switch falls back to the prompt, so "m" gets its answer.
        // The later "q" does not turn the exit status back to 0, and neither does the end of input
        // in the second run.
        RunResult r = run(c.args, "m\nq\n");
        EXPECT_NE(r.output.find("\nCommand:EEPROM modify command\n\nCommand:"), std::string::npos)
            << r.output;
        EXPECT_EQ(r.status, c.status) << c.args[0];
        RunResult eof = run(c.args, "");
        EXPECT_EQ(eof.status, c.status) << c.args[0];
    }
}

// One program word the loop-back board (no chip) can never hold.
const char* const kOneWord = "[16F84]\r\nfamily=1\r\nprogram=3ff\r\nconfig=2007\r\ndelay=1,1,1\r\n";
// One Intel HEX data record and the end record. Two bytes at address 0, 0A and 28, form the word
// 0x280A, low byte first. The checksum makes the bytes sum to zero: 02 + 0A + 28 is 34, and 100 -
// 34 gives CC, all in hex.
const char* const kOneWordHex = ":020000000A28CC\r\n:00000001FF\r\n";

TEST_F(Shell, BatchReportsMismatchesThroughItsStatus) {
    configure(kFenwax, kOneWord);
    writeFile(inst / "one.hex", kOneWordHex);
    // Switches, chip and file may come in any order and either case, and "one" is completed to
    // one.hex.
    const struct {
        std::vector<std::string> args;
        bool writes;
        bool verifies;
    } cases[] = {
        {{"one", "/16f84", "/P"}, true, false},
        {{"/V", "one.hex", "/16F84"}, false, true},
        {{"/p", "/v", "/16f84", "one"}, true, true},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.args, "q\n");
        const std::string loaded = kStarted + "16f84 is select\nLoading file - OK\n";
        // The first text after loading tells which action ran first, so in the case with both
        // switches the write has to precede the verify.
        EXPECT_EQ(r.output.rfind(loaded + (c.writes ? "Programming/Verifying...\n" : "\nVerifying...\n"), 0), 0u)
            << r.output;
        // Comparing the search result with the flag checks both directions: the verify text must
        // be there when asked for and absent otherwise. It must also follow a write that ended in
        // mismatches.
        EXPECT_EQ(r.output.find("\nVerifying...\n") != std::string::npos, c.verifies) << r.output;
        // With a file loaded the batch ends by itself, so the "q" on the input is not needed and
        // no prompt may appear.
        EXPECT_EQ(r.output.find("Command:"), std::string::npos) << r.output;
        EXPECT_EQ(r.status, 1) << r.output;
    }
}

// Write and verify do nothing on a chip type of no known family; the batch does not end as a success.
TEST_F(Shell, BatchOnAChipOfNoKnownFamilyIsNoSuccess) {
    // F5 has a family number the program does not know, and F0 has no family line at all. Both
    // have a program range, so the file still loads.
    configure(kFenwax, "[F5]\r\nfamily=5\r\nprogram=3ff\r\n[F0]\r\nprogram=3ff\r\n");
    writeFile(inst / "one.hex", kOneWordHex);
    for (const char* name : {"f5", "f0"}) {
        const std::string loaded = kStarted + name + " is select\nLoading file - OK\n";
        // With /V before /P the write text is still expected first: the order of the switches does
        // not set the order of the actions.
        const struct {
            std::vector<std::string> switches;
            std::string printed;
        } cases[] = {{{"/P"}, "Programming/Verifying...\n"},
                     {{"/V"}, "\nVerifying...\n"},
                     {{"/V", "/P"}, "Programming/Verifying...\n"}};
        for (const auto& c : cases) {
            std::vector<std::string> args = {"one", std::string("/") + name};
            args.insert(args.end(), c.switches.begin(), c.switches.end());
            RunResult r = run(args);
            EXPECT_EQ(r.output.rfind(loaded + c.printed, 0), 0u) << name << c.switches[0] << r.output;
            EXPECT_EQ(r.output.find("Command:"), std::string::npos) << r.output;
            EXPECT_EQ(r.status, 1) << name << c.switches[0] << c.switches.size();
        }
    }
}

TEST_F(Shell, TimedCommandsPrintTheirTotalTime) {
    configure(kFenwax, kOneWord);
    writeFile(inst / "one.hex", kOneWordHex);
    RunResult r = run({"one", "/16f84"}, "w\nv\nve\nq\n");
    // In this regex dialect "." stops at a line end, so [^] stands for any character at all. The
    // lookahead after the first prompt keeps the write from passing with verify output. The
    // seconds are left open because they depend on the machine.
    const std::regex timed(
        "[^]*\nCommand:(?!Verifying)[^]*\nTotal write time: 0 min [0-9]+ sec\n"
        "\nCommand:Verifying PIC memory:\n[^]*\nTotal verify time: 0 min [0-9]+ sec\n"
        "\nCommand:Verifying PIC memory:\n[^]*\nTotal verify time: 0 min [0-9]+ sec\n"
        "\nCommand:");
    EXPECT_TRUE(std::regex_match(r.output, timed)) << r.output;
    // The loop-back board holds no word: the session ends with the mismatches' status.
    EXPECT_EQ(r.status, 1);
}

// With a file loaded: the second character picks the verify or the sweep and the erase, blanks
// and case do not count, and W ignores what follows it.
TEST_F(Shell, DispatchWithDataLoaded) {
    configure(kFenwax, (std::string(kOneWord) + "check=5\r\n").c_str());
    writeFile(inst / "one.hex", kOneWordHex);
    const std::regex write("(?!Verifying)[^]*\nTotal write time: 0 min [0-9]+ sec\n");
    // The lookahead rejects any "Vdd =" in the text, so a sweep cannot pass as a plain verify. The
    // sweep pattern in turn demands 4.0 before 5.5.
    const std::regex verify("Verifying PIC memory:\n(?![^]*Vdd =)[^]*\nTotal verify time: 0 min [0-9]+ sec\n");
    const std::regex sweep("Verifying PIC memory:\n\nVdd = 4\\.0\n[^]*\nVdd = 5\\.5\n[^]*"
                           "\nTotal verify time: 0 min [0-9]+ sec\n");
    const std::regex eraseProgram("Erasing program and config memory\\.\\.\\.done\r\n");
    const std::regex eraseAll("Erasing all memory\\.\\.\\.done\r\n");
    // The chip section has no eeprom line, so erasing data memory is answered with a message and
    // the bell.
    const std::regex eraseData("\r\n\a16f84 don't have EEPROM!\r\n");
    const struct {
        const char* line;
        const std::regex& printed;
    } cases[] = {
        {"vx", verify},  {"V X", verify},       {"vext", sweep},   {"V e", sweep},     {" W ", write},
        {"wx", write},   {"e p", eraseProgram}, {"E A", eraseAll}, {"eD", eraseData},
    };
    // All commands go into one session, so a wrong split of the output would shift every later
    // case. The line is printed with a mismatch to show which one is meant.
    std::string input;
    for (const auto& c : cases) input += std::string(c.line) + "\n";
    RunResult r = run({"one", "/16f84"}, input + "q\n");
    const std::vector<std::string> printed = testing_support::commandOutputs(r.output);
    // This has to be an ASSERT: the loop below indexes printed by the number of cases and would
    // run past its end if a command's output were missing.
    ASSERT_EQ(printed.size(), std::size(cases)) << r.output;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(std::regex_match(printed[i], cases[i].printed)) << cases[i].line << ":\n" << printed[i];
    EXPECT_TRUE(r.output.ends_with("\nCommand:")) << "the quit prints nothing";
    // The erase commands come after the failed write and verifies, and their outcome does not
    // reset the status.
    EXPECT_EQ(r.status, 1) << "the worst command: the loop-back board holds no word";
}

// Every way out after the port was opened releases it again; the status tells the outcome.
TEST_F(Shell, PortIsReleasedOnEveryWayOut) {
    const std::string withoutVdd = "port=378\r\naccess=library:libloopbackboard.so\r\n";
    // The cases differ in how far the run gets: no board, stops during start-up, the menu, the
    // prompt, and the batch. "2" in the "end of input" case picks 16f628 from the menu, so the
    // input runs out at the prompt and gives 0, while "menu end of input" gives 2.
    const struct {
        const char* what;
        std::string fenwax;
        const char* pic;
        std::vector<std::string> args;
        const char* input;
        bool boardAbsent;
        int status;
    } cases[] = {
        {"no board", kFenwax, kTwoChips, {}, "", true, 2},
        {"board reset", withoutVdd, kTwoChips, {"/s"}, "", false, 0},
        {"no vddvar", withoutVdd, kTwoChips, {}, "", false, 2},
        {"menu end of input", kFenwax, kTwoChips, {}, "", false, 2},
        {"no chip types", kFenwax, "", {}, "", false, 2},
        {"quit", kFenwax, kTwoChips, {"/16f84"}, "q\n", false, 0},
        {"end of input", kFenwax, kTwoChips, {}, "2\n", false, 0},
        {"batch", kFenwax, kOneWord, {"one", "/16f84", "/V"}, "", false, 1},
        {"batch without file", kFenwax, kOneWord, {"none", "/16f84", "/V"}, "q\n", false, 5},
    };
    writeFile(inst / "one.hex", kOneWordHex);
    for (const auto& c : cases) {
        // Both arguments are non-null in every case, so nothing is left over from the case before.
        // The empty string truly empties the chip table.
        configure(c.fenwax.c_str(), c.pic);
        const fs::path log = inst / "board.log";
        // The log must hold the lines of this run alone. fs::remove does not complain when there
        // is no file yet, as on the first pass.
        fs::remove(log);
        std::vector<std::string> env = {"LOOPBACK_BOARD_LOG=" + log.string()};
        if (c.boardAbsent) env.push_back("LOOPBACK_BOARD_ABSENT=1");
        RunResult r = run(c.args, c.input, env);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        std::string lines = testing_support::readFile(log);
        // The board is initialised and shut down even when it reports itself absent. The line end
        // before "shutdown" makes the match cover a whole line.
        EXPECT_EQ(lines.rfind("init\n", 0), 0u) << c.what;
        EXPECT_TRUE(lines.ends_with("\nshutdown\n")) << c.what;
    }
}

// Address lines of a dump without an end address: 32 units, doubled for a PIC18 chip.
TEST_F(Shell, Pic18SelectionDoublesTheDumpLength) {
    const char* pic = "[18F452]\r\nfamily=3\r\nprogram=7fff\r\neeprom=ff\r\ndelay=1,1,1\r\n"
                      "[16F84]\r\nfamily=1\r\nprogram=3ff\r\neeprom=3f\r\ndelay=1,1,1\r\n";
    // A dump line covers eight units, so 32 units give 4 lines and the doubled 64 give 8. With
    // dumpsize=16 it is 16 / 8 = 2 and 32 / 8 = 4. Both EEPROM ranges reach at least 3f, 64 units,
    // so the chip's size does not cut a dump short.
    const struct {
        const char* dumpsize;
        const char* chip;
        long lines;
    } cases[] = {
        {"", "/16f84", 4},
        {"", "/18f452", 8},
        {"dumpsize=16\r\n", "/16f84", 2},
        {"dumpsize=16\r\n", "/18f452", 4},
    };
    // Four hex digits, a colon and a blank at the start of a line. The alternative with \n finds
    // lines after the first without relying on "^" to match inside the text.
    const std::regex addressLine("(^|\n)[0-9A-F]{4}: ");
    for (const auto& c : cases) {
        configure((std::string(kFenwax) + c.dumpsize).c_str(), pic);
        RunResult r = run({c.chip}, "d\nq\n");
        auto begin = std::sregex_iterator(r.output.begin(), r.output.end(), addressLine);
        EXPECT_EQ(std::distance(begin, std::sregex_iterator()), c.lines) << c.chip << c.dumpsize << r.output;
    }
}

// The doubled dump length of a PIC18 chip stays within its field.
TEST_F(Shell, Pic18SelectionWithTheLargestDumpLength) {
    // 2147483647 is the largest signed 32-bit value, and twice that would be 4294967294. No dump
    // is requested: selecting the chip is what doubles the length, and the start must look like
    // any other.
    configure((std::string(kFenwax) + "dumpsize=2147483647\r\n").c_str(), "[18F452]\r\nfamily=3\r\ndelay=1,1,1\r\n");
    RunResult r = run({"/18f452"}, "q\n");
    EXPECT_EQ(r.output, kStarted + "18f452 is select\nNo HEX-File to load\n\nCommand:");
    EXPECT_EQ(r.status, 0);
}

// The loopback board holds no chip: the forced counter is read back and said not stored.
TEST_F(Shell, ForcedCycleCounterOnAChipWithCounterWord) {
    // count=2003 lies in the configuration area, so the warning for a count below 0x2000 does not
    // appear and ZX has a word to write to.
    configure(kFenwax, "[16F84]\r\nfamily=1\r\nprogram=3ff\r\nconfig=2007\r\ncount=2003\r\ndelay=1,1,1\r\n");
    RunResult r = run({"/16f84"}, "zx5\nq\n");
    // The value read back is left open as any four hex digits. The carriage return between the
    // progress text and the result returns to the start of the line, so the result overwrites it
    // on a screen.
    const std::regex forced(
        "[^]*\nCommand:[^]+Forcing write counter of cycle:\rcycle counter not stored: the chip reads "
        "0x[0-9A-F]{4}\nCommand:");
    EXPECT_TRUE(std::regex_match(r.output, forced)) << r.output;
}

// Output of a shell command as it arrives, read through a pipe.
class Watched {
public:
    // The members are initialised in the order of their declaration, so the clock starts before
    // the command does and its start-up time is included. If popen fails, out is null, and callers
    // must check started() before they read.
    explicit Watched(const std::string& command)
        : start(std::chrono::steady_clock::now()), out(popen(command.c_str(), "r")) {}
    // pclose waits for the command to end, so leaving the scope can block until then.
    ~Watched() {
        if (out) pclose(out);
    }
    bool started() const { return out != nullptr; }
    // Milliseconds from the start until text had come (-1: the output ended without it).
    long long arrival(const std::string& text) {
        // What has been received is searched before more is read. Text that came in earlier is
        // therefore found at once, and the time returned is the time of this call, not of the
        // arrival. Ask for the earlier text first.
        while (seen.find(text) == std::string::npos)
            if (!readMore()) return -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    }
    // The whole output, once the command has ended.
    const std::string& all() {
        // Reads until the output ends, so it blocks while the command runs. A later call meets the
        // end again and returns the same text.
        while (readMore()) {
        }
        return seen;
    }

private:
    bool readMore() {
        char buf[256];
        // read() hands over whatever is in the pipe, while fread would wait for a full buffer and
        // spoil the timing. It gives 0 at the end and -1 on an error, and both count as no more
        // output.
        ssize_t got = read(fileno(out), buf, sizeof buf);
        if (got > 0) seen.append(buf, static_cast<size_t>(got));
        return got > 0;
    }
    std::chrono::steady_clock::time_point start;
    FILE* out;
    std::string seen;
};

// The menu and the prompt show while the program waits for input that has not come yet.
TEST_F(Shell, PromptsShowBeforeInputArrives) {
    configure(kFenwax, kTwoChips);
    // The empty argument string waits at the menu, where "1" then picks the chip. With the chip
    // given, "1" is merely an unknown command. Either way "q" ends the session at a prompt.
    for (const char* args : {"", " /16f84"}) {
        Watched run("(sleep 2; echo 1; echo q) | '" + inst.binary().string() + "'" + args);
        ASSERT_TRUE(run.started());
        const long long waited =
            run.arrival(*args ? "\nCommand:" : "PIC chip:\n 1 - 16f84    2 - 16f628  \n");
        EXPECT_GE(waited, 0) << run.all();
        // Input arrives after 2 seconds, so text seen within 1.5 must have been flushed before the
        // program waited. Output to a pipe is normally held back until the buffer fills or the
        // program ends.
        EXPECT_LT(waited, 1500) << run.all();
        EXPECT_TRUE(run.all().ends_with("\nCommand:")) << run.all();
    }
}

// A progress text is on the screen while the board waits, not only once the command is over.
TEST_F(Shell, ProgressShowsBeforeTheWait) {
    // The third delay value stretches the erase, so the progress text and the final "done" come
    // measurably apart.
    configure(kFenwax, "[16F84]\r\nfamily=1\r\neeprom=3f\r\ndelay=1,1,1000\r\n");
    Watched run("printf 'ed\\nq\\n' | '" + inst.binary().string() + "' /16f84");
    ASSERT_TRUE(run.started());
    // This has to be asked before the longer text: arrival() gives the time of observation, and
    // the other order would make both times nearly equal.
    const long long shown = run.arrival("\nCommand:Erasing EEPROM data...");
    const long long done = run.arrival("\nCommand:Erasing EEPROM data...done\r\n\nCommand:");
    EXPECT_GE(shown, 0) << run.all();
    // The bound lies below the 1000 of the delay line to leave room for late reading. If "done"
    // never came, its -1 would make the difference negative and fail here as well.
    EXPECT_GE(done - shown, 700) << run.all();
}

// Q and end of input at the prompt switch the chip's voltages off before the port is released.
TEST_F(Shell, QuitPowersTheBoardDownBeforeReleasingThePort) {
    configure(kFenwax, kTwoChips);
    const fs::path log = inst / "board.log";
    for (const char* input : {"q\n", "Quit now\n", "m\n", "m"}) {
        fs::remove(log);
        RunResult r = run({"/16f84"}, input, {"LOOPBACK_BOARD_LOG=" + log.string()});
        EXPECT_EQ(r.status, 0) << input;
        std::istringstream in(testing_support::readFile(log));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Six port writes and the closing line make seven. With fewer, the unsigned subtraction
        // below would wrap round and index outside the vector.
        ASSERT_GE(lines.size(), 7u) << input;
        // Clock and data out to their idle level, the four power switch lines off, port closed.
        const struct {
            unsigned address;
            unsigned mask;
            unsigned value;
        } tail[] = {{0x37A, 0x03, 0x03}, {0x37A, 0x03, 0x03}, {0x378, 0x0F, 0}, {0x378, 0x0F, 0},
                    {0x378, 0x0F, 0},    {0x378, 0x0F, 0}};
        for (size_t i = 0; i < std::size(tail); ++i) {
            // With 20 lines, i = 0 reads index 13 and i = 5 reads index 18, which leaves index 19
            // for "shutdown".
            const std::string& line = lines[lines.size() - 7 + i];
            unsigned address = 0, value = 0;
            EXPECT_EQ(sscanf(line.c_str(), "W %x %x", &address, &value), 2) << input << ": " << line;
            EXPECT_EQ(address, tail[i].address) << input << ": " << line;
            // Bits outside the mask are ignored, as they do not belong to the lines under test:
            // 0x0B at 0x37A passes, since 0x0B & 0x03 is 0x03.
            EXPECT_EQ(value & tail[i].mask, tail[i].value) << input << ": " << line;
        }
        EXPECT_EQ(lines.back(), "shutdown") << input;
    }
}

TEST_F(Shell, FileNameTooLongIsRefused) {
    configure(kFenwax, kTwoChips);
    // 124 characters and the added ".hex" make 128, one more than allowed. The refusal counts as
    // no file given, so without a batch switch the session goes on and ends with 0.
    RunResult r = run({std::string(124, 'n'), "/16f84"}, "q\n");
    EXPECT_EQ(r.output, kStarted +
                            "File name too long (at most 127 characters with extension)!\n"
                            "16f84 is select\nNo HEX-File to load\n\nCommand:");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
