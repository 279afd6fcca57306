#include "calibrate/Calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calibrate/Options.h"
#include "calibrate/SettingsFile.h"
#include "config/ConfigFiles.h"
#include "port/PortBackends.h"
#include "board/ProgrammerBoard.h"
#include "board/Shutdown.h"
#include "platform/ConfigDirs.h"
#include "platform/Platform.h"

namespace {

// Codes set for the meter readings, spread over the potentiometer's range.
constexpr int kReadingCodes[] = {60, 120, 180};
constexpr int kTimingSamples = 101;
constexpr int kReadsPerSample = 100;
constexpr double kClockDelayNs = 1000.0;
constexpr char kNotWritten[] = "Calibration stopped: fenwax.cfg not written.\n";

// A directory a file can be written in, made when it is missing.
bool canWriteIn(const std::string& directory) {
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    const std::string probe = directory + ".tolbrun-calibrate-probe";
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file) return false;
    std::fclose(file);
    std::remove(probe.c_str());
    return true;
}

// The old fenwax.cfg comes from the first of tolbrun's directories that holds it (source).
// The new one goes there when that directory may be written, else into the first that may
// of the executable's and the user's directory (TOLBRUN_CONFIG_DIR alone when it is set).
// False when there is no such directory.
bool findSettings(std::string& source, std::string& target, ProgrammerSettings& settings) {
    std::string executable;
    if (!platform::executableDirectory(executable)) return false;
    const platform::ConfigDirs dirs = platform::configDirs(executable.c_str());
    char found[platform::kConfigDirLength] = {};
    if (loadSettings(dirs, settings, found)) source = found;
    if (!source.empty() && canWriteIn(source)) {
        target = source;
        return true;
    }
    const int writable = platform::configDirRestricted() ? 1 : 2;  // never the system's directory
    for (int i = 0; i < dirs.count && i < writable; ++i) {
        if (!canWriteIn(dirs.dir[i])) continue;
        target = dirs.dir[i];
        return true;
    }
    return false;
}

// Where the new file is read after an older one that tolbrun finds first.
void warnIfShadowed(const std::string& source, const std::string& target) {
    if (source.empty() || source == target) return;
    printf("%sfenwax.cfg cannot be replaced; the new one goes to %s, but tolbrun reads %s first "
           "while that file is there.\n",
           source.c_str(), target.c_str(), source.c_str());
}

std::string readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything the run uses, with the board's objects wired together.
struct Calibration {
    CalibrateOptions options;
    std::string source;     // where the old fenwax.cfg was found (empty: none)
    std::string directory;  // where the new one goes
    std::string oldText;
    ProgrammerSettings settings;
    PortBackends backends;
    ParallelPort port;
    BoardLines lines{port};
    ProgrammerBoard board{lines};
    std::vector<MeterReading> readings;
};

// One answer line without its line end; false at end of input.
bool readAnswer(std::string& answer) {
    fflush(stdout);
    char line[256];
    if (!fgets(line, sizeof line, stdin)) return false;
    answer = line;
    while (!answer.empty() && strchr(" \t\r\n", answer.back())) answer.pop_back();
    const size_t start = answer.find_first_not_of(" \t");
    answer = start == std::string::npos ? "" : answer.substr(start);
    return true;
}

int stopped(Calibration& c, const char* why) {
    c.board.powerDown();
    c.port.close();
    printf("%s\n%s", why, kNotWritten);
    return kCalibrateRefused;
}

// Port access and the board search; false after saying what failed.
bool openBoard(Calibration& c) {
    const ProgrammerSettings& s = c.settings;
    PortAccess* access =
        c.backends.create({s.access, "", s.port, platform::isWindowsNT(), {}, nullptr, s.ftdilib});
    if (!access) return false;
    c.port.attach(access);
    if (!c.port.open()) {
        printf("Can not open device driver!\n");
        if (*access->failureDetail()) printf("%s\n", access->failureDetail());
        return false;
    }
    installInterruptShutdown(c.port, kCalibrateRefused, kNotWritten);
    const char* method = *s.access ? s.access : "the platform default";
    const char* adapter = c.port.adapterName();
    if (!c.board.findBoard(s.port)) {
        if (adapter) printf("No board answered on the %s (port access: %s).\n", adapter, method);
        else if (s.port) printf("No board answered at 0x%03x (port access: %s).\n", s.port, method);
        else printf("No board answered at 0x378, 0x278 or 0x3bc (port access: %s).\n", method);
        if (adapter) printf("Check the cable, the buffer and the board's supply.\n");
        else printf("Check the cable and the board's supply, or name the address with --port.\n");
        c.port.close();
        return false;
    }
    if (adapter) {
        printf("Programmer board found on the %s (port access: %s).\n", adapter, method);
        return true;
    }
    c.settings.port = c.port.base();
    printf("Programmer board found at 0x%03x (port access: %s).\n", c.settings.port, method);
    return true;
}

// Ticks of count status reads; an adapter that gathers them has done them only once the
// lines settled.
int64_t readTicks(Calibration& c, int count) {
    const int64_t start = platform::counterNow();
    c.lines.timingReads(count);
    c.lines.settle();
    return platform::counterNow() - start;
}

