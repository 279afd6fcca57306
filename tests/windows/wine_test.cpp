// tolbrun.exe under wine, with the simulated board as WINIO.dll beside it, against the Linux
// binary with the same board as a shared library: the same sessions must print the same
// transcripts (the platform line aside), end with the same statuses and leave the same chip.
// The board as the InpOut DLL must give what it gives as WINIO.dll.
// scripts/test-windows.sh names the cross build in TOLBRUN_WINDOWS_BUILD; without it the
// suite is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Harness.h"

namespace {

using namespace testing_support;

constexpr char kLinuxLine[] = "System - Linux";
constexpr char kWindowsLine[] = "System - Win NT/2000";

const char* windowsBuild() { return std::getenv("TOLBRUN_WINDOWS_BUILD"); }

#ifdef SIMBOARD_LIBRARY
const char* const kSimboardLibrary = SIMBOARD_LIBRARY;
#else
const char* const kSimboardLibrary = nullptr;
#endif

// Why the suite cannot run here, or nullptr.
const char* missingPiece() {
    if (!windowsBuild()) return "no Windows build named in TOLBRUN_WINDOWS_BUILD";
    if (!kSimboardLibrary) return "no simulated board library in this build";
    return nullptr;
}

// wine's own notes would end up among the program's output.
constexpr char kQuietWine[] = "WINEDEBUG=-all";

fs::path wineProgram() {
    const char* wine = std::getenv("TOLBRUN_WINE");
    return wine && *wine ? fs::path(wine) : fs::path("/usr/bin/wine");
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The console in text mode writes every "\n" as CR LF: undone here, so a "\r\n" the program
// prints itself (which reaches the console as CR CR LF) reads as on Linux again.
std::string fromTextMode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// The platform line goes; so do the minutes and seconds of the timed commands, which are
// calendar time of the run.
std::vector<std::string> comparable(const std::string& transcript, const char* platformLine) {
    std::vector<std::string> lines;
    for (std::string line : splitLines(transcript)) {
        if (line == platformLine) continue;
        for (const char* timed : {"Total write time: ", "Total verify time: "})
            if (line.rfind(timed, 0) == 0) line = std::string(timed) + "(time)";
        lines.push_back(line);
    }
    return lines;
}

// A configuration line as the program matches it: no blanks, lower case (line end dropped).
std::string normalized(const std::string& line) {
    std::string out;
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Value of key in the pic.cfg section of chip, normalised.
std::string chipKey(const std::string& picCfg, const std::string& chip, const std::string& key) {
    bool inSection = false;
    for (const std::string& line : splitLines(picCfg)) {
        const std::string normal = normalized(line);
        if (!normal.empty() && normal[0] == '[') inSection = normal == "[" + chip + "]";
        else if (inSection && normal.rfind(key + "=", 0) == 0) return normal.substr(key.size() + 1);
    }
    return "";
}

// fenwax.cfg with its access line replaced (removed when access is empty).
std::string withAccess(const std::string& fenwax, const std::string& access) {
    std::string out;
    for (const std::string& line : splitLines(fenwax))
        if (normalized(line).rfind("access", 0) != 0) out += line + "\n";
    if (!access.empty()) out += "access=" + access + "\r\n";
    return out;
}

// One installation of either binary: the shipped configuration, a simulated board holding
// a new chip of the given type in the socket wiring pic.cfg names for it, and the HEX file.
class Install {
public:
    Install(bool windows, const std::string& chip, const std::string& hex)
        : windows(windows) {
        const fs::path build = windows ? fs::path(windowsBuild()) : fs::path(TOLBRUN_BUILD_DIR);
        for (const char* name : {"pic.cfg", "simboard.cfg", "fenwax.cfg"})
            fs::copy_file(build / name, temp / name);
        if (windows) {
            fs::copy_file(build / "tolbrun.exe", binary());
            fs::copy_file(build / "WINIO.dll", temp / "WINIO.dll");
            setAccess("");
        } else {
            fs::copy_file(TOLBRUN_BINARY, temp / "tolbrun");
            const fs::path lib = kSimboardLibrary;
            fs::copy_file(lib, temp / lib.filename());
        }
        if (!chip.empty()) {
            const std::string wiring = chipKey(readFile(temp / "pic.cfg"), chip, "pinout");
            writeFile(temp / "simboard.cfg", readFile(temp / "simboard.cfg") + "\nchip=" + chip +
                                                 "\nwiring=" + wiring + "\n");
        }
        if (!hex.empty()) fs::copy_file(fixture(hex), temp / (hex + ".hex"));
    }

    // The Windows binary's access line: empty for none (WINIO.dll beside the binary then).
    void setAccess(const std::string& access) {
        writeFile(home / "fenwax.cfg", withAccess(readFile(home / "fenwax.cfg"), access));
    }
    void removePortLibrary() { fs::remove(home / "WINIO.dll"); }
    // The board as the InpOut DLL under the name file (WINIO.dll gone), its driver open or not.
    void useInpOut(const std::string& access, const std::string& file, bool driverOpen = true) {
        removePortLibrary();
        fs::copy_file(fs::path(windowsBuild()) / "inpoutx64.dll", home / file);
        setAccess(access);
        if (!driverOpen) writeFile(home / "simboard.cfg", readFile(home / "simboard.cfg") + "driver=closed\n");
    }

    // Runs the binary with the current directory workDir (its own directory when empty).
    RunResult run(const std::vector<std::string>& args, const std::string& input,
                  const fs::path& workDir = {}) const {
        const fs::path cwd = workDir.empty() ? home : workDir;
        if (!windows) return runProcess(home / "tolbrun", args, input, cwd);
        std::vector<std::string> wineArgs = {binary().string()};
        wineArgs.insert(wineArgs.end(), args.begin(), args.end());
        RunResult result = runProcess(wineProgram(), wineArgs, input, cwd, {kQuietWine});
        result.output = fromTextMode(result.output);
        return result;
    }

    const fs::path& dir() const { return home; }
    const fs::path& top() const { return temp.path(); }
    fs::path binary() const { return home / exeName; }
    // Renames the Windows binary (wine keeps settings per program name).
    void renameBinary(const std::string& name) {
        fs::rename(binary(), home / name);
        exeName = name;
    }
    // Moves the installation into a subdirectory of the one it was made in.
    void moveTo(const std::string& subdirectory) {
        const fs::path target = temp / subdirectory;
        fs::create_directory(target);
        for (const fs::directory_entry& entry : fs::directory_iterator(home))
            if (entry.is_regular_file()) fs::rename(entry.path(), target / entry.path().filename());
        home = target;
    }

    std::string chipState() const {
        const fs::path state = home / "simchip.hex";
        return fs::exists(state) ? fromTextMode(readFile(state)) : "";
    }

private:
    bool windows;
    std::string exeName = "tolbrun.exe";
    TempDir temp;
    fs::path home = temp.path();
};

void expectSameLines(const std::vector<std::string>& expected,
                     const std::vector<std::string>& actual) {
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i)
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "transcripts differ at line " << i + 1 << ":\n  expected: "
                          << testing::PrintToString(expected[i])
                          << "\n  actual:   " << testing::PrintToString(actual[i]);
            return;
        }
    EXPECT_EQ(expected.size(), actual.size()) << "expected:\n" << joinLines(expected)
                                              << "actual:\n" << joinLines(actual);
}

struct Session {
    const char* name;
    const char* chip;  // chip in the simulated socket, "" to keep the shipped one
    const char* hex;   // fixture copied beside the binary
    std::vector<std::string> args;
    const char* input;
    bool started;                    // gets as far as the platform line
    std::vector<std::string> shown;  // texts the Windows transcript must hold
};

void PrintTo(const Session& s, std::ostream* out) { *out << s.name; }

class WineTranscript : public testing::TestWithParam<Session> {
protected:
    void SetUp() override {
        if (const char* missing = missingPiece()) GTEST_SKIP() << missing;
    }
};

TEST_P(WineTranscript, MatchesTheLinuxBuild) {
    const Session& s = GetParam();
    Install linuxInstall(false, s.chip, s.hex);
    Install windowsInstall(true, s.chip, s.hex);
    const RunResult onLinux = linuxInstall.run(s.args, s.input);
    const RunResult onWindows = windowsInstall.run(s.args, s.input);

    EXPECT_EQ(occurrences(onLinux.output, std::string(kLinuxLine) + "\n"), s.started ? 1 : 0)
        << onLinux.output;
    EXPECT_EQ(occurrences(onWindows.output, std::string(kWindowsLine) + "\n"), s.started ? 1 : 0)
        << onWindows.output;
    for (const std::string& text : s.shown)
        EXPECT_NE(onWindows.output.find(text), std::string::npos)
            << "missing " << testing::PrintToString(text) << " in:\n" << onWindows.output;
    expectSameLines(comparable(onLinux.output, kLinuxLine),
                    comparable(onWindows.output, kWindowsLine));
    EXPECT_EQ(onLinux.status, onWindows.status);
    EXPECT_EQ(linuxInstall.chipState(), windowsInstall.chipState());
}

const char kFound[] = "Using port 0x378\n";
const char kWritten14[] = "Writing complete.      \r";
const char kWritten18[] = "\rWriting config memory   - complete!\n";
const char kVerified[] = "Done.                     \r";

INSTANTIATE_TEST_SUITE_P(
    Sessions, WineTranscript,
    testing::Values(
        Session{"Usage", "", "", {"/?"}, "", false,
                {"\nUse: tolbrun filename[.hex] [/PICType] [/V] [/P] [/R] [/B] [/X]\n"}},
        Session{"Menu", "16f84a", "", {}, "0\n1\nq\n", true, {"No HEX-File to load\n", kFound}},
        Session{"Batch16F84A", "16f84a", "blink84", {"blink84.hex", "/16f84a", "/P", "/V"}, "",
                true, {kFound, kWritten14, kVerified}},
        Session{"Batch12F675", "12f675", "blink675", {"blink675", "/12f675", "/P", "/V"}, "",
                true, {kFound, kWritten14, kVerified}},
        Session{"Batch18F452", "18f452", "blink452", {"blink452", "/18F452", "/p", "/v"}, "", true,
                {kFound, kWritten18, kVerified}},
        Session{"Commands16F84A", "16f84a", "blink84", {"blink84", "/16f84a"},
                "w\nv\nr0,f\nd0,7\ni\nc\nep\nv\nx\nq\n", true, {kWritten14, kVerified}},
        Session{"Commands18F452", "18f452", "blink452", {"blink452", "/18f452"},
                "w\nv\nr0,1f\nd0,7\ni\nc\nea\nv\nq\n", true, {kWritten18, kVerified}}),
    [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

class WinePortLibrary : public testing::Test {
protected:
    void SetUp() override {
        if (const char* missing = missingPiece()) GTEST_SKIP() << missing;
    }
};

TEST_F(WinePortLibrary, MissingLibraryCannotOpenTheDriver) {
    Install install(true, "16f84a", "blink84");
    install.removePortLibrary();
    const RunResult result = install.run({"blink84", "/16f84a", "/P"}, "");
    EXPECT_EQ(result.output.rfind("Fenwax Programmer - Version 5.1\nLast release - Dec 19 2002\n\n"
                                  "System - Win NT/2000\nCan not open device driver!\n\n",
                                  0),
              0u)
        << result.output;
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(install.chipState(), "");
}

// The access line naming the library gives what the default path gives.
TEST_F(WinePortLibrary, AccessLineNamesTheSameLibrary) {
    Install byDefault(true, "16f84a", "blink84");
    Install named(true, "16f84a", "blink84");
    named.setAccess("library:WINIO.dll");
    const char commands[] = "w\ni\nq\n";
    const RunResult a = byDefault.run({"blink84", "/16f84a"}, commands);
    const RunResult b = named.run({"blink84", "/16f84a"}, commands);
    EXPECT_NE(a.output.find(kWritten14), std::string::npos) << a.output;
    expectSameLines(comparable(a.output, kWindowsLine), comparable(b.output, kWindowsLine));
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(byDefault.chipState(), named.chipState());
}

// The board behind the InpOut DLL, by its default name or a named file, writes and verifies
// as behind WINIO.dll.
TEST_F(WinePortLibrary, InpOutWritesAndVerifiesLikeWinIo) {
    const std::vector<std::string> args = {"blink84", "/16f84a", "/P", "/V"};
    Install winio(true, "16f84a", "blink84");
    const RunResult expected = winio.run(args, "");
    ASSERT_NE(expected.output.find(kVerified), std::string::npos) << expected.output;
    for (const auto& [access, file] : {std::pair<std::string, std::string>{"inpout", "inpoutx64.dll"},
                                       {"inpout:MyPort.dll", "MyPort.dll"}}) {
        Install inpout(true, "16f84a", "blink84");
        inpout.useInpOut(access, file);
        const RunResult result = inpout.run(args, "");
        EXPECT_NE(result.output.find(kWritten14), std::string::npos) << access << ":\n" << result.output;
        expectSameLines(comparable(expected.output, kWindowsLine), comparable(result.output, kWindowsLine));
        EXPECT_EQ(result.status, expected.status) << access;
        EXPECT_EQ(inpout.chipState(), winio.chipState()) << access;
    }
}

TEST_F(WinePortLibrary, InpOutFailuresSayWhatToDo) {
    struct Case {
        const char* what;
        const char* file;  // the DLL's name beside the binary, "" for none
        bool driverOpen;
        const char* detail;
    } cases[] = {
        {"driver not open", "inpoutx64.dll", false,
         "InpOut library inpoutx64.dll cannot open its driver: run tolbrun once as administrator so that it can "
         "install it (on Windows 11 with memory integrity (HVCI) or the vulnerable driver blocklist on, the "
         "driver may be blocked).\n"},
        {"no DLL", "", true,
         "InpOut library inpoutx64.dll cannot be loaded: put it beside tolbrun.exe (README.md says where to get "
         "it).\n"},
    };
    for (const Case& c : cases) {
        Install install(true, "16f84a", "blink84");
        install.useInpOut("inpout", *c.file ? c.file : "elsewhere.dll", c.driverOpen);
        const RunResult result = install.run({"blink84", "/16f84a", "/P"}, "");
        EXPECT_EQ(result.output, std::string("Fenwax Programmer - Version 5.1\nLast release - Dec 19 2002\n\n"
                                             "System - Win NT/2000\nCan not open device driver!\n\n") +
                                     c.detail)
            << c.what;
        EXPECT_EQ(result.status, 2) << c.what;
        // The chip was never powered.
        const fs::path log = install.dir() / "simboard.log";
        const std::string events = fs::exists(log) ? readFile(log) : "";
        EXPECT_EQ(events.find("power on"), std::string::npos) << c.what;
    }
}

// Settings, chip table and port library are found beside the binary whatever the current
// directory, also in a directory whose name holds a blank.
TEST_F(WinePortLibrary, FilesBesideTheBinaryFromAnotherDirectory) {
    Install own(true, "16f84a", "blink84");
    Install away(true, "16f84a", "");
    away.moveTo("Fenwax Programmer");
    fs::copy_file(fixture("blink84"), away.top() / "blink84.hex");
    const std::vector<std::string> args = {"blink84", "/16f84a", "/P"};
    const RunResult a = own.run(args, "");
    const RunResult b = away.run(args, "", away.top());
    EXPECT_NE(b.output.find(kWritten14), std::string::npos) << b.output;
    expectSameLines(comparable(a.output, kWindowsLine), comparable(b.output, kWindowsLine));
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(own.chipState(), away.chipState());
}

// wine reports Windows 98 to a program of that name: the other branch of the platform test.
TEST_F(WinePortLibrary, Windows9xLineAndTheSameSession) {
    const std::string name = "tolbrun9x.exe";
    const RunResult setting =
        runProcess(wineProgram(), {"reg", "add", "HKCU\\Software\\Wine\\AppDefaults\\" + name,
                                   "/v", "Version", "/d", "win98", "/f"});
    ASSERT_EQ(setting.status, 0) << setting.output;
    Install nt(true, "16f84a", "blink84");
    Install old(true, "16f84a", "blink84");
    old.renameBinary(name);
    // No port instructions for a 64-bit program: the port library is named instead.
    for (Install* install : {&nt, &old}) install->setAccess("library:WINIO.dll");
    const std::vector<std::string> args = {"blink84", "/16f84a", "/P"};
    const RunResult a = nt.run(args, "");
    const RunResult b = old.run(args, "");
    EXPECT_NE(b.output.find("\nSystem - Win 9X/ME\nUsing port 0x378\n"), std::string::npos)
        << b.output;
    EXPECT_NE(b.output.find(kWritten14), std::string::npos) << b.output;
    expectSameLines(comparable(a.output, kWindowsLine), comparable(b.output, "System - Win 9X/ME"));
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(nt.chipState(), old.chipState());
}

// The Windows binary on a console of its own: wine in the pane of a private tmux server, so
// that typed keys and Ctrl-C reach it as console input events.
class WineConsole {
public:
    WineConsole(const Install& install, const std::string& args)
        : server("tolbrun-wine-" + std::to_string(getpid())) {
        const std::string command = std::string(kQuietWine) + " '" + wineProgram().string() +
                                    "' '" + install.binary().string() + "' " + args +
                                    "; echo EXIT=$?; sleep 600";
        tmux({"new-session", "-d", "-x", "160", "-y", "50", "-c", install.dir().string(), command});
    }
    ~WineConsole() { tmux({"kill-server"}); }

    std::string screen() const { return tmux({"capture-pane", "-p", "-J", "-S", "-"}).output; }

    // Waits until the screen (history included) shows text count times; false on timeout.
    bool waitFor(const std::string& text, int count = 1, int seconds = 60) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (occurrences(screen(), text) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> args = {"send-keys"};
        args.insert(args.end(), keys.begin(), keys.end());
        tmux(args);
    }

private:
    RunResult tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-L", server});
        return runProcess("/usr/bin/tmux", args);
    }

    std::string server;
};

// A HEX file filling the whole program memory of a 16F84A: a write long enough to interrupt.
std::string fullProgram84() {
    std::string hex;
    char record[64];
    for (int address = 0; address < 0x400; address += 8) {
        int sum = 16 + ((address * 2) >> 8) + ((address * 2) & 0xFF);
        int n = snprintf(record, sizeof record, ":10%04X00", address * 2);
        for (int i = 0; i < 8; ++i) {
            const int word = (address + i) & 0x3FFF;
            n += snprintf(record + n, sizeof record - n, "%02X%02X", word & 0xFF, word >> 8);
            sum += (word & 0xFF) + (word >> 8);
        }
        snprintf(record + n, sizeof record - n, "%02X\n", (-sum) & 0xFF);
        hex += record;
    }
    return hex + ":00000001FF\n";
}

// The last power switch event of a simulated board's log ("power on (...)", "power off",
// or "power off (port closed)" when the board had to switch the chip off itself).
std::string lastPowerSwitch(const std::string& log) {
    std::string last;
    for (const std::string& line : splitLines(log))
        if (size_t at = line.find(" ms  power o"); at != std::string::npos)
            last = line.substr(at + 5);
    return last;
}

class WineConsoleInput : public testing::Test {
protected:
    void SetUp() override {
        if (const char* missing = missingPiece()) GTEST_SKIP() << missing;
    }
};

// Ctrl-C in the middle of a write: the board is powered down, the port released, and the
// program ends with status 130.
TEST_F(WineConsoleInput, CtrlCDuringWritePowersTheBoardDown) {
    Install install(true, "16f84a", "");
    writeFile(install.dir() / "full84.hex", fullProgram84());
    WineConsole console(install, "full84 /16f84a");
    ASSERT_TRUE(console.waitFor("Command:")) << console.screen();
    console.keys({"w", "Enter"});
    ASSERT_TRUE(console.waitFor("Writing at adress")) << console.screen();
    console.keys({"C-c"});
    ASSERT_TRUE(console.waitFor("EXIT=")) << console.screen();
    const std::string screen = console.screen();
    EXPECT_NE(screen.find("\nInterrupted: programmer powered down, port released.\nEXIT=130\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Writing complete."), std::string::npos) << screen;
    // The program switched the chip off itself: the board did not have to when the port closed.
    const std::string log = fromTextMode(readFile(install.dir() / "simboard.log"));
    EXPECT_EQ(lastPowerSwitch(log), "power off") << log;
}

// Ctrl-C while the program waits for a command line ends it the same way.
TEST_F(WineConsoleInput, CtrlCAtThePromptEndsTheProgram) {
    Install install(true, "16f84a", "blink84");
    WineConsole console(install, "blink84 /16f84a");
    ASSERT_TRUE(console.waitFor("Command:")) << console.screen();
    console.keys({"C-c"});
    ASSERT_TRUE(console.waitFor("EXIT=")) << console.screen();
    const std::string screen = console.screen();
    EXPECT_NE(screen.find("Command:\nInterrupted: programmer powered down, port released.\n"
                          "EXIT=130\n"),
              std::string::npos)
        << screen;
}

// A key typed during a dump ends it after the current cell and stays in the input: it
// begins the next command line.
TEST_F(WineConsoleInput, KeyEndsDumpAndBeginsTheNextLine) {
    Install install(true, "18f452", "blink452");
    WineConsole console(install, "blink452 /18f452");
    ASSERT_TRUE(console.waitFor("Command:")) << console.screen();
    console.keys({"r0,7fff", "Enter"});
    ASSERT_TRUE(console.waitFor("\n0100: ")) << console.screen();
    console.keys({"c"});
    ASSERT_TRUE(console.waitFor("\nCommand:c")) << console.screen();
    console.keys({"Enter"});
    ASSERT_TRUE(console.waitFor("Configuration bits:")) << console.screen();
    ASSERT_TRUE(console.waitFor("\nCommand:", 3)) << console.screen();
    const std::string screen = console.screen();
    EXPECT_EQ(screen.find("\n7FF0: "), std::string::npos) << "the dump ran to its end";
    EXPECT_EQ(screen.find("Unknown command"), std::string::npos) << screen;
}

// tolbrun-calibrate.exe beside tolbrun.exe, with readings given: it finds the board through
// WINIO.dll, writes fenwax.cfg from them and keeps the old one.
TEST_F(WinePortLibrary, CalibrateWithMeasuredReadingsWritesTheSettings) {
    Install install(true, "16f84a", "");
    fs::copy_file(fs::path(windowsBuild()) / "tolbrun-calibrate.exe", install.dir() / "tolbrun-calibrate.exe");
    const std::string old = readFile(install.dir() / "fenwax.cfg");
    const RunResult result =
        runProcess(wineProgram(),
                   {(install.dir() / "tolbrun-calibrate.exe").string(), "--measured", "60=2.067,120=4.107,180=6.214"},
                   "", install.dir(), {kQuietWine});
    const std::string output = fromTextMode(result.output);
    EXPECT_EQ(result.status, 0) << output;
    EXPECT_NE(output.find("Programmer board found at 0x378"), std::string::npos) << output;
    const std::string written = readFile(install.dir() / "fenwax.cfg");
    EXPECT_NE(written.find("\r\nvddvar=58,73,87,102,116,131,145,160\r\n"), std::string::npos) << written;
    EXPECT_EQ(readFile(install.dir() / "fenwax.cfg.bak"), old);
    // tolbrun.exe reads the new file.
    fs::copy_file(fixture("blink84"), install.dir() / "blink84.hex");
    const RunResult write = install.run({"blink84", "/16f84a", "/P"}, "");
    EXPECT_EQ(write.status, 0) << write.output;
    EXPECT_NE(write.output.find(kWritten14), std::string::npos) << write.output;
}

}  // namespace
