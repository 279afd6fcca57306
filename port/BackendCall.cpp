/*
 * Counts nested backend calls; the destructor that brings the count back to zero takes the pending
 * action.
 */
#include "port/BackendCall.h"

#include <signal.h>

namespace {

volatile sig_atomic_t depth = 0;
void (*volatile pendingAction)() = nullptr;

}  // namespace

BackendCall::BackendCall() { depth = depth + 1; }

BackendCall::~BackendCall() {
    depth = depth - 1;
    if (depth != 0 || !pendingAction) return;
    void (*action)() = pendingAction;
    // Cleared first, so an action registered by this one is kept.
    pendingAction = nullptr;
    action();
}

bool insideBackendCall() { return depth > 0; }

void runAfterBackendCall(void (*action)()) { pendingAction = action; }
