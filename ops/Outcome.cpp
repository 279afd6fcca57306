/*
 * Translates a cause into an exit status and a log name, and ranks causes by that same status.
 * Renumbering a status therefore also changes which cause a session keeps.
 */
#include "ops/Outcome.h"

#include "platform/ExitStatus.h"

int exitStatusOf(Cause cause) {
    switch (cause) {
    case Cause::none: return kExitOk;
    case Cause::mismatch: return kExitOperationFailed;
    case Cause::wrongChip:
    case Cause::noChip: return kExitWrongChip;
    case Cause::protectedChip: return kExitProtected;
    case Cause::file: return kExitFileRefused;
    case Cause::port: return kExitPortLost;
    case Cause::interrupted: return kExitInterrupted;
    }
    // Reached only by a value outside the enumerators, which then counts as a failed operation.
    return kExitOperationFailed;
}

const char* resultName(Cause cause) {
    switch (cause) {
    case Cause::none: return "pass";
    case Cause::mismatch: return "mismatch";
    case Cause::wrongChip: return "wrong-chip";
    case Cause::noChip: return "no-chip";
    case Cause::protectedChip: return "protected";
    case Cause::file: return "file";
    case Cause::port: return "port";
    case Cause::interrupted: return "interrupted";
    }
    return "mismatch";
}

// On a tie a stays: wrongChip and noChip share a status, so the one noted first is kept.
Cause worseCause(Cause a, Cause b) { return exitStatusOf(b) > exitStatusOf(a) ? b : a; }
