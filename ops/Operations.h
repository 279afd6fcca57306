// Device operations: write, verify, erase and counter, dumps, displays. Each brackets its
// chip traffic between a power-up and a power-down of the session's board, and asks the
// session's programming algorithm (ops/algorithms/) for everything that differs between
// the families. The commands that check the chip first are in ops/ChipCommands.h.
#pragma once
#include "ops/Session.h"

void writeChip(Session& s);
void verifyChip(Session& s);
void verifyVddRange(Session& s);

void eraseProgramMemory(Session& s);
void eraseDataMemory(Session& s);
void eraseAllMemory(Session& s);
void readCycleCounter(Session& s, int countAddress);
// Programs cycleCounter into the counter word and reads it back. False, after the line that
// says what the chip holds (counted for the batch status), when it did not take.
bool writeCycleCounter(Session& s, int countAddress);
// EP, EA: the counter word back as it was read, an erased one left erased.
void restoreCycleCounter(Session& s, int countAddress);

// adr1, adr2: the typed addresses, -1 when not given; from: where the last dump of the
// memory ended. Each returns where the next dump without addresses continues.
int dumpProgramMemory(Session& s, int adr1, int adr2, int from);
int dumpDataMemory(Session& s, int adr1, int adr2, int from);

// S and /R: reads the whole chip into the HEX file fileName (replaced only when complete).
// False when the chip could not be read or the file not written.
bool saveChip(Session& s, const char* fileName);
// B and /B: reads the whole chip and lists the cells that are not erased; true when none.
bool checkBlank(Session& s);

// I (PIC18 only; nothing for the others) and C.
void showIdLocations(Session& s);
void showConfiguration(Session& s);
void printBits(int value, int n);
void printMaskedBits(int value, int n, int mask);
