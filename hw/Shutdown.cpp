#include "hw/Shutdown.h"

#include <signal.h>
#include <unistd.h>

#include "hw/BoardLines.h"
#include "hw/ParallelPort.h"
#include "hw/PortBackends.h"
#include "platform/Platform.h"

namespace {

volatile sig_atomic_t backendDepth = 0;
volatile sig_atomic_t shutdownPending = 0;
volatile sig_atomic_t shuttingDown = 0;

constexpr char kMessage[] = "\nInterrupted: programmer powered down, port released.\n";
constexpr int kSwitchWaitUs = 10000;

// The power-down line sequence, with sleeps in place of delayMs (which flushes stdio).
void powerDownLines() {
    parallelPort.setBit(kControlRegister, line::kDataOut);
    parallelPort.setBit(kControlRegister, line::kClock);
    parallelPort.clearBit(kDataRegister, line::kSwitchB1);
    parallelPort.clearBit(kDataRegister, line::kSwitchB2);
    platform::sleepMicroseconds(kSwitchWaitUs);
    parallelPort.clearBit(kDataRegister, line::kSwitchA1);
    parallelPort.clearBit(kDataRegister, line::kSwitchA2);
    platform::sleepMicroseconds(kSwitchWaitUs);
}

void finish() {
    shuttingDown = 1;
    if (parallelPort.isOpen()) {
        powerDownLines();
        parallelPort.close();
    }
    ssize_t ignored = write(STDOUT_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    _exit(kExitInterrupted);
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

void installInterruptShutdown() { platform::onInterrupt(interruptShutdown); }
