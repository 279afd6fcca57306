/*
 * Counts events in a counter the caller owns and, on reaching the limit, saves the chip, logs, and
 * last of all signals its own process.
 */
#include "sim/SimSignal.h"

#include <csignal>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A console's Ctrl-C stands for every signal.
void sendSignal(const std::string&) { GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0); }
#else
void sendSignal(const std::string& name) {
    int number = SIGINT;
    if (name == "term") number = SIGTERM;
    else if (name == "hup") number = SIGHUP;
    else if (name == "quit") number = SIGQUIT;
    else if (name == "kill") number = SIGKILL;
    else if (name == "pipe") number = SIGPIPE;
    kill(getpid(), number);
}
#endif

}  // namespace

void countTowardsSignal(int& events, int limit, const SimConfig& config, SimChip* chip, SimLog& log,
                        const char* what) {
    // Testing for equality fires once: with limit 3 the third event signals and the fourth does
    // nothing. With limit 0 the counter does not move.
    if (limit <= 0 || ++events != limit) return;
    if (chip && !config.state.empty()) chip->saveState(config.state);
    log.event("signal %s after %d %s", config.signal.c_str(), events, what);
    sendSignal(config.signal);
}
