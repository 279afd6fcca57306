/*
 * Splits the arguments into long options, stored in RunOptions, and the rest, which keeps the
 * layout of argv for a later parser. Each option name is checked against kOptions, its value is
 * taken from behind '=' or from the next argument, and setOption stores it. The first bad option
 * prints its reason and ends the scan.
 */
#include "app/Options.h"

#include <cstdio>
#include <cstring>

#include "BuildVersion.h"
#include "app/CommandLine.h"

namespace {

struct OptionSpec {
    const char* name;
    bool takesValue;
};

// A new option needs an entry here, a branch in setOption and a line in printOptionHelp; without
// the branch it would be accepted and have no effect.
constexpr OptionSpec kOptions[] = {{"help", false}, {"version", false}, {"quiet", false},
                                   {"repeat", false}, {"log", true},      {"serial", true}};

const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

void setOption(const std::string& name, const std::string& value, RunOptions& options) {
    if (name == "help") options.help = true;
    else if (name == "version") options.version = true;
    else if (name == "quiet") options.quiet = true;
    else if (name == "repeat") options.repeat = true;
    else if (name == "log") options.logFile = value;
    else if (name == "serial") options.serialFile = value;
}

}  // namespace

bool takeLongOptions(int argc, char** argv, RunOptions& options, std::vector<char*>& rest) {
    // The program name stays at index 0, so real arguments still begin at 1; with argc 0 the list
    // is empty.
    rest.assign(argv, argv + (argc > 0 ? 1 : 0));
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Slash switches and file names pass through in their order, as does everything after a
        // bare "--".
        if (optionsEnded || strncmp(argument, "--", 2) != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        // The marker itself is dropped: "-- --a.hex" leaves only --a.hex as an argument.
        if (argument[2] == '\0') {
            optionsEnded = true;
            continue;
        }
        const char* equals = strchr(argument, '=');
        // Only the first '=' separates, so --log=a=b gives the name log and the value a=b.
        const std::string name = equals ? std::string(argument + 2, equals) : std::string(argument + 2);
        const OptionSpec* option = findOption(name);
        if (!option) {
            printf("Unknown option --%s (tolbrun --help lists the options)\n", name.c_str());
            return false;
        }
        std::string value;
        if (option->takesValue && equals) {
            value = equals + 1;
        } else if (option->takesValue) {
            if (i + 1 >= argc) {
                printf("Option --%s needs a value\n", name.c_str());
                return false;
            }
            // Moves i on as well, so the value is not looked at again as an argument of its own.
            value = argv[++i];
        } else if (equals) {
            printf("Option --%s takes no value\n", name.c_str());
            return false;
        }
        // Catches both --log= and an empty next argument.
        if (option->takesValue && value.empty()) {
            printf("Option --%s needs a value\n", name.c_str());
            return false;
        }
        // Stored at once: a repeated option keeps its last value, and options before a refused one
        // stay set when false is returned.
        setOption(name, value, options);
    }
    return true;
}

void printOptionHelp() {
    printUsage();
    printf("\nOptions:\n");
    printf("  --help           this screen\n");
    printf("  --version        version and commit of this build\n");
    printf("  --quiet          no progress lines\n");
    printf("  --log FILE       append one JSON line per chip to FILE\n");
    printf("  --serial FILE    put the serial number FILE describes into each chip\n");
    printf("  --repeat         with /P: chip after chip until Q\n");
    printf("  --               end of options (a file name may follow that begins with --)\n");
    // The codes are plain text here, so a change to the exit statuses must be repeated in these
    // lines.
    printf("\nExit status:\n");
    printf("  0    everything asked succeeded\n");
    printf("  1    a mismatch, a verify or blank-check failure, a broken-off operation\n");
    printf("  2    start-up or usage\n");
    printf("  3    the device-ID check refused the chip (wrong chip, or no chip answers)\n");
    printf("  4    the chip is code-protected\n");
    printf("  5    the HEX file was refused or could not be read\n");
    printf("  6    port or USB access lost during an operation\n");
    printf("  130  interrupted\n");
}

void printVersion() { printf("tolbrun %s (commit %s)\n", TOLBRUN_VERSION, TOLBRUN_COMMIT); }
