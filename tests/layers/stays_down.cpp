// Compiled with the engine's include root: its own and the board's headers are found.
#include "board/BoardLines.h"
#include "engine/SerialProgrammer.h"
