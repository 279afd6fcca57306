// Production runs through the real binary on the simulated board: exit statuses by cause,
// --repeat over chips an operator swaps at the prompt, the --log lines, serial numbers read
// back from the chips, --quiet, --help, --version and the end of the options.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/HexBytes.h"
#include "support/Json.h"

using testing_support::chipStateWord;
using testing_support::DialogueStep;
using testing_support::fixture;
using testing_support::Installation;
using testing_support::JsonValue;
using testing_support::parseJson;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

// The search resumes one character after each hit, so overlapping matches count as well. "aaa"
// holds "aa" twice.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Serves twice: as the text the dialogue waits for before a chip is swapped, and as the expected
// tail of the output ahead of the summary, so its trailing space matters.
const std::string kPrompt = "Insert the next chip and press Enter (Q to stop): ";
const std::string kStuckWord0 = "stuck=0000:0000\n";  // the file's word 0 is 0x1683

// GoogleTest builds this fixture anew for each test, so chips, logs and serial.cfg never carry
// over from one test to another. Within a test they do persist between runs, and a test that needs
// a fresh chip or log removes the file itself.
class Production : public ::testing::Test {
protected:
    Production() { writeFile(inst / "prog.hex", readFile(fixture("blink84"))); }

    // Replaces simboard.cfg as a whole, so extra lines from an earlier call are gone. The extra
    // text goes last and needs its own newlines. The chip's content lives in chip1.hex, which this
    // call leaves alone.
    void board(const std::string& extra) const {
        writeFile(inst / "simboard.cfg",
                  "chip=16f84a\nwiring=1\nport=378\nstate=chip1.hex\nlog=simboard.log\n"
                  "vdd=58,73,88,102,117,131,146,160\ntimescale=0.1\nsocket=socket.cfg\n" + extra);
    }
    // With the default input the program meets end of input at its first read, which is what
    // RepeatEndsAtEndOfInput relies on.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::vector<std::string>& env = {}) const {
        return inst.run(args, input, env);
    }
    // The operator puts another chip in the socket.
    std::function<void()> insert(const std::string& description) const {
        // The file is written when the returned function is called, not when the list of steps is
        // built; otherwise the last description would be in place from the start. The description
        // is captured by value, but the fixture by pointer, so the function must not outlive it.
        return [this, description] { writeFile(inst / "socket.cfg", description); };
    }
    // One entry per line without its newline; a missing or empty log should show up as a wrong
    // count in the caller's size check.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(inst / "log.jsonl"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The state file keeps EEPROM cells at word addresses from 0x2100 on, one cell to a word, so
    // cell 1 is word 0x2101. The mask keeps the 8 bits that a cell holds.
    int eepromWord(const char* state, int cell) const { return chipStateWord(inst / state, 0x2100 + cell) & 0xFF; }

    Installation inst;
};

// Each row pairs a cause with its exit status and with a text only checked for presence. The two
// prompt rows that run W and V expect the same text, so there the status alone tells a failed
// verify from a good one.
TEST_F(Production, ExitStatusTellsTheCause) {
    writeFile(inst / "bad.hex", ":10000000831686018312FF308600092086010920AE\n:00000001FF\n");
    fs::copy_file(FAILING_PORT_LIBRARY, inst / "libfailing.so");
    // Kept because the loop rewrites fenwax.cfg for every row: the port row adds the failing
    // library to this text, and the rows after it need the plain text back.
    const std::string fenwax = readFile(inst / "fenwax.cfg");
    const struct {
        const char* what;
        std::string sim;
        std::vector<std::string> args;
        const char* input;
        std::vector<std::string> env;
        const char* said;  // the cause's own console text
        int status;
    } cases[] = {
        {"pass", "", {"prog", "/16F84A", "/P", "/V"}, "", {}, "Writing complete.", 0},
        {"mismatch", kStuckWord0, {"prog", "/16F84A", "/P"}, "", {}, "\nError 0x00000.  Expected: 0x01683  Actual: 0x00000", 1},
        {"no chip", "chip=none\n", {"prog", "/16F84A", "/P"}, "", {}, "No chip answers in the socket (device ID reads 0x", 3},
        {"wrong chip", "devid=07c0\n", {"prog", "/16F84A", "/P"}, "", {}, "Wrong chip: device ID 0x07C0, 16f84a has 0x0560\n", 3},
        {"refused file", "", {"bad", "/16F84A", "/P"}, "q\n", {}, "bad.hex:1: ", 5},
        {"unreadable file", "", {"absent", "/16F84A", "/P"}, "q\n", {}, "absent.hex", 5},
        {"port lost", "", {"prog", "/16F84A", "/P"}, "", {"FAILING_PORT_AFTER=3000"}, "Port access failed, operation stopped: ", 6},
        {"interrupted", "signalcycles=5\n", {"prog", "/16F84A", "/P"}, "", {}, "Programming/Verifying...\n", 130},
        {"prompt, failing V", kStuckWord0, {"prog", "/16F84A"}, "w\nv\nq\n", {}, "Verifying PIC memory:\n", 1},
        {"prompt, good W and V", "", {"prog", "/16F84A"}, "w\nv\nq\n", {}, "Verifying PIC memory:\n", 0},
        {"prompt, wrong chip at W", "devid=07c0\n", {"prog", "/16F84A"}, "w\nq\n", {}, "Wrong chip: ", 3},
    };
    for (const auto& c : cases) {
        board(c.sim);
        // Without this a row would start with the chip as the previous row left it, for example
        // already programmed.
        fs::remove(inst / "chip1.hex");
        // The std::string makes this a comparison of contents; two plain char pointers would be
        // compared by address.
        const bool failing = c.what == std::string("port lost");
        writeFile(inst / "fenwax.cfg", failing ? fenwax + "access=library:libfailing.so\n" : fenwax);
        const RunResult r = run(c.args, c.input, c.env);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << c.what << "\n" << r.output;
    }
}

