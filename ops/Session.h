// Everything a device operation works with: the settings, the selected chip type, the
// images of the loaded file, the board and the serial engine, and the operations' own state.
#pragma once
#include "engine/SerialProgrammer.h"
#include "board/ProgrammerBoard.h"
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "model/Settings.h"

struct Session {
    Session(ProgrammerSettings& settings, const ChipDefinition& chip, MemoryImages& images, BoardLines& lines,
            ProgrammerBoard& board, SerialProgrammer& engine)
        : settings(settings), chip(chip), images(images), lines(lines), board(board), engine(engine) {}

    ProgrammerSettings& settings;
    const ChipDefinition& chip;
    MemoryImages& images;
    BoardLines& lines;
    ProgrammerBoard& board;
    SerialProgrammer& engine;

    // The erase/write cycle count read from or to be written to the chip's counter word.
    int cycleCounter = 0;
    // The counter word as last read from the chip (0x3FFF on a new chip).
    int counterWord = 0;
    // Mismatches of the current write or verify run, and of all runs together with the
    // operations refused for a wrong or missing chip (the batch status).
    int errorCount = 0;
    int errorTotal = 0;
    // Where the next dump without addresses continues.
    int lastProgramDumpAddress = 0;
    int lastDataDumpAddress = 0;
    // Where a 14-bit walk has the chip's address counter, in image addressing.
    int walkAddress = 0;
    // The kept-calibration line was printed in this run.
    bool calibrationNoticed = false;
    // Family 4: the chip's bandgap bits, programmed in place of the file's.
    int savedBandgap = 0;
    // A failed port access of the current command was reported (and counted).
    bool portFailureReported = false;
    // The recovery file (empty: none is kept); whether this run wrote it, and whether a
    // calibration restore read back wrong (the file then stays).
    const char* recoveryPath = "";
    bool recoveryNoteOpen = false;
    bool calibrationRestoreFailed = false;
};
