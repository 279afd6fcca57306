// Checksums as the chip maker's tools compute them, kept to 16 bits; here for a chip without
// code protection. 14-bit: every program word (erased 0x3FFF; a calibration word left out)
// plus the configuration word under its mask. PIC18: every program byte (erased 0xFF) plus
// each configuration byte under its mask.
#pragma once
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "ops/Session.h"

class Algorithm;

// Over images as the chip would hold them after a write of them: cells left out count erased.
int imageChecksum(const ChipDefinition& chip, const Algorithm& algorithm, const MemoryImages& images);
// The session's file.
int fileChecksum(const Session& s);
// The chip as read now (with its reading progress); -1 when it cannot be read.
int chipChecksum(Session& s);

// A chip read back after its run: its checksum and the calibration words it holds.
struct ChipReadBack {
    int checksum = -1;  // -1: not read
    bool hasCalibration = false;
    int osccal = -1;
    int bandgap = -1;  // bits 13:12 of the configuration word
};
ChipReadBack readBack(Session& s);
