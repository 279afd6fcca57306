// The long options, which say how the program runs and reports (the slash switches say what
// is done to the chip): --help, --version, --quiet, --log FILE, --serial FILE, --repeat.
#pragma once
#include <string>
#include <vector>

struct RunOptions {
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool repeat = false;
    std::string logFile;     // empty: no log
    std::string serialFile;  // empty: no serial numbers
};

// Takes the long options (--name, --name=VALUE, --name VALUE; "--" ends them) out of argv;
// rest gets argv[0] and the other arguments in order, for the slash-switch parser. False,
// after printing why, on an unknown option or a value missing or not wanted.
bool takeLongOptions(int argc, char** argv, RunOptions& options, std::vector<char*>& rest);

// --help: the usage, one line per option, the exit statuses.
void printOptionHelp();
// --version: "tolbrun 5.1.x (commit ...)".
void printVersion();
