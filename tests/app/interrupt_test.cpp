// Interrupts at many points of EA, EP and W on the simulated board (which signals the process
// after a set number of port writes or programming cycles): the chip keeps its calibration and
// its counter, the board ends powered down with the port released, the status is 130. A killed
// run leaves a recovery file that the next write uses; a closed standard output ends an
// operation like an interrupt, with status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // Power went off after it last came on, and the port was closed (the totals are written
    // at the close); no protocol or timing rule was broken.
    void expectBoardReleased(const std::string& where) const {
        SCOPED_TRACE(where);
        const std::string text = log();
        const size_t on = text.rfind("power on");
        EXPECT_TRUE(on == std::string::npos || text.find("power off", on) != std::string::npos);
        EXPECT_EQ(total("violations"), 0) << text;
    }

    Installation inst{true};

private:
    Target target;
    std::string chip;
};

const Target k12F675{"12f675", "blink675", 1, 0x3FF};
const Target k16F877{"16f877", "hex_f877", 2, 0};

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
    Board board(k16F877);
    writeFile(board.inst / "simboard.cfg", boardConfig(k16F877, ""));
    RunResult result = testing_support::runProcess("/bin/sh", {"-c", "./tolbrun prog /16f877 /P | head -1"}, "",
                                                   board.inst.dir());
    EXPECT_EQ(result.output.rfind("Fenwax Programmer - Version 5.1\n", 0), 0u) << result.output;
    board.expectBoardReleased("head -1");
    EXPECT_NE(board.total("port writes"), -1);
}

}  // namespace
