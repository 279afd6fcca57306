#include <signal.h>

#include "platform/Platform.h"

namespace platform {

namespace {

void (*interruptHandler)() = nullptr;
volatile sig_atomic_t handled = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only the first signal is passed on: a second one never cuts the first one's deferral short.
void onSignal(int) {
    if (handled) return;
    handled = 1;
    if (interruptHandler) interruptHandler();
}

}  // namespace

void onInterrupt(void (*handler)()) {
    interruptHandler = handler;
    handled = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
    // A closed standard output then shows as a failed write instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
