/*
 * Keeps the first access failure as text, cut to the buffer's size, until clearAccessFailure lets
 * a new one be recorded.
 */
#include "port/PortAccess.h"

#include <cstdio>

void PortAccess::noteAccessFailure(const char* format, unsigned address, const char* detail) {
    if (accessFailed) return;
    snprintf(accessReason, sizeof accessReason, format, address, detail);
    accessFailed = true;
}

void PortAccess::noteAccessFailure(const char* reason) {
    if (accessFailed) return;
    snprintf(accessReason, sizeof accessReason, "%s", reason);
    accessFailed = true;
}
