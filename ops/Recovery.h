// The recovery file: the calibration and the cycle counter as read before an erase, kept on
// disk until they are back on the chip, so that a run that dies in between (killed, crashed,
// the PC's power gone) loses nothing for good. One note per chip type, each begun by its
// chip= line; a command touches only the note of its own chip type.
#pragma once
#include <vector>

#include "model/Limits.h"
#include "ops/Session.h"

// What a note holds; -1 = not kept.
struct RecoveryValues {
    char chip[kNameLength] = {};
    int osccal = -1;
    int bandgap = -1;  // the configuration word's bits 13:12, in place
    int counter = -1;
    int calibration = -1;  // a calibration word of the configuration area
    // Kept from a read of the chip (S, /R, a write that set protection), not by an erase.
    bool record = false;
};

// Name of the file in the configuration directory.
constexpr char kRecoveryFileName[] = "recovery.cfg";

// The notes of a recovery file; false when there is none, it is no regular file (never
// opened then) or it holds no note.
bool readRecoveryFile(const char* path, std::vector<RecoveryValues>& notes);
// At start-up: one line for each note, or why the file cannot be read.
void announceRecoveryFile(const char* path);

// A new command on the chip: no note in use yet, nothing refused or failed.
void startRecovery(Session& s);
// Before an erase: the values read from the chip (osccal, bandgap -1 when not kept) and the
// session's cycle counter (a chip that has counted cycles) become the note of the chip type,
// and a line shows them. When the note cannot be written the erase is refused: one line
// names the file and the reason, the refusal counts for the batch status, and false.
bool saveRecoveryNote(Session& s, int osccal, int bandgap);
// The same for a chip whose calibration is a word of the configuration area (-1: none kept).
bool saveCalibrationNote(Session& s, int calibration);
// True after saveRecoveryNote refused the erase of this command.
bool eraseRefused(const Session& s);
// A value of the note read back wrong from the chip: the note stays.
void noteRestoreFailed(Session& s);
// At the end of a command that put the note's values back: the note of the chip type goes,
// unless a value read back wrong or a port access failed.
void closeRecoveryNote(Session& s);

// Family 4, before the erase: when the note of this chip type holds a calibration and the
// chip's reads as erased (OSCCAL 0x3FFF or bandgap bits 11), they are replaced by the note's
// and the line says so; a chip with sound values discards the note with a line.
void recoverCalibration(Session& s, int& osccal, int& bandgap);
// The same for the calibration word of the configuration area: an erased word (0x3FFF) takes
// the note's value; a chip with its word intact discards the note with a line.
void recoverCalibrationWord(Session& s, int& word);
// After the counter word was read: an erased word takes the counter of the note of this chip
// type; a word that kept its count leaves the note to go at the end of the command.
void recoverCycleCounter(Session& s);

// Family 4: the calibration of a chip read whole or about to be protected, kept for a later
// erase of the protected chip (which cannot read it). A pending note of an erase stays.
void keepCalibrationRecord(Session& s, int osccal, int bandgap);
// The OSCCAL word the note of this chip type keeps, or -1.
int recordedOsccal(const Session& s);

// OSCCAL words a factory calibration can be: RETLW k.
bool isCalibrationWord(int word);