// The smallest number of status reads that lasts at least a microsecond, from the median
// time of one read. Over an adapter that gathers its accesses, the time of one read is what
// more reads in one batch add: the round trip of the batch is no part of it.
int measuredDelay(Calibration& c) {
    const double frequency = static_cast<double>(platform::counterFrequency());
    std::vector<int64_t> ticks(kTimingSamples);
    const bool gathered = c.port.gathers();
    for (int64_t& t : ticks) {
        t = gathered ? readTicks(c, 2 * kReadsPerSample) - readTicks(c, kReadsPerSample)
                     : readTicks(c, kReadsPerSample);
    }
    std::nth_element(ticks.begin(), ticks.begin() + kTimingSamples / 2, ticks.end());
    const double readNs = static_cast<double>(ticks[kTimingSamples / 2]) * 1e9 / frequency / kReadsPerSample;
    const int delay = std::max(1, static_cast<int>(std::ceil(kClockDelayNs / std::max(readNs, 1e-3))));
    printf("One status read takes %.3f us (median of %d runs of %d reads): delay=%d, a clock delay of %.2f us.\n",
           readNs / 1000, kTimingSamples, kReadsPerSample, delay, delay * readNs / 1000);
    return delay;
}

// Asks for the meter until it gets a number; false at end of input.
bool askMeter(double& volts) {
    std::string answer;
    for (;;) {
        printf("Meter reads (V): ");
        if (!readAnswer(answer)) return false;
        char* end = nullptr;
        volts = strtod(answer.c_str(), &end);
        if (!answer.empty() && *end == '\0' && volts >= 0) return true;
        printf("Type the voltage the meter shows, e.g. 3.27\n");
    }
}

bool takeReadings(Calibration& c) {
    std::string answer;
    printf("\nRemove any chip from the socket. Put the meter (DC volts) on the socket's supply pin\n"
           "and ground of wiring %d. Press Enter when ready: ",
           c.options.wiring);
    if (!readAnswer(answer)) return false;
    c.board.setPinout(c.options.wiring);
    c.board.powerDown();
    c.board.setVdd(kReadingCodes[0]);
    c.board.powerUp();
    for (int code : kReadingCodes) {
        c.board.setVdd(code);
        printf("Potentiometer code %d.\n", code);
        double volts = 0;
        if (!askMeter(volts)) return false;
        c.readings.push_back({code, volts});
    }
    return true;
}

// Sets each code and lets the user accept it or move it by one; false at end of input.
bool confirmCodes(Calibration& c, SupplyFit& fit) {
    printf("\nNow check each voltage: Enter accepts, + or - moves the code by one.\n");
    std::string answer;
    for (int index = 1; index < kVddCount; ++index) {
        int& code = fit.codes[index];
        for (;;) {
            c.board.setVdd(code);
            printf("%.1f V with code %d (Enter, + or -): ", VddTable[index], code);
            if (!readAnswer(answer)) return false;
            if (answer.empty()) break;
            if (answer == "+" || answer == "-") {
                code = std::clamp(code + (answer == "+" ? 1 : -1), kLowestCode, kHighestCode);
                continue;
            }
            printf("Enter, + or -, please.\n");
        }
    }
    return true;
}

std::string today() {
    const time_t now = static_cast<time_t>(platform::calendarSeconds());
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", localtime(&now));
    return text;
}

int finish(Calibration& c, const SupplyFit& fit, int delay) {
    CalibratedSettings out;
    out.port = c.settings.port;
    out.delay = delay;
    std::copy(std::begin(fit.codes), std::end(fit.codes), out.vddvar);
    out.access = c.options.access;
    out.date = today();
    out.readings = c.readings;
    const std::string text = rewrittenSettings(c.oldText, out);
    if (c.options.dryRun) {
        printf("\nfenwax.cfg would read (--dry-run, nothing written):\n%s", text.c_str());
        return kCalibrateWritten;
    }
    if (!writeSettingsFile(c.directory, text)) return kCalibrateRefused;
    warnIfShadowed(c.source, c.directory);
    const bool backedUp = !c.oldText.empty() && c.source == c.directory;
    printf("\nWrote %sfenwax.cfg%s:\n%s", c.directory.c_str(), backedUp ? " (the old one is fenwax.cfg.bak)" : "",
           text.c_str());
    return kCalibrateWritten;
}

int calibrate(Calibration& c) {
    if (!findSettings(c.source, c.directory, c.settings)) {
        printf("No directory to write fenwax.cfg in: neither this program's nor the user's may be written.\n");
        return kCalibrateRefused;
    }
    if (!c.source.empty()) c.oldText = readWhole(c.source + "fenwax.cfg");
    if (!c.options.access.empty()) snprintf(c.settings.access, sizeof c.settings.access, "%s", c.options.access.c_str());
    if (c.options.port >= 0) c.settings.port = c.options.port;
    if (!openBoard(c)) return kCalibrateRefused;
    c.board.powerDown();
    const int delay = c.options.delay ? c.options.delay : measuredDelay(c);
    if (c.options.delay) printf("Bit-clock delay: delay=%d (--delay).\n", delay);
    c.readings = c.options.measured;
    const bool interactive = c.readings.empty();
    if (interactive && !takeReadings(c)) return stopped(c, "\nEnd of input.");
    SupplyFit fit = fitReadings(c.readings);
    if (!fit.accepted) return stopped(c, fit.refusal.c_str());
    printf("Fit: code = %.3f * V %+.3f\n", fit.slope, fit.offset);
    if (interactive && !confirmCodes(c, fit)) return stopped(c, "\nEnd of input.");
    c.board.powerDown();
    c.port.close();
    return finish(c, fit, delay);
}

}  // namespace

int runCalibrate(int argc, char** argv) {
    Calibration c;
    if (!parseOptions(argc, argv, c.options)) return kCalibrateBadUsage;
    if (c.options.help) {
        printCalibrateUsage();
        return kCalibrateWritten;
    }
    return calibrate(c);
}
