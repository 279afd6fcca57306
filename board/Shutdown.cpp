#include "board/Shutdown.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/BoardLines.h"
#include "port/BackendCall.h"
#include "port/ParallelPort.h"
#include "platform/Platform.h"

namespace {

// The one port the handler leaves safe: registered at start-up.
ParallelPort* registeredPort = nullptr;
int exitStatusAfterInterrupt = kExitInterrupted;
const char* interruptNote = "";

volatile sig_atomic_t operationDepth = 0;
volatile sig_atomic_t operationInterrupted = 0;
volatile sig_atomic_t shuttingDown = 0;

constexpr char kMessage[] = "\nInterrupted: programmer powered down, port released.\n";
constexpr char kOutputLostMessage[] = "\nStandard output closed: programmer powered down, port released.\n";
constexpr int kSwitchWaitUs = 10000;

// The power-down line sequence, with sleeps in place of delayMs (which flushes stdio). The
// clock goes low before the data line, so that the chip never sees a half command.
void powerDownLines(ParallelPort& port) {
    BoardLines lines(port);
    lines.clockLow();
    lines.dataLow();
    lines.setSwitch(line::kSwitchB1, false);
    lines.setSwitch(line::kSwitchB2, false);
    lines.settle();
    platform::sleepMicroseconds(kSwitchWaitUs);
    lines.setSwitch(line::kSwitchA1, false);
    lines.setSwitch(line::kSwitchA2, false);
    lines.settle();
    platform::sleepMicroseconds(kSwitchWaitUs);
}

void releaseBoard() {
    shuttingDown = 1;
    if (registeredPort && registeredPort->isOpen()) {
        powerDownLines(*registeredPort);
        registeredPort->close();
    }
}

template <size_t N>
void say(int fd, const char (&text)[N]) {
    ssize_t ignored = write(fd, text, N - 1);
    (void)ignored;
}

void sayInterrupted() {
    say(STDOUT_FILENO, kMessage);
    ssize_t ignored = write(STDOUT_FILENO, interruptNote, strlen(interruptNote));
    (void)ignored;
}

// From the signal handler or after a backend call: nothing but async-signal-safe calls.
void finish() {
    releaseBoard();
    sayInterrupted();
    _exit(exitStatusAfterInterrupt);
}

void finishUnlessShuttingDown() {
    if (!shuttingDown) finish();
}

bool outputLost() { return std::ferror(stdout) != 0; }

// At the end of an operation that was asked to stop: in the main flow, so stdio is usable.
void finishOperation() {
    const bool interrupted = operationInterrupted;
    std::fflush(stdout);
    releaseBoard();
    if (interrupted) sayInterrupted();
    else say(STDERR_FILENO, kOutputLostMessage);
    _exit(interrupted ? exitStatusAfterInterrupt : kExitOutputLost);
}

}  // namespace

InterruptDeferral::InterruptDeferral() { operationDepth = operationDepth + 1; }

InterruptDeferral::~InterruptDeferral() {
    operationDepth = operationDepth - 1;
    if (operationDepth == 0 && interruptStopRequested()) finishOperation();
}

bool interruptStopRequested() { return operationInterrupted || outputLost(); }

void interruptShutdown() {
    if (shuttingDown) return;
    if (operationDepth > 0) {
        operationInterrupted = 1;
        return;
    }
    if (insideBackendCall()) {
        runAfterBackendCall(finishUnlessShuttingDown);
        return;
    }
    finish();
}

void installInterruptShutdown(ParallelPort& port, int exitStatus, const char* note) {
    registeredPort = &port;
    exitStatusAfterInterrupt = exitStatus;
    interruptNote = note;
    platform::onInterrupt(interruptShutdown);
}
