// Interrupts at many points of EA, EP and W on the simulated board (which signals the process
// after a set number of port writes or programming cycles): the chip keeps its calibration and
// its counter, the board ends powered down with the port released, the status is 130. A killed
// run leaves a recovery file that the next write uses; a closed standard output ends an
// operation like an interrupt, with status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "support/Harness.h"
#include "support/HexBytes.h"

using testing_support::boardLogTotal;
using testing_support::chipStateWord;
using testing_support::fixture;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

namespace {

constexpr int kOsccal = 0x34A5;
constexpr int kBandgap = 0x2000;
constexpr int kCounterWord = 0x2003;

struct Target {
    const char* chip;       // simboard.cfg and pic.cfg name
    const char* hex;        // fixture written first, and by W
    int wiring;             // the chip type's pinout
    int osccalAddress;      // 0: no calibration to keep
};

struct Case {
    Target target;
    const char* command;  // "ea", "ep" or "w"
    bool adapter = false;  // through access=ftdi and the stand-in of libftdi1
};

std::string boardConfig(const Target& t, const std::string& extra) {
    return std::string("chip=") + t.chip + "\nwiring=" + std::to_string(t.wiring) +
           "\nport=378\nstate=simchip.hex\nlog=simboard.log\nvdd=58,73,88,102,117,131,146,160\nosccal=34a5\n"
           "bandgap=2000\ntimescale=0.1\n" + extra;
}

class Board {
public:
    explicit Board(const Target& t, bool adapter = false) : target(t) {
        writeFile(inst / "prog.hex", readFile(fixture(t.hex)));
        if (adapter) testing_support::useAdapter(inst);
    }

    RunResult run(const std::string& command, const std::string& extra = "") {
        writeFile(inst / "simboard.cfg", boardConfig(target, extra));
        std::error_code ignored;
        std::filesystem::remove(inst / "simboard.log", ignored);
        if (command == "w") return inst.run({"prog", std::string("/") + target.chip, "/P"});
        return inst.run({"prog", std::string("/") + target.chip}, command + "\nq\n");
    }
    int word(int address) const { return chipStateWord(inst / "simchip.hex", address); }
    std::string log() const { return readFile(inst / "simboard.log"); }
    long total(const char* name) const { return boardLogTotal(inst / "simboard.log", name); }
    void saveChip() { chip = readFile(inst / "simchip.hex"); }
    void restoreChip() const { writeFile(inst / "simchip.hex", chip); }
    bool recoveryFilePresent() const { return std::filesystem::exists(inst / "recovery.cfg"); }

    // The calibration and the counter are as before; the counter advanced by at most one.
    void expectChipIntact(int counterBefore, const std::string& where) const {
        SCOPED_TRACE(where);
        if (target.osccalAddress) {
            EXPECT_EQ(word(target.osccalAddress), kOsccal);
            EXPECT_EQ(word(0x2007) & 0x3000, kBandgap);
        }
        const int counter = word(kCounterWord);
        EXPECT_TRUE(counter == counterBefore || counter == counterBefore + 1) << counter;
    }
    // The program powered the board down after it last came on, before it closed the port
    // (the totals are written at the close; the board itself cuts the power at a close that
    // finds it on); no protocol or timing rule was broken.
    void expectBoardReleased(const std::string& where) const {
        SCOPED_TRACE(where);
        const std::string text = log();
        const size_t on = text.rfind("power on");
        EXPECT_TRUE(on == std::string::npos || text.find("power off\n", on) != std::string::npos) << text;
        EXPECT_EQ(text.find("power off (port closed)"), std::string::npos) << text;
        EXPECT_NE(text.find("totals:"), std::string::npos) << text;
        EXPECT_EQ(total("violations"), 0) << text;
    }