// Three chips, the second with a stuck cell: a log line each, serial numbers only for the
// chips that passed, the summary and status 1.
TEST_F(Production, RepeatOverThreeChipsLogsEachAndNumbersThoseThatPassed) {
    board("");
    // The address counts bytes as the hex file does: 0x4200 is word 0x2100, the EEPROM cell 0 that
    // eepromWord reads back.
    writeFile(inst / "serial.cfg", "; where the number goes\nat=0x4200\nbytes=2\norder=big\nnext=1000\nstep=1\n");
    // The first chip is already in the socket, so three chips need two swaps, and the third prompt
    // is answered with Q. The stuck cell belongs to the second description only, so the third chip
    // is sound again.
    const std::vector<DialogueStep> steps = {
        {kPrompt, insert("state=chip2.hex\n" + kStuckWord0), "\n"},
        {kPrompt, insert("state=chip3.hex\n"), "\n"},
        {kPrompt, nullptr, "q\n"},
    };
    const RunResult r =
        inst.dialogue({"--log", "log.jsonl", "--serial=serial.cfg", "--repeat", "prog", "/16F84A", "/P", "/V"}, steps);
    // One failed chip decides the status of the whole run, even though the last chip passed.
    EXPECT_EQ(r.status, 1) << r.output;
    // Q is not echoed in the captured output, so the summary follows the prompt on the same line.
    EXPECT_TRUE(r.output.ends_with(kPrompt + "3 chips: 2 passed, 1 failed\n")) << r.output;
    EXPECT_EQ(occurrences(r.output, "Serial number replaces the file's content at 0x4200 (2 bytes)\n"), 1u)
        << r.output;

    const std::vector<std::string> lines = logLines();
    // Must stop the test on a wrong count, since the loop below uses the line's index for the
    // three expected entries.
    ASSERT_EQ(lines.size(), 3u) << readFile(inst / "log.jsonl");
    // The serial column shows when a number is used up: chip 1 passes with 1000, chip 2 fails with
    // 1001, so chip 3 gets 1001 again.
    const struct {
        const char* result;
        int status;
        int serial;
        int mismatches;
    } expected[] = {{"pass", 0, 1000, 0}, {"mismatch", 1, 1001, 1}, {"pass", 0, 1001, 0}};
    const std::set<std::string> fields = {"time", "chip", "devid", "revision", "file", "file_checksum",
                                          "operations", "voltages", "mismatches", "cycle_counter", "calibration",
                                          "serial", "chip_checksum", "result", "status"};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        JsonValue line;
        ASSERT_TRUE(parseJson(lines[i], line));
        ASSERT_EQ(line.kind, JsonValue::object);
        // The names are compared as a set, so a missing field and an unexpected one both fail,
        // while their order is free.
        std::set<std::string> names;
        for (const auto& [name, value] : line.fields) names.insert(name);
        EXPECT_EQ(names, fields);
        EXPECT_EQ(line.fields["result"].text, expected[i].result);
        EXPECT_EQ(line.fields["status"].numberValue, expected[i].status);
        EXPECT_EQ(line.fields["serial"].numberValue, expected[i].serial);
        // Only a lower bound: the stuck chip must report at least one mismatch, and the exact
        // number is left open.
        EXPECT_GE(line.fields["mismatches"].numberValue, expected[i].mismatches);
        EXPECT_EQ(line.fields["chip"].text, "16f84a");
        EXPECT_EQ(line.fields["devid"].text, "0x0560");
        EXPECT_EQ(line.fields["file"].text, "prog.hex");
        // One entry each for /P and /V.
        EXPECT_EQ(line.fields["operations"].items.size(), 2u);
        // The time differs on each run, so only its length is checked, 25 characters with the zone
        // offset.
        EXPECT_EQ(line.fields["time"].text.size(), std::string("2024-01-01T00:00:00+00:00").size());
        // The number sits in EEPROM, outside the checksum: a good chip reads as the file.
        if (expected[i].status == 0) {
            EXPECT_EQ(line.fields["chip_checksum"].text, line.fields["file_checksum"].text);
            EXPECT_EQ(line.fields["voltages"].items.size(), 4u);
        }
    }
    // The numbers read back from the chips that passed; the failed chip consumed none.
    EXPECT_EQ(eepromWord("chip1.hex", 0) << 8 | eepromWord("chip1.hex", 1), 1000);
    // Big-endian: cell 0 holds the high byte. 1001 is 0x03E9, so the cells read 0x03 and 0xE9, and
    // the shift is applied before the OR.
    EXPECT_EQ(eepromWord("chip3.hex", 0) << 8 | eepromWord("chip3.hex", 1), 1001);
    // Two chips passed, so the counter moved from 1000 to 1002. The next check makes sure that
    // rewriting the file kept the operator's comment line.
    EXPECT_NE(readFile(inst / "serial.cfg").find("\nnext=1002\n"), std::string::npos) << readFile(inst / "serial.cfg");
    EXPECT_NE(readFile(inst / "serial.cfg").find("; where the number goes\n"), std::string::npos);
}

