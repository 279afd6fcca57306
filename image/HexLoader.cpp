#include "image/HexLoader.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/HexRecordParser.h"
#include "model/AddressMap.h"
#include "platform/Platform.h"

namespace {

// A compacted image being filled in file order, one cell an address: a later record of an
// address replaces the value of its cell, so write and verify see the same value.
struct Fill {
    Fill(MemoryCell* cells, int capacity, const char* name, std::int64_t base, int span)
        : cells(cells), capacity(capacity), name(name), base(base), cellOf(static_cast<size_t>(span), -1) {}

    // The cell of address, -1 when it has none yet.
    int find(std::int64_t address) const {
        const std::int64_t offset = address - base;
        if (offset >= 0 && offset < static_cast<std::int64_t>(cellOf.size())) return cellOf[offset];
        for (int i = 0; i < used; ++i)
            if (cells[i].address == address) return i;
        return -1;
    }
    void note(std::int64_t address, int cell) {
        const std::int64_t offset = address - base;
        if (offset >= 0 && offset < static_cast<std::int64_t>(cellOf.size())) cellOf[offset] = cell;
    }

    MemoryCell* cells;
    int capacity;
    const char* name;
    std::int64_t base;        // first address of the index
    std::vector<int> cellOf;  // cell by address - base, -1 for none; others are searched
    int used = 0;
};

bool is18(const ChipDefinition& chip) { return chip.core == Core::pic18; }

// One load: the file, the chip it is checked against, the images it fills.
class Load {
public:
    Load(const char* fileName, const ChipDefinition& chip, MemoryImages& images, OutsideCells* outside)
        : fileName(fileName), chip(chip), images(images), outside(outside) {}

    bool readRecords(std::FILE* file);

private:
    bool refuse(const char* format, ...);
    bool beyond(std::int64_t address, const char* what, std::int64_t last);
    bool noteOutside(std::int64_t address, const char* what, std::int64_t last);
    bool noRoom(std::int64_t address, const Fill& image);
    bool append(Fill& image, std::int64_t address, int value);
    bool storeEeprom(std::int64_t address, std::int64_t start, int last, int value);
    bool storeWord14(std::int64_t w, int value);
    bool storeBytes14(const HexRecordParser& record);
    bool storeHalf14(std::int64_t w, int low);
    bool flushPendingHalf();
    bool storeByte18(std::int64_t a, int value);
    bool storeData(const HexRecordParser& record);

