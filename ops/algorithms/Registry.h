// The one table from the family numbers of pic.cfg to the programming algorithms.
#pragma once
#include "model/Family.h"
#include "ops/algorithms/Algorithm.h"

// The algorithm of a family number; a number without one gets an algorithm that does
// nothing with the chip (core Core::none).
const Algorithm& algorithmFor(Family family);
// Its core, for the layers below the operations (pic.cfg's checks, the HEX addressing).
Core coreOfFamily(Family family);

// Each algorithm's one object, defined in its own file.
const Algorithm& bulkErase14Algorithm();
const Algorithm& endCommand14Algorithm();
const Algorithm& pic18Algorithm();
const Algorithm& calibrated14Algorithm();
const Algorithm& configErase14Algorithm();
const Algorithm& chipErase14Algorithm();
const Algorithm& endedRows14Algorithm();
const Algorithm& buffered18Algorithm();