// End of input at the prompt stops like Q; little-endian numbers in steps of 5.
TEST_F(Production, RepeatEndsAtEndOfInput) {
    board("");
    // The start value is given in hex but is written back in decimal: 0x1234 is 4660, and one
    // passed chip adds the step of 5, giving 4665. Little order puts 0x34 in cell 0 and 0x12 in
    // cell 1.
    writeFile(inst / "serial.cfg", "at=0x4200\nbytes=2\norder=little\nnext=0x1234\nstep=5\n");
    const RunResult r = run({"--repeat", "--serial", "serial.cfg", "prog", "/16F84A", "/P"});
    EXPECT_EQ(r.status, 0) << r.output;
    // Unlike after Q, a newline comes before the summary, because no Enter ended the prompt's
    // line.
    EXPECT_TRUE(r.output.ends_with(kPrompt + "\n1 chips: 1 passed, 0 failed\n")) << r.output;
    EXPECT_EQ(eepromWord("chip1.hex", 0), 0x34);
    EXPECT_EQ(eepromWord("chip1.hex", 1), 0x12);
    EXPECT_NE(readFile(inst / "serial.cfg").find("next=4665\n"), std::string::npos) << readFile(inst / "serial.cfg");
}

// An interrupted run must still append its line to the log and must leave the serial number for
// the next chip. This serial.cfg gives only the address and the number, so the run also has to
// manage without bytes, order and step.
TEST_F(Production, InterruptedChipHasItsLogLine) {
    board("signalcycles=5\n");
    writeFile(inst / "serial.cfg", "at=0x4200\nnext=7\n");
    const RunResult r = run({"--log", "log.jsonl", "--serial", "serial.cfg", "prog", "/16F84A", "/P"});
    // 130 follows the shell convention of 128 plus the signal number, here 2 for SIGINT.
    EXPECT_EQ(r.status, 130) << r.output;
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    JsonValue line;
    ASSERT_TRUE(parseJson(lines[0], line)) << lines[0];
    EXPECT_EQ(line.fields["result"].text, "interrupted");
    EXPECT_EQ(line.fields["status"].numberValue, 130);
    EXPECT_NE(readFile(inst / "serial.cfg").find("next=7\n"), std::string::npos) << "an interrupted chip uses no number";
}

