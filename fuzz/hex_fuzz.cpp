// Fuzz target: the HEX record parser and the loader on arbitrary files, read from memory.
// The first input byte picks the chip; the rest is the file. Every load must either
// succeed with sound images holding data or fail with all images empty. The images are
// kept from one input to the next, as the program keeps them from one load to the next.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "image/HexLoader.h"
#include "image/HexRecordParser.h"
#include "model/ChipDefinition.h"
#include "model/Family.h"
#include "model/Limits.h"
#include "model/MemoryImage.h"

namespace {

// The images the loads fill (kept for the whole run: too large for the stack).
MemoryImages images;

struct Chip {
    Core core;
    int program;
    int eeprom;
};
const Chip chips[] = {{Core::pic14, 0x3FF, 0x3F},  {Core::pic14, 0x1FFF, 0xFF},  {Core::pic14, 0xFFF, 0},
                      {Core::pic14, 0x3FF, 0x7F},  {Core::pic18, 0x7FFF, 0xFF},  {Core::pic18, 0xFFFF, 0xFFF},
                      {Core::pic18, 0x3FFF, 0},    {Core::none, 0, 0}};

using fuzz::check;

bool empty(const MemoryCell& c) { return c.present == 0 && c.address == 0 && c.value == 0xFFFF; }

// Compacted image: one run of filled cells from index 0, each address once, then empty
// cells only. The number of filled cells.
int checkCompacted(const MemoryCell* cells, int count) {
    int i = 0;
    std::vector<int> addresses;
    while (i < count && cells[i].present) {
        check(cells[i].present == 1, "present flag");
        addresses.push_back(cells[i].address);
        ++i;
    }
    const int filled = i;
    for (; i < count; ++i) check(empty(cells[i]), "cell after the end of a compacted image");
    std::sort(addresses.begin(), addresses.end());
    check(std::adjacent_find(addresses.begin(), addresses.end()) == addresses.end(), "an address in two cells");
    return filled;
}

// Program cells from the extent on are never written (every write goes through put), so
// only the cells before it are looked at.
int programExtent() {
    const int extent = images.programExtent;
    check(extent >= 0 && extent <= kProgramCells, "program extent");
    return extent;
}

// A load that succeeds gave at least one cell.
void checkLoaded(const Chip& c) {
    const int extent = programExtent();
    int filled = 0;
    if (c.core == Core::pic18) {
        check(extent == 0 || images.program[extent - 1].present, "program extent beyond the last cell");
        for (int i = 0; i < extent; ++i) {
            const MemoryCell& cell = images.program[i];
            check(empty(cell) || (cell.present == 1 && cell.address == i && cell.address <= c.program &&
                                  cell.value >= 0 && cell.value <= 0xFF),
                  "PIC18 program cell");
            filled += cell.present;
        }
    } else {
        filled += checkCompacted(images.program, extent);
        check(extent == 0 || images.program[extent - 1].present, "gap in the program image");
        for (int i = 0; i < extent; ++i)
            check(images.program[i].address <= c.program, "program address beyond the chip");
    }
    filled += checkCompacted(images.id, kIdCells);
    filled += checkCompacted(images.config, kConfigCells);
    filled += checkCompacted(images.eeprom, kEepromCells);
    check(filled > 0, "a file without data loaded");
    check(c.eeprom != 0 || !images.eeprom[0].present, "EEPROM data on a chip without EEPROM");
}

// As many empty cells as the largest of the small images holds.
MemoryCell emptyCells[kEepromCells];
static_assert(kEepromCells >= kIdCells && kEepromCells >= kConfigCells);

void checkEmptyCells(const MemoryCell* cells, int count, const char* what) {
    check(std::memcmp(cells, emptyCells, count * sizeof *cells) == 0, what);
}

void checkEmpty() {
    check(programExtent() == 0, "program image kept after a refusal");
    checkEmptyCells(images.id, kIdCells, "ID image kept after a refusal");
    checkEmptyCells(images.config, kConfigCells, "config image kept after a refusal");
    checkEmptyCells(images.eeprom, kEepromCells, "EEPROM image kept after a refusal");
}

// The parser alone, line by line, on lines of any length it may be given.
void parseLines(const char* text, size_t size) {
    HexRecordParser parser;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != '\n') ++end;
        size_t length = end - start + (end < size);
        if (length > size_t(kHexLineLength)) length = kHexLineLength;
        if (parser.parse(text + start, static_cast<int>(length)) == kHexRecord) {
            check(parser.byteCount() >= 0 && parser.byteCount() <= kHexMaxBytes, "byte count");
            for (int i = 0; i < parser.byteCount(); ++i) check(parser.byteAt(i) <= 0xFF, "byte");
            for (int i = 0; i < parser.wordCount(); ++i) check(parser.wordAt(i) <= 0xFFFF, "word");
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    images.clear();
    for (MemoryCell& cell : emptyCells) cell = {0, 0, 0xFFFF};
    fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Chip& c = chips[data[0] % (sizeof chips / sizeof chips[0])];
    ChipDefinition chip{};
    chip.core = c.core;
    chip.program = c.program;
    chip.eeprom = c.eeprom;
    const char* text = reinterpret_cast<const char*>(data + 1);
    parseLines(text, size - 1);

    std::FILE* file = fuzz::openInput(data + 1, size - 1);
    if (!file) return 0;
    if (loadHexStream(file, "fuzz.hex", chip, images)) {
        checkLoaded(c);
    } else {
        checkEmpty();
    }
    std::fclose(file);
    return 0;
}
