// tolbrun-calibrate against the simulated board with an empty socket, the user played through
// a terminal or standard input: the meter is the simulated board's meter file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <sstream>

#include "calibrate/Terminal.h"
#include "support/Harness.h"

namespace {

using namespace testing_support;

// Runs the calibration program in a scratch directory in one of three ways: on a pseudo-terminal
// when the replies depend on what is shown, with all answers prepared on standard input, or with
// the readings on the command line and no questions. The codes it works out are then compared with
// the list the simulated board was given, or with the list a fixed set of readings must produce.
// Runs that stop early are judged by what they leave behind: the old settings file unchanged and,
// where the meter is checked, no voltage on the board.
constexpr char kShippedVdd[] = "58,73,88,102,117,131,146,160";
// Eight codes for 2.0 to 5.5 V in steps of 0.5 V. Here each step is 20 codes, so volts = 1 + code
// / 40, and the calibration's codes 60, 120 and 180 give 2.5, 4.0 and 5.5 V.
constexpr char kStraightVdd[] = "40,60,80,100,120,140,160,180";
// The tests look for this directly after the reason for stopping, with one newline between, so
// nothing may be printed between the two.
constexpr char kStopped[] = "Calibration stopped: fenwax.cfg not written.\n";

// An empty list gives an empty vector. An item that is no number counts as 0, which the comparison
// with the expected codes then shows.
std::vector<int> numbers(const std::string& list) {
    std::vector<int> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return out;
}

// The installation with tolbrun-calibrate beside tolbrun, and a simulated board whose socket
// is empty, with the calibration vdd and a meter file.
class CalibrateInstall {
public:
    // The installation is a member and exists before this body runs, so the program can be copied
    // into it. The shipped simboard.cfg has to be saved before setBoard writes over it.
    explicit CalibrateInstall(const std::string& vdd = kShippedVdd) : vdd(vdd) {
        fs::copy_file(TOLBRUN_CALIBRATE_BINARY, install / "tolbrun-calibrate");
        shippedBoard = readFile(install / "simboard.cfg");
        setBoard("chip=none\n");
    }
    // Starts from the saved shipped text each time, so the extra lines of an earlier call are
    // gone: chip=none from the constructor does not linger beside a later chip=16f84a.
    void setBoard(const std::string& extra) {
        writeFile(install / "simboard.cfg", shippedBoard + "\nvdd=" + vdd + "\nmeter=meter.txt\n" + extra);
    }
    // atof gives 0.0 for text without a number, the same value the tests take as a board without
    // power.
    double meter() const { return std::atof(readFile(install / "meter.txt").c_str()); }
    fs::path calibrate() const { return install / "tolbrun-calibrate"; }
    // The whole input is handed over at once; with the default empty text the first question meets
    // the end of input.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "") const {
        return runProcess(calibrate(), args, input, install.dir());
    }
    std::string settings() const { return readFile(install / "fenwax.cfg"); }
    // The vddvar list of fenwax.cfg.
    std::vector<int> vddvar() const {
        const std::string text = settings();
        // The newline in front keeps the search to the start of a line, so a vddvar inside a
        // comment does not match. It also means that a list on the very first line is not found.
        const size_t at = text.find("\nvddvar=");
        if (at == std::string::npos) return {};
        // 8 is the length of the search text, newline included. The list ends at the carriage
        // return; without one, substr takes the rest of the text.
        return numbers(text.substr(at + 8, text.find('\r', at) - at - 8));
    }

    Installation install;
    std::string vdd;
    std::string shippedBoard;
};

