// The recovery file: the calibration and the cycle counter as read before an erase, kept on
// disk until they are back on the chip, so that a run that dies in between (killed, crashed,
// the PC's power gone) loses nothing for good.
#pragma once
#include "model/Limits.h"
#include "ops/Session.h"

// What a recovery file holds; -1 = not kept.
struct RecoveryValues {
    char chip[kNameLength] = {};
    int osccal = -1;
    int bandgap = -1;  // the configuration word's bits 13:12, in place
    int counter = -1;
    // Kept from a read of the chip (S, /R, a write that set protection), not by an erase.
    bool record = false;
};

// Name of the file in the configuration directory.
constexpr char kRecoveryFileName[] = "recovery.cfg";

// Reads a recovery file; false when there is none or it cannot be understood.
bool readRecoveryFile(const char* path, RecoveryValues& values);
// At start-up: one line when a recovery file is present.
void announceRecoveryFile(const char* path);

// Before an erase: the values read from the chip (osccal, bandgap -1 when not kept) and the
// session's cycle counter (when the chip has one) go to the file.
void saveRecoveryNote(Session& s, int osccal, int bandgap);
// After the erase's values are back on the chip: the file goes, unless a restore failed.
void closeRecoveryNote(Session& s);

// Family 4, before the erase: when the file holds values for this chip type and the chip's
// read as erased (OSCCAL 0x3FFF or bandgap bits 11), they are replaced by the file's and the
// line says so; a chip with sound values discards the file with a note.
void recoverCalibration(Session& s, int& osccal, int& bandgap);
// Family 4: the calibration of a chip read whole or about to be protected, kept for a later
// erase of the protected chip (which cannot read it). A pending note of an erase stays.
void keepCalibrationRecord(Session& s, int osccal, int bandgap);
// The OSCCAL word the file keeps for this chip type, or -1.
int recordedOsccal(const Session& s);
// An erased counter word takes the file's counter for this chip type.
void recoverCycleCounter(Session& s);

// OSCCAL words a factory calibration can be: RETLW k.
bool isCalibrationWord(int word);
