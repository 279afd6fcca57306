// Key test for the dumps. On a terminal the line discipline is switched to single keys
// (canonical input off, echo as it was) while a dump runs, and a waiting key is only looked
// at, never read: the command loop's next line read then begins with it. Standard input that
// is no terminal (a script, a pipe) never reports a key, so scripted dumps run to their end.
// The terminal gets its mode back at the end of the watch, at exit and on an interrupt.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>

#include "platform/Platform.h"

namespace platform {

namespace {

termios savedMode;
volatile sig_atomic_t watching = 0;
bool restoreAtExit = false;

// While watching, the interrupt signals first restore the terminal, then go on to the
// handling they had before (the program's shutdown, or the default action).
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousAction[std::size(kInterruptSignals)];

int signalIndex(int signal) {
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
        if (kInterruptSignals[i] == signal) return static_cast<int>(i);
    return -1;
}

bool isIgnored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

void onInterruptWhileWatching(int signal, siginfo_t* info, void* context) {
    const int i = signalIndex(signal);
    const struct sigaction previous = previousAction[i];
    endKeyWatch();  // also puts the previous actions back
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        raise(signal);  // delivered with its default action once this handler returns
    } else {
        previous.sa_handler(signal);
    }
}

void catchInterrupts() {
    struct sigaction action {};
    action.sa_sigaction = onInterruptWhileWatching;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kInterruptSignals) sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
        sigaction(kInterruptSignals[i], nullptr, &previousAction[i]);
        if (isIgnored(previousAction[i])) continue;  // an ignored signal stays ignored
        sigaction(kInterruptSignals[i], &action, nullptr);
    }
}

void releaseInterrupts() {
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
        if (!isIgnored(previousAction[i])) sigaction(kInterruptSignals[i], &previousAction[i], nullptr);
}

}  // namespace

void beginKeyWatch() {
    if (watching || !isatty(STDIN_FILENO)) return;
    termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    savedMode = mode;
    if (!restoreAtExit) restoreAtExit = std::atexit(endKeyWatch) == 0;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    catchInterrupts();
    watching = 1;
    // TCSANOW: pending input must survive the switch (TCSAFLUSH would drop it).
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) endKeyWatch();
}

bool keyPressed() {
    if (!watching) return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

// Safe to call at any time, also from a signal handler (tcsetattr and sigaction are
// async-signal-safe).
void endKeyWatch() {
    if (!watching) return;
    watching = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    releaseInterrupts();
}

}  // namespace platform
