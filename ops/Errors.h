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

// A verify run that compared everything: powers the board down and prints its "Done." line.
void finishVerify(Session& s);
// False, after printing the refusal, for a chip type without data EEPROM.
bool hasEeprom(const Session& s);
