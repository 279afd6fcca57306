// Device operations: write, verify, erase and counter, dumps, displays.
#pragma once

extern int cycleCounter;
extern int lastProgramDumpAddress;
extern int lastDataDumpAddress;
// Mismatches and break-offs of all writes and verifies of this run (the batch exit status reads it).
extern int errorTotal;

void writeChip();
void writePic18();
void verifyChip();
void verifyPic18();
void verifyVddRange();

void eraseProgramMemory();
void eraseDataMemory();
void eraseAllMemory();
void readCycleCounter(int countAddress);
void writeCycleCounter(int countAddress);

void dumpProgramMemory(int adr1, int adr2);
void dumpDataMemory(int adr1, int adr2);

void showIdLocations();
void showConfiguration();
void printBits(int value, int n);
void printMaskedBits(int value, int n, int mask);
int listConfigArea();