// Plays the user at the terminal: Enter when ready, the meter (plus error) for each reading,
// and at each check + or - until the meter is within 0.02 V of the voltage asked for.
int playUser(Terminal& terminal, const CalibrateInstall& board, double error) {
    // The order matters: waitForEnding returns the index of the prompt, and the replies below are
    // chosen by it.
    const std::vector<std::string> prompts = {"Press Enter when ready: ", "Meter reads (V): ", "(Enter, + or -): "};
    // The limit ends a dialogue that never settles. status() then waits for the program and kills
    // it when its own time is up.
    for (int answers = 0; answers < 100; ++answers) {
        const int prompt = terminal.waitForEnding(prompts);
        if (prompt < 0) break;
        // Left empty, the reply is Enter alone, which answers the ready question and accepts a
        // check.
        char reply[32] = "";
        if (prompt == 1) snprintf(reply, sizeof reply, "%.3f", board.meter() + error);
        if (prompt == 2) {
            const std::string& out = terminal.output();
            // The last line of the output begins with the voltage asked for, and atof stops at the
            // first character after the number. With no newline at all, npos + 1 is 0 and the text
            // is read from its start.
            const double target = std::atof(out.c_str() + out.rfind('\n') + 1);
            const double off = board.meter() - target;
            // On the shipped board the fit gives code 87 for 3.0 V, where the meter shows about
            // 2.967 V: the reply is + and the code becomes 88. The widest step of one code there,
            // 0.5 V over 14 codes or 0.036 V, is smaller than the accepted span of 0.04 V, so the
            // replies cannot swing between + and - for ever.
            snprintf(reply, sizeof reply, "%s", off < -0.02 ? "+" : off > 0.02 ? "-" : "");
        }
        // type() also marks the present end of the output, so the prompt just answered is not
        // matched a second time.
        terminal.type(std::string(reply) + "\n");
    }
    return terminal.status();
}

struct Board {
    const char* name;
    const char* vdd;
    // Added to the three readings but not to the checks. On the straight board 0.01 V is 0.4 of a
    // code, at 40 codes per volt.
    double meterError;
};

// GoogleTest finds this by the type's namespace and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const Board& b, std::ostream* out) { *out << b.name; }

class CalibrateAtTheTerminal : public testing::TestWithParam<Board> {};

TEST_P(CalibrateAtTheTerminal, GivesTheBoardsOwnCodesAndTolbrunThenWritesAChip) {
    CalibrateInstall board(GetParam().vdd);
    const std::string old = board.settings();
    Terminal terminal(board.calibrate(), {}, board.install.dir());
    ASSERT_EQ(playUser(terminal, board, GetParam().meterError), 0) << terminal.output();
    const std::vector<int> written = board.vddvar(), expected = numbers(GetParam().vdd);
    ASSERT_EQ(written.size(), expected.size()) << board.settings();
    // The board's codes are whole numbers and do not lie exactly on a line, so one code either way
    // is accepted.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(written[i], expected[i], 1) << board.settings();
    EXPECT_EQ(readFile(board.install / "fenwax.cfg.bak"), old);
    EXPECT_NE(terminal.output().find("Programmer board found at 0x378"), std::string::npos) << terminal.output();
    EXPECT_EQ(board.meter(), 0.0) << "the board was left powered";

    // The same vdd list with a chip in the socket: tolbrun now sets its voltages by the vddvar
    // just written. The meter is read before this point, while it still shows how the calibration
    // left the board.
    board.setBoard("chip=16f84a\nwiring=1\n");
    fs::copy_file(fixture("blink84"), board.install / "blink84.hex");
    const RunResult run = board.install.run({"blink84", "/16f84a", "/P", "/V"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Writing complete."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Done."), std::string::npos) << run.output;
    const std::string log = readFile(board.install / "simboard.log");
    EXPECT_EQ(log.find("VIOLATION"), std::string::npos) << log;
    // An empty log would pass the check above; this one shows that the chip was really written.
    EXPECT_NE(log.find("program 0x0000"), std::string::npos) << log;
}

// The lambda's result becomes part of the test name, so the names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Boards, CalibrateAtTheTerminal,
                         testing::Values(Board{"Shipped", kShippedVdd, 0.0}, Board{"Straight", kStraightVdd, 0.01}),
                         [](const testing::TestParamInfo<Board>& info) { return std::string(info.param.name); });

#ifdef SIMFTDI_LIBRARY
// Over the FT232H the calibration finds the board on the adapter and keeps its access lines.
TEST(CalibrateOverTheAdapter, GivesTheBoardsOwnCodes) {
    CalibrateInstall board;
    // Has to come before the program starts, because the settings it finds then decide which port
    // access it uses.
    useAdapter(board.install);
    Terminal terminal(board.calibrate(), {}, board.install.dir());
    ASSERT_EQ(playUser(terminal, board, 0.0), 0) << terminal.output();
    EXPECT_NE(terminal.output().find("Programmer board found on the FT232H, serial FT6X9Q2B (port access: ftdi)."),
              std::string::npos)
        << terminal.output();
    const std::vector<int> written = board.vddvar(), expected = numbers(kShippedVdd);
    ASSERT_EQ(written.size(), expected.size()) << board.settings();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(written[i], expected[i], 1) << board.settings();
    EXPECT_NE(board.settings().find("\naccess=ftdi"), std::string::npos) << board.settings();
    EXPECT_NE(board.settings().find("ftdilib=libsimftdi.so"), std::string::npos) << board.settings();
    EXPECT_EQ(board.meter(), 0.0) << "the board was left powered";
}
#endif

