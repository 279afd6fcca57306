// Loading an Intel HEX file into the memory images of one chip type.
#pragma once
#include <cstdio>

#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"

// Clears images and fills them from fileName, each address checked against chip, one cell
// an address (a later record's value wins); prints "Loading file - OK" or the one line that
// stops the load (images then left empty). A file must give data and end with its
// end-of-file record.
bool loadHexFile(const char* fileName, const ChipDefinition& chip, MemoryImages& images);
// The same from an open stream; fileName only names it in the messages.
bool loadHexStream(std::FILE* file, const char* fileName, const ChipDefinition& chip, MemoryImages& images);
