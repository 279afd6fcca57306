// The program on a real terminal (a tmux pane): a key pressed during a long dump stops it
// and starts the next command line, which is then edited as a normal line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ops/dd_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = testing_support::fs;

fs::path findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// One tmux server of its own (socket in the test's directory) with one pane.
class Terminal {
public:
    Terminal(const fs::path& tmux, const fs::path& dir) : tmux(tmux), socket(dir / "tmux.sock"), dir(dir) {}
    ~Terminal() { command({"kill-server"}); }

    testing_support::RunResult command(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-S", socket.string(), "-f", "/dev/null"});
        return testing_support::runProcess(tmux, args, "", dir, {"TERM=xterm"}, 20);
    }

    bool start(const std::string& shellCommand) const {
        return command({"new-session", "-d", "-s", "t", "-x", "100", "-y", "40", "-c", dir.string(),
                        shellCommand})
                   .status == 0;
    }
    void keys(const std::string& text) const { command({"send-keys", "-t", "t", "-l", text}); }
    void key(const std::string& name) const { command({"send-keys", "-t", "t", name}); }
    std::string screen() const { return command({"capture-pane", "-p", "-t", "t"}).output; }

    // Polls the screen until ready(screen) holds; false after the time is up.
    template <class Ready>
    bool waitFor(Ready ready, std::chrono::milliseconds limit = 10s) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ready(screen())) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    fs::path tmux, socket, dir;
};

// The last line of the screen that holds anything.
std::string lastLine(const std::string& screen) {
    std::istringstream in(screen);
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(' ') != std::string::npos) last = line;
    return last;
}

bool atPrompt(const std::string& screen) { return lastLine(screen) == "Command:"; }

std::vector<std::string> screenLines(const std::string& screen) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Address of the last cell a stopped dump shows: its row's label plus the cells after it
// (the echoed key r left out).
int lastCellShown(const std::string& screen) {
    const auto lines = screenLines(screen);
    std::string row;
    for (const std::string& line : lines)
        if (line.find(": ") != std::string::npos) row = line;
    std::erase(row, 'r');
    std::istringstream in(row);
    std::string label, cell;
    in >> label;
    int cells = 0;
    while (in >> cell) ++cells;
    return std::stoi(label, nullptr, 16) + cells - 1;
}

// Label of the first row after the last-but-one prompt.
std::string firstRowAfterPreviousPrompt(const std::string& screen) {
    const auto lines = screenLines(screen);
    int prompts = 0;
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].rfind("Command:", 0) == 0 && ++prompts == 2) {
            for (size_t j = i + 1; j < lines.size(); ++j)
                if (lines[j].find(": ") != std::string::npos) return lines[j].substr(0, 4);
            break;
        }
    }
    return "";
}

// The stty listing the shell writes after the program ended (empty when it never came).
std::string terminalMode(const Terminal& terminal, const fs::path& file) {
    terminal.waitFor([&](const std::string&) {
        return testing_support::readFile(file).find("icanon") != std::string::npos;
    });
    return testing_support::readFile(file);
}

// The program, then the terminal's mode once it has ended; the shell itself outlives a Ctrl-C.
constexpr const char* kSession = "trap '' INT; ./tolbrun prog.hex /16f84a; stty -a > stty.txt; sleep 30";

class DumpOnTerminal : public testing::Test {
protected:
    void SetUp() override {
        tmux = findInPath("tmux");
        if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
        bench.useFixture("dd_84");
    }

    // Starts the session and in it a dump that would not end for hours; true once it shows
    // rows.
    bool startLongDump() {
        // A clock delay of many status reads: one pass over program memory lasts seconds.
        const fs::path fenwax = bench.inst / "fenwax.cfg";
        testing_support::writeFile(fenwax, testing_support::readFile(fenwax) + "delay=3000\r\n");
        terminal = std::make_unique<Terminal>(tmux, bench.inst.dir());
        if (!terminal->start(kSession) || !terminal->waitFor(atPrompt)) return false;
        terminal->keys("r0,3ff");
        terminal->key("Enter");
        return terminal->waitFor([](const std::string& s) { return s.find(": .... .... ") != std::string::npos; });
    }

    std::string screen() const { return terminal ? terminal->screen() : ""; }
    std::string modeAfterProgram() const { return terminalMode(*terminal, bench.inst / "stty.txt"); }

    dd::Bench bench{"16f84a"};
    fs::path tmux;
    std::unique_ptr<Terminal> terminal;
};

TEST_F(DumpOnTerminal, KeyStopsTheDumpAndStartsTheNextCommandLine) {
    bench.run("16f84a", "w\nq\n");
    ASSERT_TRUE(startLongDump()) << screen();
    ASSERT_FALSE(atPrompt(screen()));

    // The key stops it; the prompt follows.
    terminal->keys("r");
    ASSERT_TRUE(terminal->waitFor(atPrompt)) << screen();

    // The rest of the line, with a correction: the line reads r3,4 only when the key began it
    // and the terminal edits lines again.
    terminal->keys("3,5");
    terminal->key("BSpace");
    terminal->keys("4");
    terminal->key("Enter");
    ASSERT_TRUE(terminal->waitFor([](const std::string& s) {
        return s.find("0003: .... 0009\n") != std::string::npos && atPrompt(s);
    })) << screen();
    const std::string shown = screen();
    EXPECT_EQ(shown.find("Unknown command"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Bad parameter"), std::string::npos) << shown;

    terminal->keys("q");
    terminal->key("Enter");
    const std::string mode = modeAfterProgram();
    EXPECT_NE(mode.find(" icanon"), std::string::npos) << mode;
    bench.expectNoViolation();
}

// A key alone and Enter: the bare dump continues at the cell where the key stopped it.
TEST_F(DumpOnTerminal, BareDumpAfterAKeyShowsTheStoppingCellAgain) {
    ASSERT_TRUE(startLongDump()) << screen();
    terminal->keys("r");
    ASSERT_TRUE(terminal->waitFor(atPrompt)) << screen();
    const int stoppedAt = lastCellShown(screen()) & 0x3FF;
    const auto prompts = [](const std::string& s) {
        int n = 0;
        for (const std::string& line : screenLines(s)) n += line.rfind("Command:", 0) == 0;
        return n;
    };
    const int promptsBefore = prompts(screen());
    terminal->key("Enter");
    ASSERT_TRUE(terminal->waitFor([&](const std::string& s) {
        return atPrompt(s) && prompts(s) > promptsBefore && !firstRowAfterPreviousPrompt(s).empty();
    })) << screen();
    char label[8];
    snprintf(label, sizeof label, "%04X", stoppedAt);
    EXPECT_EQ(firstRowAfterPreviousPrompt(screen()), label) << screen();
}

// Interrupted in the middle of a dump, the program leaves the terminal editing lines.
TEST_F(DumpOnTerminal, InterruptDuringADumpRestoresTheTerminal) {
    ASSERT_TRUE(startLongDump()) << screen();
    terminal->key("C-c");
    const std::string mode = modeAfterProgram();
    EXPECT_NE(mode.find(" icanon"), std::string::npos) << mode;
}

}  // namespace