    const char* fileName;
    const ChipDefinition& chip;
    MemoryImages& images;
    OutsideCells* outside;  // where cells beyond the chip are noted; nullptr: they stop the load
    Fill programFill{images.program, kProgramCells, "program", 0, is18(chip) ? 0 : map14::kConfigBase};
    Fill configFill{images.config, kConfigCells, "configuration", is18(chip) ? map18::kConfigBase : map14::kConfigBase,
                    is18(chip) ? map18::kConfigBytes : map14::kEepromBase - map14::kConfigBase};
    Fill eepromFill{images.eeprom, kEepromCells, "EEPROM", is18(chip) ? map18::kEepromBase : map14::kEepromBase,
                    map18::kLastEepromByte + 1};
    Fill idFill{images.id, kIdCells, "ID", map18::kIdBase, map18::kIdBytes};
    int lineNumber = 0;
    int cellsGiven = 0;     // cells the file gave a value, each counted once
    bool ended = false;     // the end-of-file record was read
    char buffer[kHexLineLength] = {};
    // 14-bit: a word whose low byte ended the last data record, waiting for its high byte.
    std::int64_t pendingWord = -1;
    int pendingLow = 0;
    int pendingLine = 0;
};

// Prints the one line that stops a load; always false.
bool Load::refuse(const char* format, ...) {
    std::printf("\n%s:%d: ", fileName, lineNumber);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    return false;
}

bool Load::noteOutside(std::int64_t address, const char* what, std::int64_t last) {
    if (static_cast<int>(outside->first.size()) < OutsideCells::kKept)
        outside->first.push_back({lineNumber, address, what, last});
    ++outside->count;
    return true;
}

bool Load::beyond(std::int64_t address, const char* what, std::int64_t last) {
    if (outside) return noteOutside(address, what, last);
    return refuse("address 0x%" PRIX64 " beyond the last %s address 0x%" PRIX64, address, what, last);
}

bool Load::noRoom(std::int64_t address, const Fill& image) {
    return refuse("address 0x%" PRIX64 ": no room in the %s image (%d cells)", address, image.name, image.capacity);
}

bool Load::append(Fill& image, std::int64_t address, int value) {
    int cell = image.find(address);
    if (cell < 0) {
        if (image.used == image.capacity) return noRoom(address, image);
        cell = image.used++;
        image.note(address, cell);
        ++cellsGiven;
    }
    images.put(image.cells, cell, {1, static_cast<int>(address), value});
    return true;
}

bool Load::storeEeprom(std::int64_t address, std::int64_t start, int last, int value) {
    if (chip.eeprom <= 0 && outside) return noteOutside(address, "EEPROM", -1);
    if (chip.eeprom <= 0) return refuse("address 0x%" PRIX64 ": the chip has no EEPROM", address);
    if (address - start > last) return beyond(address, "EEPROM", start + last);
    return append(eepromFill, address, value);
}

// 14-bit families: word w of the file goes to the image of its region.
bool Load::storeWord14(std::int64_t w, int value) {
    if (w < map14::kConfigBase) {
        if (w > chip.program) return beyond(w, "program", chip.program);
        return append(programFill, w, value);
    }
    if (w <= map14::kConfigLast) return append(configFill, w, value);
    return storeEeprom(w, map14::kEepromBase, chip.eeprom, value);
}

// PIC18: byte a of the file goes to the image of its region; program bytes by address.
bool Load::storeByte18(std::int64_t a, int value) {
    if (a < map18::kIdBase) {
        if (a > chip.program) return beyond(a, "program", chip.program);
        if (a >= kProgramCells) return noRoom(a, programFill);
        if (!images.program[a].present) ++cellsGiven;
        images.put(images.program, static_cast<int>(a), {1, static_cast<int>(a), value});
        return true;
    }
    if (a < map18::kConfigBase) {
        if (a > map18::kIdLast) return beyond(a, "ID", map18::kIdLast);
        return append(idFill, a, value);
    }
    if (a < map18::kEepromBase) {
        if (a > map18::kConfigLast) return beyond(a, "configuration", map18::kConfigLast);
        return append(configFill, a, value);
    }
    const int last = chip.eeprom < map18::kLastEepromByte ? chip.eeprom : map18::kLastEepromByte;
    return storeEeprom(a, map18::kEepromBase, last, value);
}

// 14-bit: a word the file gives one byte of. An EEPROM cell needs only its low byte; a
// program or configuration word is refused.
bool Load::storeHalf14(std::int64_t w, int low) {
    if (w > map14::kConfigLast && low >= 0) return storeWord14(w, low);
    if (w > map14::kConfigLast) return true;  // the high byte of an EEPROM cell carries nothing
    return refuse("half a word at 0x%04" PRIX64, w);
}

// Told with the line that gave the byte.
bool Load::flushPendingHalf() {
    if (pendingWord < 0) return true;
    const std::int64_t w = pendingWord;
    pendingWord = -1;
    const int line = lineNumber;
    lineNumber = pendingLine;
    const bool stored = storeHalf14(w, pendingLow);
    lineNumber = line;
    return stored;
}

// 14-bit: every byte by its own byte address, word = address / 2, the low byte at the even
// address. A low byte that ends a record waits for the next data record's first byte.
bool Load::storeBytes14(const HexRecordParser& record) {
    const std::int64_t start = record.fullAddress();
    const std::int64_t end = start + record.byteCount();
    std::int64_t a = start;
    if (pendingWord >= 0 && start == 2 * pendingWord + 1 && a < end) {
        const std::int64_t w = pendingWord;
        pendingWord = -1;
        if (!storeWord14(w, pendingLow | record.byteAt(0) << 8)) return false;
        ++a;
    }
    if (!flushPendingHalf()) return false;
    for (; a < end; a += (a % 2 == 0 && a + 1 < end) ? 2 : 1) {
        const int i = static_cast<int>(a - start);
        if (a % 2 == 1) {
            if (!storeHalf14(a / 2, -1)) return false;
        } else if (a + 1 < end) {
            if (!storeWord14(a / 2, record.byteAt(i) | record.byteAt(i + 1) << 8)) return false;
        } else {
            pendingWord = a / 2;
            pendingLow = record.byteAt(i);
            pendingLine = lineNumber;
        }
    }
    return true;
}

bool Load::storeData(const HexRecordParser& record) {
    const std::int64_t start = record.fullAddress();
    if (chip.core != Core::pic18) return storeBytes14(record);
    for (int i = 0; i < record.byteCount(); ++i)
        if (!storeByte18(start + i, record.byteAt(i))) return false;
    return true;
}

// Reads one line, line end included, into buffer (kHexLineLength characters at most).
// Returns its length, or -1 at the end of the file; a longer line is read to its end
// and reported through tooLong.
int readLine(std::FILE* file, char* buffer, bool& tooLong) {
    int length = 0;
    int c = 0;
    tooLong = false;
    while ((c = std::getc(file)) != EOF) {
        if (length < kHexLineLength)
            buffer[length++] = static_cast<char>(c);
        else
            tooLong = true;
        if (c == '\n') break;
    }
    return c == EOF && length == 0 ? -1 : length;
}

// Reads the records up to the end-of-file record, which must be there: without it the file
// may have been cut short. A file that gives no cell is refused too.
bool Load::readRecords(std::FILE* file) {
    HexRecordParser record;
    bool tooLong = false;
    for (int length; (length = readLine(file, buffer, tooLong)) >= 0;) {
        ++lineNumber;
        if (tooLong) return refuse("line longer than %d characters", kHexLineLength);
        const int kind = record.parse(buffer, length);
        if (kind == kHexBad) return refuse("%s", record.problem());
        if (kind == kHexBlank) continue;
        if (record.type() == kHexEndOfFile) {
            ended = true;
            break;
        }
        if (record.type() == kHexData && !storeData(record)) return false;
    }
    if (!flushPendingHalf()) return false;
    if (std::ferror(file)) {
        std::printf("\nFile \"%s\" cannot be loaded: %s\n", fileName, std::strerror(errno));
        return false;
    }
    if (cellsGiven == 0) {
        std::printf("\nFile \"%s\" holds no data\n", fileName);
        return false;
    }
    if (!ended) return refuse("no end-of-file record (the file may be cut short)");
    return true;
}

bool loadStream(std::FILE* file, const char* fileName, const ChipDefinition& chip, MemoryImages& images,
                OutsideCells* outside) {
    images.clear();
    std::printf("Loading file -");
    if (!Load(fileName, chip, images, outside).readRecords(file)) {
        images.clear();
        return false;
    }
    std::printf(" OK\n");
    return true;
}

bool loadFile(const char* fileName, const ChipDefinition& chip, MemoryImages& images, OutsideCells* outside) {
    images.clear();
    // Refused before any open: a FIFO would wait for a writer, a device never end.
    if (const char* kind = platform::notRegularFile(fileName)) {
        std::printf("File \"%s\" cannot be loaded: it is %s\n", fileName, kind);
        return false;
    }
    std::FILE* file = std::fopen(fileName, "rb");
    if (!file) {
        std::printf("File \"%s\" not found\n", fileName);
        return false;
    }
    const bool loaded = loadStream(file, fileName, chip, images, outside);
    std::fclose(file);
    return loaded;
}

}  // namespace

bool loadHexFile(const char* fileName, const ChipDefinition& chip, MemoryImages& images) {
    return loadFile(fileName, chip, images, nullptr);
}

bool loadHexStream(std::FILE* file, const char* fileName, const ChipDefinition& chip, MemoryImages& images) {
    return loadStream(file, fileName, chip, images, nullptr);
}

bool loadHexFileNotingOutside(const char* fileName, const ChipDefinition& chip, MemoryImages& images,
                              OutsideCells& outside) {
    outside = {};
    return loadFile(fileName, chip, images, &outside);
}
