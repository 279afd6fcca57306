// The device-ID check before an operation programs or erases: the chip in the socket must
// be the part the chip type names.
#pragma once
#include "ops/Session.h"

// The chip's device ID, read in a power cycle of its own at the voltage the board has
// (14-bit: the word at 0x2006; PIC18: DEVID2 in the high byte, DEVID1 in the low).
int readDeviceId(Session& s);

// B, /B, S and /R: true when a chip answers in the socket: its device ID is no loop-back
// reading (0 or all ones), or for a 14-bit type without device ID a data memory read has
// bits a chip drives low. Otherwise prints "No chip answers in the socket (...)", counts a
// failure for the batch status and returns false: nothing read is taken for the chip's.
bool chipAnswers(Session& s);

// The revision bits of id: those the check does not compare.
int deviceIdRevision(const Session& s, int id);

// True when the chip type has no devid, or the chip's ID agrees with it under the mask.
// Otherwise prints why (no chip answers, or a wrong chip), counts a failure for the batch
// status and returns false: the operation then leaves the chip alone.
bool checkDeviceId(Session& s);
