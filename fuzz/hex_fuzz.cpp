// Fuzz target: the HEX record parser and loadHexFile on arbitrary files.
// The first input byte picks the chip; the rest is the file. Every load must either
// succeed with sound images or fail with all images empty.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Settings.h"
#include "app/Startup.h"
#include "image/HexRecordParser.h"
#include "image/MemoryImage.h"

// What start-up provides to the loader.
ChipDefinition ChipTable[kChipSlots];
int selectedChip = 0;
int programLastAddress = 0;
int eepromLastAddress = 0;
char hexFileName[kHexFileNameLength];
bool dataLoaded = false;

namespace {

struct Chip {
    int family;
    int program;
    int eeprom;
};
const Chip chips[] = {{1, 0x3FF, 0x3F}, {1, 0x1FFF, 0xFF}, {2, 0xFFF, 0}, {4, 0x3FF, 0x7F},
                      {3, 0x7FFF, 0xFF}, {3, 0xFFFF, 0xFFF}, {3, 0x3FFF, 0}, {0, 0, 0}};

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

bool empty(const MemoryCell& c) { return c.present == 0 && c.address == 0 && c.value == 0xFFFF; }

// Compacted image: one run of filled cells from index 0, then empty cells only.
void checkCompacted(const MemoryCell* cells, int count) {
    int i = 0;
    while (i < count && cells[i].present) {
        check(cells[i].present == 1, "present flag");
        ++i;
    }
    for (; i < count; ++i) check(empty(cells[i]), "cell after the end of a compacted image");
}

void checkLoaded(const Chip& c) {
    if (c.family == 3) {
        for (int i = 0; i < kProgramCells; ++i) {
            const MemoryCell& cell = programImage[i];
            check(empty(cell) || (cell.present == 1 && cell.address == i && cell.address <= c.program &&
                                  cell.value >= 0 && cell.value <= 0xFF),
                  "PIC18 program cell");
        }
    } else {
        checkCompacted(programImage, kProgramCells);
        for (int i = 0; i < kProgramCells && programImage[i].present; ++i)
            check(programImage[i].address <= c.program, "program address beyond the chip");
    }
    checkCompacted(idImage, kIdCells);
    checkCompacted(configImage, kConfigCells);
    checkCompacted(eepromImage, kEepromCells);
    check(c.eeprom != 0 || !eepromImage[0].present, "EEPROM data on a chip without EEPROM");
}

void checkEmpty() {
    for (const MemoryCell& cell : programImage) check(empty(cell), "program image kept after a refusal");
    for (const MemoryCell& cell : idImage) check(empty(cell), "ID image kept after a refusal");
    for (const MemoryCell& cell : configImage) check(empty(cell), "config image kept after a refusal");
    for (const MemoryCell& cell : eepromImage) check(empty(cell), "EEPROM image kept after a refusal");
    check(!dataLoaded, "dataLoaded after a refusal");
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
    std::snprintf(hexFileName, sizeof hexFileName, "/tmp/hex_fuzz_%d.hex", static_cast<int>(getpid()));
    std::atexit([] { std::remove(hexFileName); });
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Chip& c = chips[data[0] % (sizeof chips / sizeof chips[0])];
    ChipTable[1].family = c.family;
    selectedChip = 1;
    programLastAddress = c.program;
    eepromLastAddress = c.eeprom;
    const char* text = reinterpret_cast<const char*>(data + 1);
    parseLines(text, size - 1);

    std::FILE* file = std::fopen(hexFileName, "wb");
    if (!file) std::abort();
    std::fwrite(text, 1, size - 1, file);
    std::fclose(file);
    if (loadHexFile()) {
        check(dataLoaded, "dataLoaded after a load");
        checkLoaded(c);
    } else {
        checkEmpty();
    }
    return 0;
}