// The old file is untouched, nothing else is left beside it, and the board is powered down.
void expectNothingWritten(const CalibrateInstall& board, const std::string& old) {
    EXPECT_EQ(board.settings(), old);
    EXPECT_FALSE(fs::exists(board.install / "fenwax.cfg.bak"));
    // The name of the new file until it is renamed to fenwax.cfg. A run that stops must not leave
    // it behind.
    EXPECT_FALSE(fs::exists(board.install / "fenwax.cfg.new"));
    EXPECT_EQ(board.meter(), 0.0) << "the board was left powered";
}

struct Stopped {
    const char* name;
    // One line for each question in turn. The leading empty line is the Enter at the ready
    // question.
    const char* input;
    // The last text before kStopped. Standard input is no terminal here, so the answers are not
    // echoed and questions follow each other directly in it.
    const char* message;
};

void PrintTo(const Stopped& s, std::ostream* out) { *out << s.name; }

class CalibrateStops : public testing::TestWithParam<Stopped> {};

TEST_P(CalibrateStops, LeavesTheOldFileWithOneLineAndStatus1) {
    CalibrateInstall board;
    const std::string old = board.settings();
    const RunResult run = board.run({}, GetParam().input);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(std::string(GetParam().message) + "\n" + kStopped), std::string::npos) << run.output;
    expectNothingWritten(board, old);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrateStops,
    testing::Values(
        Stopped{"ReadingsGoDown", "\n6.2\n4.1\n2.0\n\n",
                "Refused: the readings do not rise with the code (6.200 V at code 60, 4.100 V at code 120)\n"
                "Take a reading again: type its code (60, 120 or 180), or Enter to stop: "},
        Stopped{"WildlyOffReading", "\n2.067\n4.6\n6.214\n",
                "Refused: the reading at code 60 (2.067 V) lies 0.119 V off the line through all readings (at "
                "most 0.05 V)\nTake a reading again: type its code (60, 120 or 180), or Enter to stop: \n"
                "End of input."},
        Stopped{"OffAgainAfterARetake", "\n2.067\n4.6\n6.214\n120\n4.5\n\n",
                "Potentiometer code 120.\nMeter reads (V): Refused: the reading at code 60 (2.067 V) lies 0.099 V "
                "off the line through all readings (at most 0.05 V)\nTake a reading again: type its code (60, 120 "
                "or 180), or Enter to stop: "},
        Stopped{"EndOfInputAtAReading", "\n2.067\n", "Meter reads (V): \nEnd of input."},
        Stopped{"EndOfInputAtACheck", "\n2.067\n4.107\n6.214\n\n\n", "(Enter, + or -): \nEnd of input."},
        // A reading that is no voltage is asked for again.
        Stopped{"InfiniteReadingAskedAgain", "\n2.067\n4.107\ninf\n",
                "Meter reads (V): Type the voltage the meter shows, e.g. 3.27\nMeter reads (V): \nEnd of input."},
        Stopped{"ZeroReadingAskedAgain", "\n0\n",
                "Meter reads (V): Type the voltage the meter shows, e.g. 3.27\nMeter reads (V): \nEnd of input."},
        // The code for 2.0 V moved up to the one for 2.5 V: no vddvar tolbrun takes.
        Stopped{"CodesMovedOutOfOrder",
                "\n2.067\n4.107\n6.214\n+\n+\n+\n+\n+\n+\n+\n+\n+\n+\n+\n+\n+\n+\n+\n\n\n\n\n\n\n\n\n",
                "Refused: vddvar=73,73,87,102,116,131,145,160 is not eight rising codes, each 1 to 255"}),
    [](const testing::TestParamInfo<Stopped>& info) { return std::string(info.param.name); });

