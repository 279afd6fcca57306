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
#include "calibrate/SettingsPlace.h"
#include "config/ConfigFiles.h"
#include "board/BoardConnection.h"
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

std::string readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything the run uses, with the board's objects wired together.
struct Calibration {
    CalibrateOptions options;
    SettingsPlace place;
    std::string oldText;
    ProgrammerSettings settings;
    BoardConnection connection;
    ParallelPort& port = connection.port;
    BoardLines& lines = connection.lines;
    ProgrammerBoard& board = connection.board;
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
    const BoardConnection::Opened opened = c.connection.open({s.access, "", s.port, platform::isWindowsNT(), {}, nullptr, s.ftdilib});
    if (opened == BoardConnection::Opened::noAccess) return false;
    if (opened == BoardConnection::Opened::notOpened) {
        printf("Can not open device driver!\n");
        const char* detail = c.connection.access()->failureDetail();
        if (*detail) printf("%s\n", detail);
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
        if (!answer.empty() && *end == '\0' && std::isfinite(volts) && volts > 0) return true;
        printf("Type the voltage the meter shows, e.g. 3.27\n");
    }
}

// Sets the code and asks for the meter; false at end of input.
bool takeReading(Calibration& c, int code, double& volts) {
    c.board.setVdd(code);
    printf("Potentiometer code %d.\n", code);
    return askMeter(volts);
}

// After a refused fit: which reading to take again (its index), or -1 for Enter (stop);
// false at end of input.
bool askRetake(int& index) {
    std::string answer;
    for (;;) {
        printf("Take a reading again: type its code (60, 120 or 180), or Enter to stop: ");
        if (!readAnswer(answer)) return false;
        index = -1;
        if (answer.empty()) return true;
        for (int i = 0; i < static_cast<int>(std::size(kReadingCodes)); ++i)
            if (answer == std::to_string(kReadingCodes[i])) index = i;
        if (index >= 0) return true;
        printf("Type 60, 120 or 180, or Enter to stop.\n");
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
        double volts = 0;
        if (!takeReading(c, code, volts)) return false;
        c.readings.push_back({code, volts});
    }
    return true;
}

// At the terminal a refused fit lets the user take the mistyped reading again, until the
// fit is accepted or the user stops. Returns kGoOn, or the status to end with.
constexpr int kGoOn = -1;
int retakeUntilFitted(Calibration& c, SupplyFit& fit) {
    while (!fit.accepted) {
        printf("%s\n", fit.refusal.c_str());
        int index = -1;
        if (!askRetake(index)) return stopped(c, "\nEnd of input.");
        if (index < 0) return stopped(c, "");
        if (!takeReading(c, kReadingCodes[index], c.readings[index].volts)) return stopped(c, "\nEnd of input.");
        fit = fitReadings(c.readings);
    }
    return kGoOn;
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
                code = std::clamp(code + (answer == "+" ? 1 : -1), kLowestVddCode, kHighestVddCode);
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

// From the moment the new file is in place an interrupt says so, and ends as a written run.
void noteWritten(Calibration& c) {
    static std::string note;  // the handler prints it: it must outlive the run
    note = "Calibration stopped: " + c.place.target + "fenwax.cfg written.\n";
    installInterruptShutdown(c.port, kCalibrateWritten, note.c_str());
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
    const bool replaces = !c.oldText.empty() && c.place.source == c.place.target;
    const bool firstBackup = !std::filesystem::exists(c.place.target + "fenwax.cfg.bak");
    bool written = false;
    {
        // A signal meanwhile takes effect once the new file is in place or gone, and says which.
        InterruptDeferral deferral;
        written = writeSettingsFile(c.place.target, text);
        if (written) noteWritten(c);
    }
    if (!written) return kCalibrateRefused;
    if (c.place.shadowed) printShadowed(c.place, true);
    const char* backup = !replaces      ? ""
                         : firstBackup ? " (the old one is fenwax.cfg.bak)"
                                       : " (fenwax.cfg.bak keeps the first one)";
    printf("\nWrote %sfenwax.cfg%s:\n%s", c.place.target.c_str(), backup, text.c_str());
    return kCalibrateWritten;
}

int calibrate(Calibration& c) {
    if (!findSettingsPlace(c.place, c.settings)) return kCalibrateRefused;
    if (c.place.shadowed) {
        printShadowed(c.place, false);
        if (!c.options.force) {
            printf("%s", kNotWritten);
            return kCalibrateRefused;
        }
    }
    if (!c.place.source.empty()) c.oldText = readWhole(c.place.source + "fenwax.cfg");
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
    if (interactive && !fit.accepted) {
        const int status = retakeUntilFitted(c, fit);
        if (status != kGoOn) return status;
    }
    if (!fit.accepted) return stopped(c, fit.refusal.c_str());
    printf("Fit: code = %.3f * V %+.3f\n", fit.slope, fit.offset);
    if (interactive && !confirmCodes(c, fit)) return stopped(c, "\nEnd of input.");
    // Codes moved at the check must still be what tolbrun takes.
    const std::string refusal = vddvarRefusal(fit.codes);
    if (!refusal.empty()) return stopped(c, refusal.c_str());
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
