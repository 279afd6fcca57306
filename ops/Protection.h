// Code-protected chips: the configuration read once before a command, what that means for
// it, and the protection a file sets programmed after everything else.
#pragma once
#include "ops/Session.h"

// Reads what the chip's configuration protects into s.protection.found; true when anything.
bool readChipProtection(Session& s);
// One line per protected range of s.protection.found, each ending with tail.
void printProtectedRanges(const Session& s, const char* tail);

// V, VE, /V: reads the protection; what cannot be compared is named and counted for the
// batch status, and the verify leaves it out.
void noteUnverified(Session& s);
// W, /P: true, after the refusal line (counted for the batch status), when the chip is
// protected. Otherwise notes whether the file sets protection, which the write then holds.
bool refuseProtectedWrite(Session& s);
// After the write's read-backs (and a batch's sweep): a file's protection programmed and
// read back, unless a mismatch came first (the chip then stays unprotected).
void finishProtection(Session& s);
// R, D, B: the range lines when the memory is protected; true when it is.
bool announceProtectedProgram(Session& s);
bool announceProtectedData(Session& s);
// EP, ED: the erase, then what the configuration shows, when the chip was protected.
void eraseSayingProtection(Session& s, void (*erase)(Session&));

// The lines of the examine command: "Code protection: off|all|0x1F00-0x1FFF" and
// "Data protection: off|on".
void describeProtection(Session& s);
