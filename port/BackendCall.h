// Calls into a port backend are never interrupted half way: a signal that arrives during
// one is held until the call has returned.
#pragma once

// Marks a call into the port backend. A pending action registered meanwhile runs when the
// outermost call has returned, so no backend is ever entered twice.
class BackendCall {
public:
    BackendCall();
    ~BackendCall();
    BackendCall(const BackendCall&) = delete;
    BackendCall& operator=(const BackendCall&) = delete;
};

// True while a backend call is running (safe in a signal handler).
bool insideBackendCall();

// From a signal handler during a backend call: action runs (once) when the call returns.
// action must itself be safe in a signal handler.
void runAfterBackendCall(void (*action)());
