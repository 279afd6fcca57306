#include "ops/Errors.h"

#include <cstdio>

#include "board/Shutdown.h"

void startErrorCount(Session& s) { s.tally.errorCount = 0; }

bool countMismatch(Session& s, bool bellOnFirst) {
    ++s.tally.errorCount;
    ++s.tally.errorTotal;
    if (bellOnFirst && s.tally.errorCount == 1) printf("\a");
    if (s.tally.errorCount < s.settings.maxerr) return false;
    printf("\nToo many errors, operation break!\n");
    s.board().powerDown();
    return true;
}

void startPortWatch(Session& s) {
    s.device.lines.port().clearAccessFailure();
    s.tally.portFailureReported = false;
}

bool portAccessFailed(Session& s) {
    const char* reason = s.device.lines.port().accessFailure();
    if (!reason) return false;
    if (s.tally.portFailureReported) return true;
    s.tally.portFailureReported = true;
    ++s.tally.errorTotal;
    printf("\nPort access failed, operation stopped: %s\n", reason);
    s.board().powerDown();
    return true;
}

bool operationStopped(Session& s) { return interruptStopRequested() || portAccessFailed(s); }

void finishVerify(Session& s) {
    s.board().powerDown();
    if (s.protection.found.any()) printf("Verified only what code protection leaves readable.\n");
    else printf("Done.                     \r");
}

bool hasEeprom(const Session& s) {
    if (s.chip.eeprom != 0) return true;
    printf("\r\n\a%s don't have EEPROM!\r\n", s.chip.name);
    return false;
}