// Faults in the options, the log path or the serial file have to be found before the chip is
// touched, since a chip programmed first could end up without its log line or number.
TEST_F(Production, RunsThatCannotKeepTheirRecordDoNotStart) {
    board("");
    // Two bytes hold at most 65535, so 70000 cannot be stored.
    writeFile(inst / "serial.cfg", "at=0x4200\nbytes=2\nnext=70000\n");
    // Byte address 0x4300 is word 0x2180, EEPROM cell 128, while the 16F84A has 64 cells.
    writeFile(inst / "outside.cfg", "at=0x4300\nbytes=2\nnext=1\n");
    // The first row logs into a directory "no" that the test never creates, so the log cannot be
    // opened.
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"--log", (inst / "no" / "log.jsonl").string(), "prog", "/16F84A", "/P"}, "Log file "},
        {{"--serial", "serial.cfg", "prog", "/16F84A", "/P"}, "serial.cfg: next=70000 does not fit in bytes=2\n"},
        {{"--serial", "outside.cfg", "prog", "/16F84A", "/P"}, "outside.cfg: at=0x4300 with bytes=2 reaches beyond"},
        {{"--serial", "missing.cfg", "prog", "/16F84A", "/P"}, "missing.cfg: cannot be read\n"},
        {{"--repeat", "prog", "/16F84A"}, "--repeat needs /P or /V\n"},
        {{"--nosuch", "prog"}, "Unknown option --nosuch (tolbrun --help lists the options)\n"},
        {{"prog", "--log"}, "Option --log needs a value\n"},
        {{"--quiet=yes", "prog"}, "Option --quiet takes no value\n"},
    };
    for (const auto& c : cases) {
        // Removed so that the count below speaks of this run and not of an earlier one.
        fs::remove(inst / "simboard.log");
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << "\n" << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        // A run that stops this early may leave no log at all, so a negative total is accepted as
        // well as 0.
        EXPECT_LE(testing_support::boardLogTotal(inst / "simboard.log", "words programmed"), 0) << "the chip untouched";
        EXPECT_EQ(r.output.find("Programming/Verifying"), std::string::npos) << r.output;
    }
}

// The loud run is the control: it proves that the progress texts do appear without --quiet, so
// their absence afterwards means something.
TEST_F(Production, QuietRunHoldsNoProgressLine) {
    board("");
    const RunResult loud = run({"prog", "/16F84A", "/P", "/V"});
    // The second run has to start from a fresh chip as the first did, not from one that is already
    // programmed.
    fs::remove(inst / "chip1.hex");
    const RunResult quiet = run({"--quiet", "prog", "/16F84A", "/P", "/V"});
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_NE(loud.output.find("Writing at adress: "), std::string::npos);
    EXPECT_NE(loud.output.find("Checking at adress: "), std::string::npos);
    // The two trailing spaces tell the progress form of these lines from the plain results, which
    // the checks below require even in a quiet run.
    for (const char* progress : {"at adress: ", "Done.  ", "Writing complete.  "})
        EXPECT_EQ(quiet.output.find(progress), std::string::npos) << progress << "\n" << quiet.output;
    EXPECT_NE(quiet.output.find("Writing complete.\n"), std::string::npos) << quiet.output;
    EXPECT_NE(quiet.output.find("\nVdd = 5.5\nDone.\n"), std::string::npos) << quiet.output;
}

TEST_F(Production, HelpVersionAndTheEndOfOptions) {
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("  --log FILE       append one JSON line per chip to FILE\n"), std::string::npos);
    EXPECT_NE(help.output.find("  130  interrupted\n"), std::string::npos);
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix and
    // leaves the last part of the version open.
    EXPECT_EQ(version.output.rfind("tolbrun 5.1.", 0), 0u) << version.output;
    EXPECT_NE(version.output.find(" (commit "), std::string::npos) << version.output;

    board("");
    // The name begins like an option. Only the "--" before it makes the program take it as a file
    // instead of refusing it as it does --nosuch.
    writeFile(inst / "--x.hex", readFile(fixture("blink84")));
    const RunResult dashed = run({"--", "--x.hex", "/16F84A", "/P"});
    EXPECT_EQ(dashed.status, 0) << dashed.output;
    EXPECT_NE(dashed.output.find("Loading file - OK\n"), std::string::npos) << dashed.output;
}

}  // namespace
