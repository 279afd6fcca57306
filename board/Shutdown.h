// Leaving the board safe when the program is interrupted (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, a
// closed console) or its standard output goes away.
#pragma once
#include "platform/ExitStatus.h"


class ParallelPort;

// Marks an operation on the chip. An interrupt meanwhile is only recorded: the operation
// looks at interruptStopRequested() at its safe points and winds up, and when the outermost
// operation ends the board is powered down, the port released and the program ends.
class InterruptDeferral {
public:
    InterruptDeferral();
    ~InterruptDeferral();
    InterruptDeferral(const InterruptDeferral&) = delete;
    InterruptDeferral& operator=(const InterruptDeferral&) = delete;
};

// True once an interrupt was recorded during an operation, or a write to standard output
// failed: the operation stops at its next safe point.
bool interruptStopRequested();

// The interrupt handler: outside an operation powers the board down from the shadows,
// releases the port, prints one line and ends the process; during one records the request.
// Safe in a signal handler.
void interruptShutdown();

// From now on an interrupt powers the board on port down, releases the port, prints one
// line (and note, a static text, after it) and ends the program with exitStatus (during an
// operation at its safe points).
void installInterruptShutdown(ParallelPort& port, int exitStatus = kExitInterrupted, const char* note = "");
