// Checksums as the chip maker's tools compute them: the number on the label that production
// compares with the build tools' output. Each is computed over the memories as the chip
// holds them (erased cells with their erased value) and kept to 16 bits.
#pragma once
#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"
#include "ops/Session.h"
#include "ops/algorithms/Algorithm.h"

// 14-bit core: the program words outside protectedRanges (erased 0x3FFF, the algorithm's
// calibration words left out) plus the configuration word(s) under their masks; with any
// range protected also the low nibbles of ID0..ID3 as one number, ID0 the most significant.
int checksum14(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm,
               const ProgramRanges& protectedRanges);
// PIC18: the program bytes outside protectedRanges (erased 0xFF) plus each configuration
// byte under its mask; with any range protected also the low nibbles of the eight ID bytes.
int checksum18(const ChipDefinition& chip, const MemoryImages& images, const ProgramRanges& protectedRanges);

// The protection the configuration in images sets for chip (none when the algorithm does
// not know it).
ProgramRanges protectionOf(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm);
// The checksum of images for chip, with the protection their configuration sets.
int imageChecksum(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm);

// Of the loaded file's images for the session's chip type, as a write would leave the chip.
int fileChecksum(const Session& s);
// Reads the whole chip (progress lines only) and returns its checksum; -1 when nothing was
// read (a chip type without a programming algorithm).
int chipChecksum(Session& s);

// A chip read back after its run (for its record): its checksum and the calibration it holds.
struct ChipReadBack {
    int checksum = -1;  // -1: not read
    bool hasCalibration = false;
    int osccal = -1;
    int bandgap = -1;  // bits 13:12 of the configuration word
};
ChipReadBack readBack(Session& s);
