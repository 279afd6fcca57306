/*
 * Keeps the session's failure tally and reduces it to one outcome. Mismatches and port failures
 * raise errorTotal and merge their cause into tally.cause, which only moves to a worse one, while
 * errorCount belongs to the current run and alone is held against maxerr. When countMismatch or
 * portAccessFailed returns true the board is already powered down.
 */
#include "ops/Errors.h"

#include <cstdio>

#include "board/Shutdown.h"
#include "platform/Progress.h"

void startErrorCount(Session& s) { s.tally.errorCount = 0; }

bool countMismatch(Session& s, bool bellOnFirst) {
    ++s.tally.errorCount;
    ++s.tally.errorTotal;
    ++s.tally.mismatches;
    noteCause(s, Cause::mismatch);
    if (bellOnFirst && s.tally.errorCount == 1) printf("\a");
    // With maxerr 3 two mismatches return false and the third breaks off; 0 or 1 stops at the
    // first.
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
    // Later checks of a reported failure still stop the caller, but count and print nothing.
    if (s.tally.portFailureReported) return true;
    s.tally.portFailureReported = true;
    ++s.tally.errorTotal;
    noteCause(s, Cause::port);
    printf("\nPort access failed, operation stopped: %s\n", reason);
    s.board().powerDown();
    return true;
}

// A pending interrupt stops the operation before the port is asked.
bool operationStopped(Session& s) { return interruptStopRequested() || portAccessFailed(s); }

void finishVerify(Session& s) {
    s.board().powerDown();
    if (s.protection.found.any()) printf("Verified only what code protection leaves readable.\n");
    else rewritableLine("Done.                     \r");
}

bool hasEeprom(const Session& s) {
    if (s.chip.eeprom != 0) return true;
    printf("\r\n\a%s don't have EEPROM!\r\n", s.chip.name);
    return false;
}

void noteCause(Session& s, Cause cause) { s.tally.cause = worseCause(s.tally.cause, cause); }

void noteProtected(Session& s) {
    s.tally.protectionStopped = true;
    noteCause(s, Cause::protectedChip);
}

Cause sessionCause(const Session& s) {
    // storeCounterWord raises errorTotal without noting a cause; merging in mismatch keeps such a
    // session from ending as none.
    if (s.tally.errorTotal > 0) return worseCause(Cause::mismatch, s.tally.cause);
    return s.tally.cause;
}
