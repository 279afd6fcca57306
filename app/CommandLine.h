// The command line: HEX file name, chip type, batch switches.
#pragma once
#include <string>

#include "model/ChipDefinition.h"

constexpr int kHexFileNameLength = 128;

struct CommandLine {
    char hexFileName[kHexFileNameLength] = {};
    bool batchWrite = false;
    bool batchVerify = false;
    bool batchRead = false;   // /R: the file is written from the chip, not loaded
    bool batchBlank = false;  // /B: blank check
    bool batchErase = false;  // /E: the whole chip erased as EA does, then written
    int osccal = -1;          // /OSCCAL=34XX: for the erase of a code-protected chip; -1 none
    bool osccalRefused = false;
    int selectedChip = 0;  // slot of table, 0 = none named
};

// True when argv[1] is the switch /letter (/? usage, /s board reset).
bool isFirstSwitch(int argc, char** argv, char letter);
void printUsage();
// Fills line from argv, printing the selection of every chip named and each refusal. True
// when a file name was taken; "No HEX-File to load" is printed otherwise.
bool parseCommandLine(int argc, char** argv, const ChipTable& table, CommandLine& line);
// The HEX file the command line names, as it will be opened; empty when none. Prints nothing.
std::string hexFileOf(int argc, char** argv);
// The batch switches alone, as parseCommandLine takes them, without printing anything; for
// the refusals that come before the port is opened.
void readBatchSwitches(int argc, char** argv, CommandLine& line);
// The refusal of batch switches that cannot run together, or nullptr.
const char* batchConflict(const CommandLine& line);
// name with ".hex" added as for the command line's file name, into out; false, after
// printing why, when it does not fit.
bool completeFileName(const char* name, char (&out)[kHexFileNameLength]);
// A calibration word as typed for /OSCCAL= and EA: four hex digits, 34XX (RETLW k).
bool parseOsccal(const char* text, int& value);
// Selects slot index: prints "<name> is select".
void selectChip(const ChipTable& table, int index, CommandLine& line);
