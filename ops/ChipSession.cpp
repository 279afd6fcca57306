/*
 * Builds the engine first, then the session that takes it, and last sets up engine and board.
 */
#include "ops/ChipSession.h"

#include "ops/algorithms/Registry.h"

ChipSession::ChipSession(const ProgrammerSettings& settings, const ChipDefinition& chip, const MemoryImages& images,
                         BoardLines& lines, ProgrammerBoard& board)
    : engine(lines), chipSession(settings, chip, images, {lines, board, engine, algorithmFor(chip.family)}) {
    engine.setDelay(settings.delay);
    // The framing comes from the session's algorithm, so chipSession must exist.
    engine.setFraming(chipSession.algorithm().framing());
    board.setPinout(chip.pinout);
    board.setVdd(settings.vddvar[kWorkingVdd]);
}
