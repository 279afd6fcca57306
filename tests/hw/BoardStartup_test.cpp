// The real binary on the loop-back test board: start-up, board reset, no board, interrupts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "support/Harness.h"

using namespace testing_support;

namespace {

// The section name is what the /16f84a switch selects, and the start-up output repeats it as
// "16f84a is select", so the three must agree.
const char kPicCfg[] =
    "[16f84a]\r\nfamily=1\r\npinout=1\r\ndelay=8,8,10\r\nprogram=3ff\r\neeprom=3f\r\nconfig=2007\r\n"
    "count=2003\r\nmask=3fff\r\ncheck=5\r\n";
// Four tests build their expected output on this text, three of them comparing the whole output,
// so a change of one character in the program's greeting fails them all.
const char kBanner[] = "Fenwax Programmer - Version 5.1\nLast release - Dec 19 2002\n\nSystem - Linux\n";

// One installation with its own log, so that the accesses of different cases do not mix. The log
// path is built from inst, which must therefore stay declared before it.
struct LoopbackInstall {
    Installation inst{false};
    std::string log = (inst / "board.log").string();

    // Writes both configuration files and puts the board library beside them. The access entry
    // gives the library by bare name, which the program looks up in the installation directory.
    // Each line ends in CR LF, so a test can append a further key.
    explicit LoopbackInstall(const std::string& port = "378", const std::string& access = "library:libloopbackboard.so") {
        writeFile(inst / "fenwax.cfg", "port=" + port + "\r\nvddvar=10,20,30,40,50,60,70,80\r\nmaxerr=100000\r\naccess=" +
                                           access + "\r\n");
        writeFile(inst / "pic.cfg", kPicCfg);
        fs::copy_file(LOOPBACK_LIBRARY, inst / "libloopbackboard.so");
    }
    // The log path goes to the library through the environment. The absent variable is added only
    // on request, because its presence is what takes the board away.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "", bool absent = false) const {
        std::vector<std::string> env = {"LOOPBACK_BOARD_LOG=" + log};
        if (absent) env.push_back("LOOPBACK_BOARD_ABSENT=1");
        return inst.run(args, input, env);
    }
    // Lines come back in the order of the accesses and without their newline; an empty log gives
    // an empty vector, so callers check that before front() or back().
    std::vector<std::string> logLines() const {
        std::istringstream in(readFile(log));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The board's last data and control values, as the log shows them.
struct Lines {
    // -1 means that the register has not been written yet, which keeps it apart from a written 0.
    int data = -1, control = -1;
};

// Replays the first end lines of the log and keeps the latest value of each register. "W 37a 03"
// sets control to 3; "init" and "shutdown" do not fit the pattern and are passed over. The
// addresses are fixed, so this suits only a board configured at port 378.
Lines lastLines(const std::vector<std::string>& log, size_t end) {
    Lines lines;
    for (size_t i = 0; i < end; ++i) {
        unsigned address = 0, value = 0;
        if (sscanf(log[i].c_str(), "W %x %x", &address, &value) != 2) continue;
        if (address == 0x378) lines.data = static_cast<int>(value);
        if (address == 0x37A) lines.control = static_cast<int>(value);
    }
    return lines;
}

TEST(BoardStartup, LoopbackBoardIsFoundAtTheConfiguredPort) {
    LoopbackInstall board;
    RunResult r = board.run({"nofile", "/16f84a"}, "q\n");
    // rfind with position 0 is a prefix test: what the program prints after selecting the chip is
    // left open.
    EXPECT_EQ(r.output.rfind(std::string(kBanner) + "Using port 0x378\n16f84a is select\n", 0), 0u) << r.output;
    const auto log = board.logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "init");
    EXPECT_EQ(log.back(), "shutdown");
}

// The control bits are inverted on the pins. 00 lets the data line go high and 02 pulls it low for
// the presence test; then 02 and 03 lower data and clock before the four writes that clear the
// power lines one by one.
TEST(BoardStartup, ResetSwitchPowersTheBoardDown) {
    LoopbackInstall board;
    RunResult r = board.run({"/s"});
    EXPECT_EQ(r.output, std::string(kBanner) + "Reset programer board.\n\n");
    EXPECT_EQ(r.status, 0);
    const auto log = board.logLines();
    // init, the presence test (two control writes), the power-down, shutdown.
    EXPECT_EQ(log, (std::vector<std::string>{"init", "W 37a 00", "W 37a 02", "W 37a 02", "W 37a 03", "W 378 00",
                                             "W 378 00", "W 378 00", "W 378 00", "shutdown"}));
}

// A configured port is the only one tried, while port 0 goes through the three standard addresses.
// Either way the user gets a single message and the library is still shut down.
TEST(BoardStartup, NoBoardGivesOneMessageAndStatus2) {
    struct Case {
        std::string port;
        std::vector<std::string> probed;  // control registers of the presence tests
    } cases[] = {{"378", {"37a"}}, {"0", {"37a", "27a", "3be"}}};
    for (const auto& c : cases) {
        LoopbackInstall board(c.port);
        RunResult r = board.run({"/s"}, "", true);
        EXPECT_EQ(r.output, std::string(kBanner) + "Error: programmer not found !\n") << c.port;
        EXPECT_EQ(r.status, 2);
        std::vector<std::string> probed;
        // Repeated writes to one register collapse into one entry: "W 37a 00" and "W 37a 02" give
        // just "37a". A write to a data register would add an entry of its own, so the comparison
        // also shows that no power line was touched.
        for (const auto& line : board.logLines())
            if (line.rfind("W ", 0) == 0 && line.substr(2, 3) != (probed.empty() ? "" : probed.back()))
                probed.push_back(line.substr(2, 3));
        EXPECT_EQ(probed, c.probed) << c.port;
        EXPECT_EQ(board.logLines().back(), "shutdown");
    }
}

TEST(BoardStartup, PortThatCannotBeOpenedIsNamed) {
    LoopbackInstall board("378", "library:libmissing.so");
    RunResult r = board.run({"/s"});
    // The message holds the full path, which shows that a bare library name is resolved against
    // the installation directory.
    EXPECT_EQ(r.output, std::string(kBanner) + "Can not open device driver!\n\nPort library " +
                            (board.inst / "libmissing.so").string() + " cannot be loaded.\n");
    EXPECT_EQ(r.status, 2);
}

TEST(BoardStartup, UnknownAccessIsRefused) {
    LoopbackInstall board("378", "parport0");
    RunResult r = board.run({"/s"});
    EXPECT_NE(r.output.find("Unknown port access in fenwax.cfg: access=parport0"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 2);
}

TEST(BoardStartup, TraceKeyWritesTheLinesBesideTheExecutable) {
    LoopbackInstall board;
    // The key is appended to the file the constructor wrote; the blank in the file name checks
    // that the value is taken to the end of the line.
    writeFile(board.inst / "fenwax.cfg", readFile(board.inst / "fenwax.cfg") + "trace=Board Trace.vcd\r\n");
    RunResult r = board.run({"/s"});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string vcd = readFile(board.inst / "Board Trace.vcd");
    // In a VCD file a value change is the new value followed by the identifier declared here, so
    // "0#" below means data_in went low.
    EXPECT_NE(vcd.find("$var wire 1 # data_in $end"), std::string::npos) << vcd;
    // The presence test: data out high, then low; the input follows; power lines off.
    EXPECT_NE(vcd.find("1\"\n"), std::string::npos);
    EXPECT_NE(vcd.find("0\"\n"), std::string::npos);
    EXPECT_NE(vcd.find("0#\n"), std::string::npos);
    EXPECT_NE(vcd.find("0$\n"), std::string::npos);
}

// Program memory full of zeros: on a board without a chip every word is written and fails.
std::string zeroHex() {
    std::string hex;
    char line[64];
    // 0x800 bytes at two bytes a word are 0x400 words, addresses 0 to 0x3FF, which agrees with
    // program=3ff in pic.cfg.
    for (int address = 0; address < 0x800; address += 16) {
        // An Intel HEX checksum is the negated sum of the record's bytes. The type and the data
        // are zero, so only the count and the address add to it: address 0x0010 gives 16 + 0 + 16
        // = 32 and a checksum of E0.
        int sum = 16 + (address >> 8) + (address & 0xFF);
        snprintf(line, sizeof line, ":10%04X00%s%02X\n", address, std::string(32, '0').c_str(), -sum & 0xFF);
        hex += line;
    }
    return hex + ":00000001FF\n";
}

// Reads the whole file again on each call, since the child is still adding to it. The match is by
// substring: "W 37a" accepts a control write of whatever value.
bool logShows(const std::string& file, const std::string& text) {
    return readFile(file).find(text) != std::string::npos;
}

struct Interrupted {
    int status;
    std::string output;
};

// Starts args with standard input held open, waits until the log shows waitFor, sends sig.
Interrupted interrupt(const LoopbackInstall& board, const std::vector<std::string>& args, const std::string& waitFor,
                      int sig) {
    const std::string out = (board.inst / "out.txt").string();
    // The parent keeps the write end open, so a child reading its input waits instead of seeing
    // end of file.
    int input[2];
    EXPECT_EQ(pipe(input), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], 0);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        close(input[1]);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process. 126 and 127 cannot be mistaken for the expected 130.
        if (chdir(board.inst.dir().c_str()) != 0) _exit(126);
        setenv("LOOPBACK_BOARD_LOG", board.log.c_str(), 1);
        // The pointers refer to binary and to the caller's strings, which both live until execv
        // replaces the process; execv needs the null at the end.
        std::vector<char*> argv;
        std::string binary = board.inst.binary().string();
        argv.push_back(binary.data());
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(input[0]);
    // When the text has not appeared after 20 seconds the signal is sent all the same, and the
    // caller's checks report what is wrong.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!logShows(board.log, waitFor) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Lets the program run on for a while, so that the signal does not arrive right at the awaited
    // write.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // Closed only after the child has ended; earlier, a program at its prompt would read end of
    // file and could leave before the signal.
    close(input[1]);
    // Death by a signal is reported as 128 plus its number. For SIGINT that is also 130, so the
    // status alone does not show that the program ended in an orderly way; the message and the log
    // do.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(out)};
}

// "W 378 45" is the end of power-up with pinout 1: 0x40 for the potentiometer's select, 0x01 for
// group A and 0x04 for group B. The prompt case has powered nothing, so it waits for a control
// write only.
TEST(BoardStartup, InterruptPowersDownAndReleasesThePort) {
    struct Case {
        const char* when;
        std::vector<std::string> args;
        std::string waitFor;
        int sig;
    } cases[] = {
        {"writing, Ctrl-C", {"zeros", "/16f84a", "/P"}, "W 378 45", SIGINT},
        {"writing, SIGTERM", {"zeros", "/16f84a", "/P"}, "W 378 45", SIGTERM},
        {"writing, SIGHUP", {"zeros", "/16f84a", "/P"}, "W 378 45", SIGHUP},
        {"at the prompt", {"zeros", "/16f84a"}, "W 37a", SIGINT},
    };
    for (const auto& c : cases) {
        LoopbackInstall board;
        writeFile(board.inst / "zeros.hex", zeroHex());
        Interrupted r = interrupt(board, c.args, c.waitFor, c.sig);
        EXPECT_EQ(r.status, 130) << c.when;
        const std::string message = "\nInterrupted: programmer powered down, port released.\n";
        // Must stop the test here: with shorter output the subtraction below would wrap round and
        // substr would throw.
        ASSERT_GE(r.output.size(), message.size()) << c.when;
        EXPECT_EQ(r.output.substr(r.output.size() - message.size()), message) << c.when;
        const auto log = board.logLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "shutdown") << c.when;
        const Lines after = lastLines(log, log.size());
        // Only the four power lines are tested, as the potentiometer's select in bit 6 may stay
        // high.
        EXPECT_EQ(after.data & 0x0F, 0) << c.when << ": power lines off";
        EXPECT_EQ(after.control & 0x03, 0x03) << c.when << ": clock and data low";
        if (c.args.size() == 3) {
            // It was powered when the signal came, and group B went off before group A.
            size_t groupBOff = 0, lastPowered = 0;
            // Walks back from the end, working out the line states after each entry, until both
            // groups are on. Data values 45, 41, 41, 40, 40 put groupBOff at the second 41 and
            // lastPowered before the first. Entry 0 is "init", so 0 can stand for not found.
            for (size_t i = log.size(); i-- > 0 && !lastPowered;) {
                const Lines at = lastLines(log, i + 1);
                if (at.data >= 0 && (at.data & 0x05) == 0x01 && !groupBOff) groupBOff = i;
                if (at.data >= 0 && (at.data & 0x05) == 0x05) lastPowered = i;
            }
            EXPECT_GT(lastPowered, 0u) << c.when << ": the chip was powered";
            EXPECT_GT(groupBOff, lastPowered) << c.when;
        }
    }
}

}  // namespace
