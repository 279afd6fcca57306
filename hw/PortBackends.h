// Choosing the port access method, and leaving the board safe on an interrupt.
#pragma once
#include "hw/PortAccess.h"

// The access method settings.access names (platform default when empty), wrapped in the
// VCD trace when settings.trace is set. nullptr, after printing why, for an unknown value.
PortAccess* createPortAccess();

// From now on Ctrl-C, SIGTERM and SIGHUP power the board down, release the port, print one
// line and end the program with a non-zero status.
void installInterruptShutdown();
