// A session for one chip type on a board: the engine on the board's lines with the delay of
// fenwax.cfg and the framing of the type's algorithm, the board's socket wiring and working
// voltage set, and the session the operations take.
#pragma once
#include "board/BoardLines.h"
#include "board/ProgrammerBoard.h"
#include "engine/SerialProgrammer.h"
#include "ops/Session.h"

class ChipSession {
public:
    ChipSession(const ProgrammerSettings& settings, const ChipDefinition& chip, const MemoryImages& images,
                BoardLines& lines, ProgrammerBoard& board);
    ChipSession(const ChipSession&) = delete;
    ChipSession& operator=(const ChipSession&) = delete;

    Session& session() { return chipSession; }

private:
    SerialProgrammer engine;
    Session chipSession;
};
