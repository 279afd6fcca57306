// The board's way of interrupting the program at a chosen moment (simboard.cfg signalwrites=,
// signalcycles=, signal=), so that interrupts can be tested at exact points.
#pragma once
#include "sim/SimChip.h"
#include "sim/SimConfig.h"
#include "sim/SimLog.h"

// Counts one event against limit (0 = never); at the limit saves the chip's state, so that
// even a killed process leaves the chip as it is, logs and sends the configured signal to
// the process.
void countTowardsSignal(int& events, int limit, const SimConfig& config, SimChip* chip, SimLog& log,
                        const char* what);
