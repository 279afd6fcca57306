/*
 * Turns the command line into CalibrateOptions and stops at the first argument it can't use.
 * parseOptions walks argv once, sets the flags itself and hands each option with a value to
 * applyOption, where the scan functions convert the text and check its range. A name has to pass
 * takesValue first, because applyOption treats a name it doesn't test for as --measured. The
 * helpers report failure as false, and parseOptions prints the line the user sees.
 */
#include "calibrate/Options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The whole text has to be a number: strtol leaves end at the first character it can't use, so 12x
// and a lone minus sign are refused. A number too large for long comes back as the limit of long
// and fails the range test. value changes only on success. In base 16 the text 378 gives 888.
bool scanInt(const std::string& text, int base, int low, int high, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long number = strtol(text.c_str(), &end, base);
    if (*end != '\0' || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

bool scanVolts(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = strtod(text.c_str(), &end);
    // NaN fails both comparisons and infinity the upper one, so neither gets through although
    // strtod accepts them.
    return *end == '\0' && value > 0 && value < 100;
}

// CODE=VOLTS,CODE=VOLTS,...: at least three readings.
bool scanReadings(const std::string& text, std::vector<MeterReading>& readings) {
    size_t start = 0;
    // With <= a trailing comma yields one more, empty item, which has no = and is refused.
    // Otherwise start ends at size + 1 and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t equals = item.find('=');
        MeterReading reading{};
        if (equals == std::string::npos || !scanInt(item.substr(0, equals), 10, 0, 255, reading.code) ||
            !scanVolts(item.substr(equals + 1), reading.volts))
            return false;
        readings.push_back(reading);
        start = end + 1;
    }
    return readings.size() >= 3;
}

// Applies one option with its value; false when the value does not fit.
bool applyOption(const std::string& name, const std::string& value, CalibrateOptions& options) {
    if (name == "--access") return !(options.access = value).empty();
    if (name == "--port") return scanInt(value, 16, 0, 0xFFFD, options.port);
    // 0 is refused here because in CalibrateOptions it means that the delay is to be measured.
    if (name == "--delay") return scanInt(value, 10, 1, 100000, options.delay);
    if (name == "--wiring") return scanInt(value, 10, 1, 2, options.wiring);
    // Reached for --measured alone while takesValue and the tests above agree, so a new option
    // with a value needs a line in both.
    return scanReadings(value, options.measured);
}

bool takesValue(const std::string& name) {
    for (const char* option : {"--access", "--port", "--delay", "--wiring", "--measured"})
        if (name == option) return true;
    return false;
}

}  // namespace

bool parseOptions(int argc, char** argv, CalibrateOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i], value;
        const size_t equals = name.find('=');
        // The first = splits, so --measured=50=3.1,90=4 keeps 50=3.1,90=4 as its value.
        const bool joined = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (joined) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (!joined && (name == "--help" || name == "-h" || name == "/?")) {
            options.help = true;
            continue;
        }
        // A flag joined to a value, such as --force=1, passes by this branch and ends as an
        // unknown option.
        if (!joined && (name == "--dry-run" || name == "--force")) {
            (name == "--force" ? options.force : options.dryRun) = true;
            continue;
        }
        if (!takesValue(name)) {
            printf("Unknown option: %s (see tolbrun-calibrate --help)\n", argv[i]);
            return false;
        }
        if (!joined) {
            if (i + 1 >= argc) {
                printf("No value after %s (see tolbrun-calibrate --help)\n", name.c_str());
                return false;
            }
            // The next argument is taken whatever it looks like: in --port --force, scanInt gets
            // the text --force and refuses it.
            value = argv[++i];
        }
        if (!applyOption(name, value, options)) {
            printf("Cannot use %s %s (see tolbrun-calibrate --help)\n", name.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

void printCalibrateUsage() {
    printf("Use: tolbrun-calibrate [options]\n"
           "Finds the programmer board, measures the bit-clock delay, calibrates the socket's\n"
           "supply voltage with your multimeter and writes fenwax.cfg for tolbrun.\n"
           "  --access METHOD   port access: ppdev, ppdev:DEVICE, direct, library:PATH,\n"
           "                    inpout or inpout:PATH, ftdi or ftdi:DEVICE (default:\n"
           "                    access= of fenwax.cfg, else the platform's own)\n"
           "  --port ADDR       board address, hexadecimal; 0 searches 378, 278, 3BC\n"
           "                    (default: port= of fenwax.cfg, else search)\n"
           "  --delay N         bit-clock delay in status reads instead of measuring it\n"
           "  --wiring 1|2      socket wiring to power for the meter (default 1)\n"
           "  --measured CODE=VOLTS,CODE=VOLTS,...\n"
           "                    meter readings taken before (at least three); nothing is asked\n"
           "  --dry-run         show the new fenwax.cfg instead of writing it\n"
           "  --force           write fenwax.cfg even where tolbrun reads another one first\n"
           "  --help            this text\n"
           "fenwax.cfg goes where tolbrun reads it: into TOLBRUN_CONFIG_DIR when set; from the\n"
           "package, into /etc/tolbrun/ for root and ~/.config/tolbrun/ for a user; else beside\n"
           "the old file when it may be written, else beside this program, else into the\n"
           "user's directory.\n"
           "Exit status: 0 written, 1 refused or stopped (nothing written), 2 bad usage.\n");
}