    Installation inst{true};

private:
    Target target;
    std::string chip;
};

const Target k12F675{"12f675", "blink675", 1, 0x3FF};
const Target k16F877{"16f877", "hex_f877", 2, 0};
const Target k16F84A{"16f84a", "blink84", 1, 0};
const Target k16F77{"16f77", "p14_f77", 2, 0};  // EP takes the configuration area too
const Target k18F452{"18f452", "blink452", 2, 0};

class InterruptedOperation : public testing::TestWithParam<Case> {};

// Points spread over the operation's port writes, and every programming or erase cycle; some
// points bring a second signal during the deferral of the first.
std::vector<std::string> interruptPoints(long writes, long cycles) {
    const char* signals[] = {"int", "term", "hup", "quit"};
    std::vector<std::string> points;
    constexpr int kWritePoints = 7;
    for (int k = 1; k <= kWritePoints; ++k)
        points.push_back("signalwrites=" + std::to_string(writes * k / (kWritePoints + 1)) + "\nsignal=" +
                         signals[k % 4] + "\n");
    for (long c = 1; c <= cycles; ++c) points.push_back("signalcycles=" + std::to_string(c) + "\n");
    points.push_back("signalcycles=1\nsignalwrites=" + std::to_string(writes / 2) + "\n");
    return points;
}

TEST_P(InterruptedOperation, KeepsCalibrationAndCounterAndReleasesTheBoard) {
    const Case& c = GetParam();
    Board board(c.target, c.adapter);
    ASSERT_EQ(board.run("w").status, 0);  // a written chip, counter 1
    ASSERT_EQ(board.run("w").status, 0);  // counter 2
    board.saveChip();
    const int counter = board.word(kCounterWord);
    ASSERT_EQ(counter, 2);

    ASSERT_EQ(board.run(c.command).status, 0);
    const long writes = board.total("port writes");
    const long cycles = std::min<long>(board.total("words programmed") + board.total("erases"), 6);
    board.restoreChip();

    for (const std::string& point : interruptPoints(writes, cycles)) {
        RunResult result = board.run(c.command, point);
        EXPECT_EQ(result.status, 130) << point << result.output;
        EXPECT_NE(result.output.find("\nInterrupted: programmer powered down, port released.\n"), std::string::npos)
            << point << result.output;
        board.expectChipIntact(counter, point);
        board.expectBoardReleased(point);
        EXPECT_FALSE(board.recoveryFilePresent()) << point;
        board.restoreChip();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEraseAndWrite, InterruptedOperation,
                         testing::Values(Case{k12F675, "ea"}, Case{k12F675, "ep"}, Case{k12F675, "w"},
                                         Case{k16F877, "ea"}, Case{k16F877, "ep"}, Case{k16F877, "w"}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.target.chip) + "_" + info.param.command;
                         });

#ifdef SIMFTDI_LIBRARY
// The same over an FT232H: the gathered accesses leave the same safe points.
INSTANTIATE_TEST_SUITE_P(OverTheAdapter, InterruptedOperation,
                         testing::Values(Case{k12F675, "ea", true}, Case{k12F675, "w", true},
                                         Case{k16F877, "ep", true}, Case{k16F877, "w", true}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.target.chip) + "_" + info.param.command;
                         });
#endif

// A batch run stopped by a signal late in its run (the verify sweep of /V and /P /V, the
// read-back of a PIC18 /P): the board is powered down before the port goes, and the line says so.
struct BatchStop {
    Target target;
    const char* switches;  // "/V", "/P /V", "/P"
    const char* signal;
    int percent;           // of the port writes of a whole run
};

class InterruptedBatch : public testing::TestWithParam<BatchStop> {};

std::vector<std::string> batchArgs(const BatchStop& c) {
    std::vector<std::string> args{"prog", std::string("/") + c.target.chip};
    for (const char* at = c.switches; *at;) {
        const char* end = strchr(at, ' ');
        const size_t length = end ? static_cast<size_t>(end - at) : strlen(at);
        args.emplace_back(at, length);
        at += length + (end ? 1 : 0);
    }
    return args;
}

TEST_P(InterruptedBatch, PowersTheBoardDownBeforeThePortIsReleased) {
    const BatchStop& c = GetParam();
    Board board(c.target);
    ASSERT_EQ(board.run("w").status, 0);
    writeFile(board.inst / "simboard.cfg", boardConfig(c.target, ""));
    ASSERT_EQ(board.inst.run(batchArgs(c)).status, 0);
    const long writes = board.total("port writes");
    writeFile(board.inst / "simboard.cfg",
              boardConfig(c.target, "signalwrites=" + std::to_string(writes * c.percent / 100) +
                                        "\nsignal=" + c.signal + "\n"));
    std::filesystem::remove(board.inst / "simboard.log");
    const RunResult result = board.inst.run(batchArgs(c));
    EXPECT_EQ(result.status, 130) << result.output;
    EXPECT_NE(result.output.find("\nInterrupted: programmer powered down, port released.\n"), std::string::npos)
        << result.output;
    EXPECT_NE(board.log().find(std::string("signal ") + c.signal + " after"), std::string::npos) << board.log();
    board.expectBoardReleased(c.switches);
}

