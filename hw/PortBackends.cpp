#include "hw/PortBackends.h"

// Placeholder until the backends land.
PortAccess* createPortAccess() { return nullptr; }
void installInterruptShutdown() {}
