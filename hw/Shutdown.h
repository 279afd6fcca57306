// Leaving the board safe when the program is interrupted (Ctrl-C, SIGTERM, SIGHUP).
#pragma once

class ParallelPort;

// Marks a call into the port backend: an interrupt arriving meanwhile is carried out when the
// call has returned, so no backend is ever entered twice.
class BackendCall {
public:
    BackendCall();
    ~BackendCall();
    BackendCall(const BackendCall&) = delete;
    BackendCall& operator=(const BackendCall&) = delete;
};

// Exit status after an interrupt.
constexpr int kExitInterrupted = 130;

// The interrupt handler: power the board down from the shadows, release the port, print one
// line and end the process. Safe in a signal handler.
void interruptShutdown();

// From now on Ctrl-C, SIGTERM and SIGHUP power the board on port down, release the port,
// print one line (and note, a static text, after it) and end the program with exitStatus.
void installInterruptShutdown(ParallelPort& port, int exitStatus = kExitInterrupted, const char* note = "");
