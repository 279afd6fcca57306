// The two configuration files: fenwax.cfg (the board) and pic.cfg (the chip types).
#pragma once
#include <cstdio>

#include "model/ChipDefinition.h"
#include "model/Settings.h"
#include "platform/ConfigDirs.h"

// The directories the two files were read from.
struct ConfigSources {
    char fenwaxDir[platform::kConfigDirLength] = {};
    char picDir[platform::kConfigDirLength] = {};
};

// Reads fenwax.cfg and pic.cfg, each from the first of dirs that holds it, into settings and
// table, printing the files' own messages; coreOf gives each chip type's core, by which its
// addresses are checked. False when a file is found nowhere; the message
// is then followed by one line listing where it was looked for.
bool loadConfiguration(const platform::ConfigDirs& dirs, ProgrammerSettings& settings, ChipTable& table,
                       ConfigSources& sources, CoreOfFamily coreOf);
// The same from one directory (its path ends with the separator).
bool loadConfiguration(const char* directory, ProgrammerSettings& settings, ChipTable& table, CoreOfFamily coreOf);
// The settings and the chip table from open streams, read as the two files are, messages
// included.
void readSettings(std::FILE* file, ProgrammerSettings& settings);
void readChipTable(std::FILE* file, ChipTable& table, CoreOfFamily coreOf);

// Reads fenwax.cfg alone, from the first of dirs that holds it (noted in foundDir, of
// platform::kConfigDirLength characters), without the missing-file messages. False when
// it is found nowhere.
bool loadSettings(const platform::ConfigDirs& dirs, ProgrammerSettings& settings, char* foundDir);

// Removes every blank and lower-cases A..Z in place.
void normalizeLine(char* line);
