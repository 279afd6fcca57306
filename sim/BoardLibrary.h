// The simulated board of a stand-in library: configured by simboard.cfg beside the library,
// or by the file TOLBRUN_SIMBOARD names.
#pragma once
#include <memory>

#include "sim/SimBoard.h"

// The settings of that configuration without the board (the defaults when it cannot be
// read: the board then says why when it opens).
SimConfig libraryBoardSettings();
// The board of that configuration, opened; nullptr after saying on standard error why it
// cannot be used.
std::unique_ptr<SimBoard> openLibraryBoard();
