// Counting mismatches of one write or verify run against maxerr, and the outcome lines the
// operations share.
#pragma once
#include "ops/Session.h"

// Starts a run: errorCount = 0.
void startErrorCount(Session& s);
// Counts one mismatch. With bellOnFirst the first of the run prints "\a". When errorCount
// reaches maxerr it prints the break-off line, powers the board down and returns true: the
// caller then returns at once.
bool countMismatch(Session& s, bool bellOnFirst);

// A new command: port access failures of earlier ones are forgotten.
void startPortWatch(Session& s);
// True when a port access of the current command failed. The first call that sees it prints
// the failure with the backend's reason, powers the board down (as far as the port still
// lets it) and counts it for the batch status; the operation then stops.
bool portAccessFailed(Session& s);

// A safe point of an operation: true when it must stop, for an interrupt or a failed port
// access (reported as portAccessFailed does).
bool operationStopped(Session& s);

// A verify run that compared everything: powers the board down and prints its "Done." line.
void finishVerify(Session& s);
// False, after printing the refusal, for a chip type without data EEPROM.
bool hasEeprom(const Session& s);

// Keeps cause as the session's outcome when it is worse than the one noted so far.
void noteCause(Session& s, Cause cause);
// Code protection stopped an operation or left memory unverified (status 4).
void noteProtected(Session& s);
// The session's outcome: the worst cause noted, a mismatch for any other failure counted.
Cause sessionCause(const Session& s);
