// What a file holds for a chip type (/X, no port) and what a chip holds (X, read only):
// memory use, ID locations, configuration decoded, calibration, cycle counter, checksums.
#pragma once
#include "image/HexLoader.h"
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "ops/Session.h"
#include "ops/algorithms/Algorithm.h"

// /X: the summary of images, loaded for chip; outside: the file's cells beyond the chip.
void printFileSummary(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm,
                      const OutsideCells& outside);

// X: device ID, configuration, calibration words, cycle counter and checksum of the chip,
// and the loaded file's checksum when fileLoaded.
void examineChip(Session& s, bool fileLoaded);

// value's low n bits, most significant first, in groups of four from the least significant
// end; bits whose mask bit is 0 read '-'. E.g. "11'1111'1111'0001".
std::string maskedBitText(int value, int n, int mask);
