// The walks of each core, which the algorithms of that core use for the commands: what the
// 14-bit families share, and what the PIC18 families share.
#pragma once
#include "model/MemoryImage.h"
#include "ops/DumpRange.h"
#include "ops/Session.h"

// 14-bit core: word addresses, the chip's address counter stepped cell by cell.
void write14(Session& s);
void verify14(Session& s);
bool readChip14(Session& s, MemoryImages& chip);
int dumpProgram14(Session& s, DumpRange range);
int dumpData14(Session& s, DumpRange range);
int readDeviceId14(Session& s);
// After a write with the protection held: the file's configuration word programmed and read
// back; false after the mismatch line.
bool protect14(Session& s);
// The configuration area 0x2000..0x2007 and the configuration word's bits; returns the word,
// or -1 with nothing listed when a read failed.
int listConfigArea(Session& s);

// PIC18 core: byte addresses through the table pointer, EEPROM through core instructions;
// the write and verify ask the generation's algorithm what differs.
class Pic18Algorithm;
void writePic18(Session& s, const Pic18Algorithm& generation);
void verifyPic18(Session& s, const Pic18Algorithm& generation);
bool readChip18(Session& s, MemoryImages& chip);
int dumpProgram18(Session& s, DumpRange range);
int dumpData18(Session& s, DumpRange range);
int readDeviceId18(Session& s);
void showIdLocations18(Session& s);
void showConfiguration18(Session& s);
// After a write with the protection held: the file's protection bytes programmed and read
// back; false after the mismatch line.
bool protectPic18(Session& s, const Pic18Algorithm& generation);
// The mismatch line of a byte and its count; true when the run must stop.
bool reportByteMismatch18(Session& s, int address, int expected, int actual);
// CONFIG5L and CONFIG5H (the code- and data-protection bits) as one word, 5H high.
int readProtectionBytes18(Session& s);
