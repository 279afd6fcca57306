// Everything a device operation works with, in named parts: what the run was given, the
// device it drives, and the state the operations keep between and within commands.
#pragma once
#include "board/BoardLines.h"
#include "board/ProgrammerBoard.h"
#include "engine/SerialProgrammer.h"
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "model/Settings.h"
#include "ops/Outcome.h"
#include "ops/ProtectionState.h"

class Algorithm;

// The board, the engine on its lines, and the programming algorithm of the chip type.
struct Device {
    BoardLines& lines;
    ProgrammerBoard& board;
    SerialProgrammer& engine;
    const Algorithm& algorithm;
};

// Mismatches of the current write or verify run, and of all runs together with the
// operations refused for a wrong or missing chip (the batch status).
struct Tally {
    int errorCount = 0;
    int errorTotal = 0;
    // A failed port access of the current command was reported (and counted).
    bool portFailureReported = false;
    // The worst cause noted since the tally was last cleared.
    Cause cause = Cause::none;
    // For the chip's record: mismatches counted, the ID the last device-ID check read (-1:
    // none read), and bit i set for each verify pass at VddTable[i] without a mismatch.
    int mismatches = 0;
    int deviceId = -1;
    unsigned verifiedVoltages = 0;
    // Code protection stopped an operation or left memory unverified (the batch status).
    bool protectionStopped = false;
};

// The erase/write cycle count read from or to be written to the chip's counter word, and
// the word as last read (0x3FFF on a new chip).
struct CycleCount {
    int cycleCounter = 0;
    int counterWord = 0;
};

// Calibration values an erase must not lose.
struct CalibrationState {
    // The kept-calibration line was printed in this command.
    bool calibrationNoticed = false;
    // Family 4: the chip's bandgap bits, programmed in place of the file's.
    int savedBandgap = 0;
    // Family 4: the OSCCAL word the last erase kept (-1: none); for the erase of a
    // protected chip, the value it programs back (-1: read from the chip) or none at all.
    int savedOsccal = -1;
    int osccalForErase = -1;
    bool eraseDropsOsccal = false;
};

// The recovery file (empty path: none is kept); whether this run wrote it, and whether a
// calibration restore read back wrong (the file then stays).
struct RecoveryNote {
    const char* recoveryPath = "";
    bool recoveryNoteOpen = false;
    bool calibrationRestoreFailed = false;
};

struct Session {
    Session(const ProgrammerSettings& settings, const ChipDefinition& chip, const MemoryImages& images,
            Device device)
        : settings(settings), chip(chip), images(images), device(device) {}

    // What the run was given.
    const ProgrammerSettings& settings;
    const ChipDefinition& chip;
    const MemoryImages& images;

    Device device;
    Tally tally;
    CycleCount counter;
    CalibrationState calibration;
    RecoveryNote recovery;
    ProtectionRun protection;

    // Shorthands for the device's parts.
    SerialProgrammer& engine() { return device.engine; }
    ProgrammerBoard& board() { return device.board; }
    const Algorithm& algorithm() const { return device.algorithm; }
};
