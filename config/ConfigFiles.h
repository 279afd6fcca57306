// The two configuration files: fenwax.cfg (the board) and pic.cfg (the chip types).
#pragma once
#include "model/ChipDefinition.h"
#include "model/Settings.h"

// Reads fenwax.cfg and pic.cfg from directory (its path ends with the separator) into
// settings and table, printing the files' own messages. False when a file is missing.
bool loadConfiguration(const char* directory, ProgrammerSettings& settings, ChipTable& table);

// Reads fenwax.cfg alone from directory into settings, silently. False when it is missing.
bool loadSettings(const char* directory, ProgrammerSettings& settings);

// Removes every blank and lower-cases A..Z in place.
void normalizeLine(char* line);