INSTANTIATE_TEST_SUITE_P(LateInTheRun, InterruptedBatch,
                         testing::Values(BatchStop{k16F84A, "/V", "int", 60}, BatchStop{k16F84A, "/V", "quit", 80},
                                         BatchStop{k16F84A, "/P /V", "int", 75},
                                         BatchStop{k16F84A, "/P /V", "term", 95},
                                         BatchStop{k18F452, "/P", "int", 75}, BatchStop{k18F452, "/P", "quit", 90}),
                         [](const testing::TestParamInfo<BatchStop>& info) {
                             std::string name = std::string(info.param.target.chip) + "_" + info.param.switches +
                                                "_" + info.param.signal;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(RecoveryFile, KilledAfterTheBulkEraseTheNextWriteRestoresFromIt) {
    Board board(k12F675);
    ASSERT_EQ(board.run("w").status, 0);
    RunResult killed = board.run("w", "signalcycles=1\nsignal=kill\n");
    ASSERT_EQ(killed.status, 128 + 9);
    ASSERT_EQ(board.word(0x3FF), 0x3FFF);  // the erase took the calibration
    ASSERT_TRUE(board.recoveryFilePresent());

    RunResult next = board.run("w");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_NE(next.output.find("Recovery file "), std::string::npos) << next.output;
    EXPECT_NE(next.output.find("Restoring OSCCAL 0x34A5 and bandgap bits 2 from the recovery file"), std::string::npos)
        << next.output;
    EXPECT_NE(next.output.find("Cycle counter 1 restored from the recovery file"), std::string::npos) << next.output;
    EXPECT_EQ(board.word(0x3FF), kOsccal);
    EXPECT_EQ(board.word(0x2007) & 0x3000, kBandgap);
    EXPECT_EQ(board.word(kCounterWord), 2);
    EXPECT_FALSE(board.recoveryFilePresent());
}

TEST(RecoveryFile, ASoundChipDiscardsIt) {
    Board board(k12F675);
    ASSERT_EQ(board.run("w").status, 0);
    writeFile(board.inst / "recovery.cfg", "chip=12f675\nosccal=3480\nbandgap=1000\ncounter=0009\n");
    RunResult result = board.run("ea");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("Recovery file discarded: the chip's OSCCAL 0x34A5 and bandgap bits 2 are intact"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(board.word(0x3FF), kOsccal);
    EXPECT_EQ(board.word(kCounterWord), 1);
    EXPECT_FALSE(board.recoveryFilePresent());
}

// A counter word that does not take: the note keeps the counter for the next run.
TEST(RecoveryFile, StaysWhenTheCounterDoesNotReadBackRight) {
    const Case cases[] = {{k16F877, "ea"}, {k16F77, "ep"}, {k16F77, "w"}, {k16F877, "zx5"}};
    for (const auto& [target, command, adapter] : cases) {
        (void)adapter;
        SCOPED_TRACE(std::string(target.chip) + " " + command);
        Board board(target);
        for (int n = 0; n < 7; ++n) ASSERT_EQ(board.run("w").status, 0);
        ASSERT_EQ(board.word(kCounterWord), 7);
        const RunResult result = board.run(command, "noprogram=2003\n");
        EXPECT_NE(result.output.find("cycle counter not stored: the chip reads 0x"), std::string::npos) << result.output;
        ASSERT_TRUE(board.recoveryFilePresent()) << result.output;
        const std::string counter = std::string(command) == "zx5" ? "0005" : "0007";
        EXPECT_NE(readFile(board.inst / "recovery.cfg").find("chip=" + std::string(target.chip) + "\ncounter=" + counter + "\n"),
                  std::string::npos)
            << readFile(board.inst / "recovery.cfg");
    }
}

// Killed after the bulk erase: the next write restores the counter and removes the note, so
// that the next new chip of the type starts at 1.
TEST(RecoveryFile, GoesOnceItsValuesAreBack) {
    const Case cases[] = {{k16F84A, "ea"}, {k16F877, "ea"}, {k16F77, "ep"}, {k16F84A, "zx9"}};
    for (const auto& [target, command, adapter] : cases) {
        (void)adapter;
        SCOPED_TRACE(std::string(target.chip) + " " + command);
        Board board(target);
        ASSERT_EQ(board.run("w").status, 0);
        ASSERT_EQ(board.run("w").status, 0);
        const RunResult killed = board.run(command, "signalcycles=1\nsignal=kill\n");
        ASSERT_EQ(killed.status, 128 + 9) << killed.output;
        ASSERT_TRUE(board.recoveryFilePresent());
        const std::string counter = std::string(command) == "zx9" ? "9" : "2";
        const RunResult next = board.run("w");
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_NE(next.output.find("Cycle counter " + counter + " restored from the recovery file"), std::string::npos)
            << next.output;
        EXPECT_EQ(board.word(kCounterWord), std::stoi(counter) + 1);
        EXPECT_FALSE(board.recoveryFilePresent()) << readFile(board.inst / "recovery.cfg");

        std::filesystem::remove(board.inst / "simchip.hex");  // a new chip
        const RunResult fresh = board.run("w");
        EXPECT_EQ(fresh.output.find("restored from the recovery file"), std::string::npos) << fresh.output;
        EXPECT_EQ(board.word(kCounterWord), 1);
    }
}

// The note of a 12F675 whose erase was killed stays through the erases of another type.
TEST(RecoveryFile, ANoteOfAnotherChipTypeIsNeverTouched) {
    Board other(k12F675);
    ASSERT_EQ(other.run("w").status, 0);
    ASSERT_EQ(other.run("ea", "signalcycles=1\nsignal=kill\n").status, 128 + 9);
    const std::string note = readFile(other.inst / "recovery.cfg");
    ASSERT_NE(note.find("osccal=34A5\n"), std::string::npos) << note;

    Board board(k16F84A);
    writeFile(board.inst / "recovery.cfg", note);
    ASSERT_EQ(board.run("w").status, 0);
    for (const char* command : {"ea", "ep", "w", "zx4"}) {
        const RunResult result = board.run(command);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(readFile(board.inst / "recovery.cfg").find(note), std::string::npos) << command;
    }
    // A 16F84A killed in its erase adds a note of its own beside the other one.
    ASSERT_EQ(board.run("ea", "signalcycles=1\nsignal=kill\n").status, 128 + 9);
    const std::string both = readFile(board.inst / "recovery.cfg");
    EXPECT_NE(both.find(note), std::string::npos) << both;
    EXPECT_NE(both.find("chip=16f84a\ncounter=0004\n"), std::string::npos) << both;
    const RunResult start = board.run("q");
    EXPECT_NE(start.output.find("of an interrupted erase of a 12f675: OSCCAL 0x34A5, bandgap bits 2,"),
              std::string::npos)
        << start.output;
    EXPECT_NE(start.output.find("of an interrupted erase of a 16f84a: cycle counter 4, used at the next W"),
              std::string::npos)
        << start.output;

    // The 12F675's next write takes its calibration back from the shared file.
    writeFile(other.inst / "recovery.cfg", both);
    const RunResult restored = other.run("w");
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(other.word(0x3FF), kOsccal);
    EXPECT_EQ(readFile(other.inst / "recovery.cfg"), "chip=16f84a\ncounter=0004\n");
}

// A note that cannot be written: the erase does not start, one line says why.
TEST(RecoveryFile, AnEraseWithoutItsNoteIsRefused) {
    struct Blocker {
        const char* made;  // what stands in the way
        const char* reason;
    } blockers[] = {
        {"recovery.cfg.tmp/", "Is a directory"},
        {"recovery.cfg/", "it is a directory"},
        {"recovery.cfg|", "it is a FIFO"},
    };
    for (const Blocker& blocker : blockers) {
        for (const Target& target : {k12F675, k16F84A}) {
            std::string made = blocker.made;
            const char kind = made.back();
            made.pop_back();
            SCOPED_TRACE(std::string(target.chip) + " " + blocker.made);
            Board board(target);
            ASSERT_EQ(board.run("w").status, 0);
            board.saveChip();
            const std::string before = readFile(board.inst / "simchip.hex");
            if (kind == '/') std::filesystem::create_directory(board.inst / made);
            else ASSERT_EQ(mkfifo((board.inst / made).c_str(), 0600), 0);
            const RunResult result = board.run(target.osccalAddress ? "w" : "ea");
            const std::string line = "Erase refused: the recovery file " + (board.inst / "recovery.cfg").string() +
                                     " cannot be written: " + blocker.reason + "\n";
            EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
            EXPECT_EQ(result.output.find("done"), std::string::npos) << result.output;
            EXPECT_EQ(board.total("erases"), 0);
            EXPECT_EQ(readFile(board.inst / "simchip.hex"), before);
            EXPECT_EQ(result.status, 1);  // a prompt session ends with its worst command
        }
    }
}

// A recovery file that is a FIFO or a device is not opened at start-up.
TEST(RecoveryFile, ANonRegularFileIsRefusedWithoutWaiting) {
    struct Odd {
        const char* kind;
        bool fifo;
    } odds[] = {{"a FIFO", true}, {"a device", false}};
    for (const Odd& odd : odds) {
        Board board(k16F84A);
        writeFile(board.inst / "simboard.cfg", boardConfig(k16F84A, ""));
        if (odd.fifo) ASSERT_EQ(mkfifo((board.inst / "recovery.cfg").c_str(), 0600), 0);
        else std::filesystem::create_symlink("/dev/zero", board.inst / "recovery.cfg");
        const RunResult result =
            testing_support::runProcess(board.inst.binary(), {"prog", "/16f84a"}, "q\n", board.inst.dir(), {}, 20);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("Recovery file " + (board.inst / "recovery.cfg").string() +
                                     " cannot be read: it is " + odd.kind + "\n"),
                  std::string::npos)
            << result.output;
    }
}

// A blank chip's erased counter is no count: nothing is said to be restored.
TEST(RecoveryFile, SaysOnlyWhatWasRestored) {
    Board board(k12F675);
    const RunResult killed = board.run("ea", "signalcycles=1\nsignal=kill\n");
    ASSERT_EQ(killed.status, 128 + 9) << killed.output;
    ASSERT_TRUE(board.recoveryFilePresent());
    EXPECT_EQ(readFile(board.inst / "recovery.cfg").find("counter="), std::string::npos);
    const RunResult next = board.run("w");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_NE(next.output.find("Restoring OSCCAL 0x34A5 and bandgap bits 2 from the recovery file"), std::string::npos)
        << next.output;
    EXPECT_EQ(next.output.find("Cycle counter"), std::string::npos) << next.output;
    EXPECT_EQ(board.word(kCounterWord), 1);
    EXPECT_FALSE(board.recoveryFilePresent());
}

// The OSCCAL cell cannot be programmed back, or the chip sits with a lost calibration.
TEST(CalibrationRestore, ADifferenceIsToldWithTheSavedValuesAndFailsTheBatch) {
    struct Fault {
        const char* setting;
        const char* line;
    };
    const Fault faults[] = {
        {"noprogram=3FF\n", "OSCCAL 0x34A5 and bandgap bits 2 not restored: the chip reads 0x3FFF, 2\n"},
        {"osccal=2000\n", "OSCCAL word 0x2000 is not a calibration value; it is kept as it is\n"},
    };
    for (const Fault& fault : faults) {
        Board board(k12F675);
        RunResult result = board.run("w", fault.setting);
        EXPECT_NE(result.output.find(fault.line), std::string::npos) << result.output;
        const bool restoreFails = std::string(fault.line).find("not restored") != std::string::npos;
        EXPECT_EQ(result.status, restoreFails ? 1 : 0) << fault.setting;
        EXPECT_EQ(board.recoveryFilePresent(), restoreFails) << fault.setting;
    }
}

// Standard output a pipe whose reader has gone: the first write fails, the write stops at its
// first safe point.
TEST(ClosedOutput, StopsTheOperationWithStatusOne) {
    Board board(k16F877);
    writeFile(board.inst / "simboard.cfg", boardConfig(k16F877, ""));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        if (chdir(board.inst.dir().c_str()) != 0) _exit(99);
        execl("./tolbrun", "tolbrun", "prog", "/16f877", "/P", static_cast<char*>(nullptr));
        _exit(98);
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(board.total("words programmed"), 0);
    board.expectBoardReleased("closed output");
}

TEST(ClosedOutput, AReaderThatGoesAwayLeavesTheBoardReleased) {
    struct Reader {
        const char* command;
        const char* head;
    } readers[] = {
        {"./tolbrun prog /16f877 /P", "head -1"},
        {"./tolbrun prog /16f877 /P /V", "head -c 1000"},
        {"./tolbrun prog /16f877 /V", "head -c 1000"},
    };
    for (const Reader& reader : readers) {
        Board board(k16F877);
        writeFile(board.inst / "simboard.cfg", boardConfig(k16F877, ""));
        if (std::string(reader.command).find("/P") == std::string::npos) board.run("w");
        std::filesystem::remove(board.inst / "simboard.log");
        const std::string line = std::string("{ ") + reader.command + "; echo $? >status; } | " + reader.head;
        RunResult result = testing_support::runProcess("/bin/sh", {"-c", line}, "", board.inst.dir());
        EXPECT_EQ(result.output.rfind("Fenwax Programmer - Version 5.1\n", 0), 0u) << result.output;
        board.expectBoardReleased(line);
        EXPECT_EQ(readFile(board.inst / "status"), "1\n") << line;
    }
}

}  // namespace