// A typo in one reading asks for that reading again, not for the whole calibration.
TEST(CalibrateRetake, AMistypedReadingIsTakenAgain) {
    CalibrateInstall board;
    // The answers in turn: Enter, three readings with 41.07 typed for 4.107, then 12, which is
    // none of the three codes, then 120 with its new reading, and one Enter for each of the eight
    // checks.
    const RunResult run = board.run({"--delay", "3"}, "\n2.067\n41.07\n6.214\n12\n120\n4.107\n" + std::string(8, '\n'));
    ASSERT_EQ(run.status, 0) << run.output;
    // The fit follows directly on the one new reading, which shows that the other two were not
    // asked for again.
    EXPECT_NE(run.output.find("Take a reading again: type its code (60, 120 or 180), or Enter to stop: Type 60, 120 "
                              "or 180, or Enter to stop.\nTake a reading again: type its code (60, 120 or 180), or "
                              "Enter to stop: Potentiometer code 120.\nMeter reads (V): Fit: "),
              std::string::npos)
        << run.output;
    EXPECT_EQ(board.vddvar(), numbers("58,73,87,102,116,131,145,160")) << run.output;
    // The stamp must hold the reading taken again, not the mistyped one.
    EXPECT_NE(board.settings().find("(code=volts): 60=2.067 120=4.107\r\n"), std::string::npos) << board.settings();
}

// Ctrl-C and SIGTERM at a question: board down, port released, nothing written, status 1.
TEST(CalibrateInterrupted, CtrlCAndSigtermAtAQuestion) {
    // 0 stands for Ctrl-C typed at the terminal; it is not the number of a signal to send.
    for (int how : {0, SIGTERM}) {
        CalibrateInstall board;
        const std::string old = board.settings();
        Terminal terminal(board.calibrate(), {}, board.install.dir());
        ASSERT_EQ(terminal.waitForEnding({"Press Enter when ready: "}), 0) << terminal.output();
        terminal.type("\n");
        ASSERT_EQ(terminal.waitForEnding({"Meter reads (V): "}), 0) << terminal.output();
        // Without power at this point, the zero that expectNothingWritten finds later would prove
        // nothing.
        EXPECT_GT(board.meter(), 1.0) << "the socket is not powered for the meter";
        // The terminal itself turns byte 3 into SIGINT for the program in its foreground; SIGTERM
        // goes straight to the process.
        if (how == 0) terminal.type("\x03");
        else terminal.signal(how);
        // Terminal::status gives 128 plus the signal number for a killed process, 130 or 143 here.
        // A 1 therefore means that the program caught the signal and ended by itself.
        EXPECT_EQ(terminal.status(), 1) << terminal.output();
        EXPECT_NE(terminal.output().find(std::string("\nInterrupted: programmer powered down, port released.\n") +
                                         kStopped),
                  std::string::npos)
            << terminal.output();
        expectNothingWritten(board, old);
    }
}

constexpr char kMeasured[] = "60=2.067,120=4.107,180=6.214";

