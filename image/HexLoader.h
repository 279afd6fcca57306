// Loading an Intel HEX file into the memory images of one chip type.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "model/ChipDefinition.h"
#include "model/MemoryImage.h"

// Clears images and fills them from fileName, each address checked against chip, one cell
// an address (a later record's value wins); prints "Loading file - OK" or the one line that
// stops the load (images then left empty). A file must give data and end with its
// end-of-file record.
bool loadHexFile(const char* fileName, const ChipDefinition& chip, MemoryImages& images);
// The same from an open stream; fileName only names it in the messages.
bool loadHexStream(std::FILE* file, const char* fileName, const ChipDefinition& chip, MemoryImages& images);

// A cell the file gives beyond the chip's memories: the line, the address, the memory it
// falls in and that memory's last address (-1: the chip has none of it).
struct OutsideCell {
    int line;
    std::int64_t address;
    const char* memory;
    std::int64_t last;
};
struct OutsideCells {
    static constexpr int kKept = 16;  // the first ones are kept, the rest only counted
    std::vector<OutsideCell> first;
    int count = 0;
};
// As loadHexFile, but a cell beyond the chip's memories is left out and noted in outside
// instead of stopping the load.
bool loadHexFileNotingOutside(const char* fileName, const ChipDefinition& chip, MemoryImages& images,
                              OutsideCells& outside);
