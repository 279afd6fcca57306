/*
 * Powers the board down, closes the port and ends the process when an interrupt arrives.
 * BackendCall objects count the backend calls in progress. An interrupt during one only sets
 * shutdownPending, and the destructor of the outermost object then runs finish(); otherwise the
 * handler runs it at once.
 */
#include "hw/Shutdown.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "hw/BoardLines.h"
#include "hw/ParallelPort.h"
#include "platform/Platform.h"

namespace {

// The one port the handler leaves safe: registered at start-up.
ParallelPort* registeredPort = nullptr;
int exitStatusAfterInterrupt = kExitInterrupted;
const char* interruptNote = "";

volatile sig_atomic_t backendDepth = 0;
volatile sig_atomic_t shutdownPending = 0;
volatile sig_atomic_t shuttingDown = 0;

constexpr char kMessage[] = "\nInterrupted: programmer powered down, port released.\n";
constexpr int kSwitchWaitUs = 10000;

// The power-down line sequence, with sleeps in place of delayMs (which flushes stdio).
void powerDownLines(ParallelPort& port) {
    BoardLines lines(port);
    lines.dataLow();
    lines.clockLow();
    lines.setSwitch(line::kSwitchB1, false);
    lines.setSwitch(line::kSwitchB2, false);
    platform::sleepMicroseconds(kSwitchWaitUs);
    lines.setSwitch(line::kSwitchA1, false);
    lines.setSwitch(line::kSwitchA2, false);
    platform::sleepMicroseconds(kSwitchWaitUs);
}

void finish() {
    // Set before the port is touched: a BackendCall ending during the power-down would otherwise
    // start finish() again while shutdownPending is set, and so would a second interrupt.
    shuttingDown = 1;
    if (registeredPort && registeredPort->isOpen()) {
        powerDownLines(*registeredPort);
        registeredPort->close();
    }
    // write and _exit may be called from a signal handler, unlike printf and exit.
    ssize_t ignored = write(STDOUT_FILENO, kMessage, sizeof kMessage - 1);
    ignored = write(STDOUT_FILENO, interruptNote, strlen(interruptNote));
    (void)ignored;
    _exit(exitStatusAfterInterrupt);
}

}  // namespace

BackendCall::BackendCall() { backendDepth = backendDepth + 1; }

BackendCall::~BackendCall() {
    backendDepth = backendDepth - 1;
    if (backendDepth == 0 && shutdownPending && !shuttingDown) finish();
}

void interruptShutdown() {
    if (shuttingDown) return;
    if (backendDepth > 0) {
        shutdownPending = 1;
        return;
    }
    finish();
}

void installInterruptShutdown(ParallelPort& port, int exitStatus, const char* note) {
    // The handler goes in last, once its data is set. The port and the note are kept by pointer
    // and must outlive it.
    registeredPort = &port;
    exitStatusAfterInterrupt = exitStatus;
    interruptNote = note;
    platform::onInterrupt(interruptShutdown);
}