TEST(CalibrateWithoutATerminal, DryRunShowsTheFileAndWritesNothing) {
    CalibrateInstall board;
    const std::string old = board.settings();
    // With --delay the value in the file is known, so the text below can name delay=3 exactly.
    const RunResult run = board.run({"--measured", kMeasured, "--dry-run", "--delay", "3"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("fenwax.cfg would read (--dry-run, nothing written):\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\ndelay=3\r\nvddvar=58,73,87,102,116,131,145,160\r\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(board.settings(), old);
    EXPECT_FALSE(fs::exists(board.install / "fenwax.cfg.bak"));
}

// Every line but port, delay and vddvar survives, in its place; the stamp holds the readings.
TEST(CalibrateWithoutATerminal, MeasuredWritesAndKeepsTheOtherLines) {
    CalibrateInstall board;
    // The three codes given for vddvar are no full list; the calibration has to replace them all
    // the same.
    writeFile(board.install / "fenwax.cfg", "; my own note\r\nport=378\r\nmaxerr=7\r\ndelay=2\r\n"
                                            "dumpsize=16\r\nvddvar=1,2,3\r\naccess=library:libsimboard.so\r\n");
    const std::string old = board.settings();
    const RunResult run = board.run({"--measured", kMeasured});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string text = board.settings();
    EXPECT_EQ(readFile(board.install / "fenwax.cfg.bak"), old);
    EXPECT_NE(text.find("meter readings (code=volts): 60=2.067 120=4.107"), std::string::npos) << text;
    // A search backwards from position 0 matches only at the start: the user's opening comment
    // stays first and the stamp follows it.
    EXPECT_EQ(text.rfind("; my own note\r\n; tolbrun-calibrate ", 0), 0u) << text;
    const size_t delay = text.find("\r\ndelay=");
    ASSERT_NE(delay, std::string::npos) << text;
    EXPECT_NE(text.find("\r\nport=378\r\nmaxerr=7\r\ndelay="), std::string::npos) << text;
    // The search starts at the delay line because its value is measured in this run and cannot be
    // written into the expected text.
    EXPECT_NE(text.find("\r\ndumpsize=16\r\nvddvar=58,73,87,102,116,131,145,160\r\naccess=library:libsimboard.so\r\n",
                        delay),
              std::string::npos)
        << text;
    // 8 is the length of "\r\ndelay=", so the number is read from just behind the equals sign.
    EXPECT_GE(std::atoi(text.c_str() + delay + 8), 1);
    EXPECT_NE(run.output.find("(the old one is fenwax.cfg.bak):\n" + text), std::string::npos) << run.output;
}

// The new file goes where tolbrun finds the old one: here the user's directory, not the
// executable's.
TEST(CalibrateWithoutATerminal, WritesWhereTolbrunReadsTheOldFile) {
    CalibrateInstall board;
    const fs::path user = board.install / "xdg" / "tolbrun";
    fs::create_directories(user);
    // Moved, not copied, so the user's directory holds the only old file and the calibration has
    // to look for it there.
    fs::rename(board.install / "fenwax.cfg", user / "fenwax.cfg");
    const std::string old = readFile(user / "fenwax.cfg");
    const RunResult run = runProcess(board.calibrate(), {"--measured", kMeasured}, "", board.install.dir(),
                                     {"XDG_CONFIG_HOME=" + (board.install / "xdg").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // A new file beside the executable would be a second fenwax.cfg for tolbrun to find.
    EXPECT_FALSE(fs::exists(board.install / "fenwax.cfg"));
    EXPECT_EQ(readFile(user / "fenwax.cfg.bak"), old);
    EXPECT_NE(readFile(user / "fenwax.cfg").find("\nvddvar=58,73,87,102,116,131,145,160\r\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nWrote " + user.string() + "/fenwax.cfg (the old one is fenwax.cfg.bak):\n"),
              std::string::npos)
        << run.output;
}

// Readings from the command line whose line is not finite, or that no code can give.
TEST(CalibrateWithoutATerminal, MeasuredThatGivesNoUsableCodesIsRefused) {
    // The squares of readings near 1e-300 are 0 in a double, which leaves the slope of the line
    // without a usable divisor. In the second case 60 codes per volt put 5.5 V at 330. In the
    // third, one code per volt puts 2.5 V at 10.5 and 3.0 V at 11, and both become 11.
    const struct {
        const char* measured;
        const char* refusal;
    } cases[] = {
        {"60=1e-300,120=2e-300,180=3e-300", "Refused: no finite line fits the readings"},
        {"60=1.0,120=2.0,180=3.0", "Refused: the code for 5.5 V would be 330, outside 1...255"},
        {"10=2.0,20=12.0,30=22.0",
         "Refused: vddvar=10,11,11,12,12,13,13,14 is not eight rising codes, each 1 to 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        CalibrateInstall board;
        const std::string old = board.settings();
        const RunResult run = board.run({"--measured", c.measured});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string(c.refusal) + "\n" + kStopped), std::string::npos) << run.output;
        // The refusal has to come before any fit is shown.
        EXPECT_EQ(run.output.find("Fit:"), std::string::npos) << run.output;
        expectNothingWritten(board, old);
    }
}

// A signal at the rename that puts the new file in place, just before or just after it: the
// rename is carried out, and the run says the file is written and ends as written.
TEST(CalibrateInterrupted, SignalAtTheFinalRenameSaysTheFileIsWritten) {
    // Before the rename the signal arrives while the old file is still in place, after it when the
    // new one is; the outcome must be the same.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "before the rename" : "after the rename");
        CalibrateInstall board;
        // The preloaded library stands in for rename() and compares the end of the target path, so
        // /fenwax.cfg does not match a rename to fenwax.cfg.bak. The ASan option lets a program
        // built with that sanitizer start although another library is loaded ahead of its runtime.
        std::vector<std::string> env = {std::string("LD_PRELOAD=") + SIGNAL_AT_RENAME_LIBRARY,
                                        "SIGNAL_AT_RENAME=/fenwax.cfg", "ASAN_OPTIONS=verify_asan_link_order=0"};
        // Only the presence of this variable counts, not its value, so it is left out for the
        // other case and not set to 0.
        if (before) env.push_back("SIGNAL_BEFORE_RENAME=1");
        const RunResult run = runProcess(board.calibrate(), {"--measured", kMeasured}, "", board.install.dir(), env);
        EXPECT_NE(run.output.find("\nInterrupted: programmer powered down, port released.\nCalibration stopped: " +
                                  board.install.dir().string() + "/fenwax.cfg written.\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find(kStopped), std::string::npos) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(board.vddvar(), numbers("58,73,87,102,116,131,145,160"));
        EXPECT_FALSE(fs::exists(board.install / "fenwax.cfg.new"));
    }
}

TEST(CalibrateWithoutATerminal, NoBoardAtTheNamedPort) {
    CalibrateInstall board;
    const std::string old = board.settings();
    // The simulated board answers at 378, so nothing is found at 278, and the readings given do
    // not matter.
    const RunResult run = board.run({"--port", "278", "--measured", kMeasured});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Error: programmer not found !\nNo board answered at 0x278 (port access: "
                              "library:libsimboard.so).\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(board.settings(), old);
}

// A package unpacked into a scratch root: tolbrun-calibrate in ROOT/usr/lib/tolbrun/, a
// fenwax.cfg beside it that must never be read, the user's directory in ROOT/home.
class UnpackedPackage {
public:
    UnpackedPackage() {
        fs::create_directories(lib);
        fs::copy_file(TOLBRUN_CALIBRATE_BINARY, lib / "tolbrun-calibrate");
        writeFile(lib / "fenwax.cfg", beside);
        writeFile(root / "simboard.cfg", "chip=none\r\n");
    }
    // The arguments are taken by value because the common ones are added to them. Access, readings
    // and delay all come from the command line, so no question is asked.
    RunResult run(std::vector<std::string> args) const {
        args.insert(args.end(), {"--access", std::string("library:") + SIMBOARD_LIBRARY, "--measured", kMeasured,
                                 "--delay", "3"});
        // The program adds tolbrun to XDG_CONFIG_HOME itself, so it gets the parent of the user's
        // directory.
        return runProcess(program, args, "", root.path(),
                          {"XDG_CONFIG_HOME=" + user.parent_path().string(),
                           "TOLBRUN_SIMBOARD=" + (root / "simboard.cfg").string()});
    }
    // Where the calibration of this process's user goes: the machine's for root.
    fs::path own() const { return geteuid() == 0 ? system : user; }

    // Must stay the first member: the paths below are built from it, in the order they are
    // declared.
    TempDir root;
    const fs::path lib = root / "usr/lib/tolbrun";
    // Not const, unlike the other paths: a test can point it at a copy of the program elsewhere.
    fs::path program = lib / "tolbrun-calibrate";
    const fs::path system = root / "etc/tolbrun";
    const fs::path user = root / "home/.config/tolbrun";
    const std::string beside = "access=library:/nonexistent/beside.so\r\n";
};

TEST(CalibrateThePackage, WritesTheMachinesFileForRootAndTheUsersOtherwiseNeverBesideItself) {
    UnpackedPackage package;
    const RunResult run = package.run({});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(readFile(package.own() / "fenwax.cfg").find("\nvddvar=58,73,87,102,116,131,145,160\r\n"),
              std::string::npos);
    EXPECT_NE(run.output.find("\nWrote " + package.own().string() + "/fenwax.cfg:\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(package.lib / "fenwax.cfg"), package.beside);
    // The program and the fenwax.cfg put there by the constructor: no backup or temporary file has
    // joined them.
    EXPECT_EQ(std::distance(fs::directory_iterator(package.lib), fs::directory_iterator()), 2);
}

// A file tolbrun reads first would hide the new one: refused, unless --force.
TEST(CalibrateShadowed, IsToldAndRefusedUnlessForced) {
    UnpackedPackage package;
    // first is the directory tolbrun reads from, target the one the new calibration goes to. Which
    // two they are depends on whether the test runs as root.
    fs::path first = package.user, target = package.system;
    // The maxerr line marks this file, so that its settings can be recognised in the new one.
    const std::string old = "access=library:" + std::string(SIMBOARD_LIBRARY) + "\r\nmaxerr=7\r\n";
    if (geteuid() == 0) {
        // Root's own file, read before the machine's.
        fs::create_directories(first);
        writeFile(first / "fenwax.cfg", old);
    } else {
        // A user's portable layout: the old file beside a program the user may not write.
        first = package.root / "portable";
        target = package.user;
        fs::create_directories(first);
        package.program = first / "tolbrun-calibrate";
        fs::copy_file(TOLBRUN_CALIBRATE_BINARY, package.program);
        writeFile(first / "fenwax.cfg", old);
        // Done last, since nothing more can be created in the directory afterwards. Root is not
        // held back by such permissions, which is why its case is set up differently.
        fs::permissions(first, fs::perms::owner_write, fs::perm_options::remove);
    }
    const std::string told = "tolbrun reads " + first.string() + "/fenwax.cfg before " + target.string() +
                             "/fenwax.cfg, where the new calibration goes: it would not be used. Remove " +
                             first.string() + "/fenwax.cfg, or write the new file anyway with --force.\n";
    const RunResult refused = package.run({});
    EXPECT_EQ(refused.status, 1) << refused.output;
    // The whole output is compared: the refusal comes before anything else is printed.
    EXPECT_EQ(refused.output, told + kStopped);
    EXPECT_FALSE(fs::exists(target / "fenwax.cfg"));

    const RunResult forced = package.run({"--force"});
    ASSERT_EQ(forced.status, 0) << forced.output;
    // With --force the same text still comes first, now as a warning, and the run goes on.
    EXPECT_EQ(forced.output.rfind(told, 0), 0u) << forced.output;
    EXPECT_NE(forced.output.find("tolbrun reads " + first.string() + "/fenwax.cfg before the new file: remove " +
                                 first.string() + "/fenwax.cfg to use the new calibration.\n"),
              std::string::npos)
        << forced.output;
    // The new file carries over the settings of the one tolbrun reads first, although it is
    // written to another directory.
    EXPECT_NE(readFile(target / "fenwax.cfg").find("\r\nmaxerr=7\r\n"), std::string::npos);
    EXPECT_EQ(readFile(first / "fenwax.cfg"), old);
}

struct Usage {
    std::vector<std::string> args;
    int status;
    // A part of the output is enough; the help text is checked by pieces, one case for each.
    const char* shown;
};

TEST(CalibrateUsage, BadCommandLinesEndWithStatus2) {
    // An option may take its value after an equals sign: --measured=60=2.0,120=4.0 is split at the
    // first one, and the value is refused for having two readings instead of three.
    const std::vector<Usage> cases = {
        {{"--help"}, 0, "Use: tolbrun-calibrate [options]\n"},
        {{"--help"}, 0, "  --access METHOD   port access: ppdev, ppdev:DEVICE, direct, library:PATH,\n"
                        "                    inpout or inpout:PATH, ftdi or ftdi:DEVICE (default:\n"},
        {{"--help"}, 0, "  --force           write fenwax.cfg even where tolbrun reads another one first\n"},
        {{"--bogus"}, 2, "Unknown option: --bogus (see tolbrun-calibrate --help)\n"},
        {{"--wiring", "3"}, 2, "Cannot use --wiring 3 (see tolbrun-calibrate --help)\n"},
        {{"--measured=60=2.0,120=4.0"}, 2, "Cannot use --measured 60=2.0,120=4.0 (see"},
        {{"--measured", "60=2.0,x=4.0,180=6"}, 2, "Cannot use --measured"},
        {{"--delay"}, 2, "No value after --delay (see tolbrun-calibrate --help)\n"},
    };
    // One installation serves all cases, as none of them may write; the comparison after the loop
    // covers them together.
    CalibrateInstall board;
    const std::string old = board.settings();
    for (const Usage& u : cases) {
        const RunResult run = board.run(u.args);
        EXPECT_EQ(run.status, u.status) << u.args[0] << "\n" << run.output;
        EXPECT_NE(run.output.find(u.shown), std::string::npos) << run.output;
    }
    EXPECT_EQ(board.settings(), old);
}

}  // namespace
