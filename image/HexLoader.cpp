#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "app/Settings.h"
#include "app/Startup.h"
#include "image/HexRecordParser.h"
#include "image/MemoryImage.h"

namespace {

// 14-bit families: word addresses.
constexpr std::int64_t kConfigStart14 = 0x2000;
constexpr std::int64_t kConfigLast14 = 0x20FF;
constexpr std::int64_t kEepromStart14 = 0x2100;
// PIC18: byte addresses.
constexpr std::int64_t kIdStart18 = 0x200000;
constexpr std::int64_t kIdLast18 = 0x200007;
constexpr std::int64_t kConfigStart18 = 0x300000;
constexpr std::int64_t kConfigLast18 = 0x30000D;
constexpr std::int64_t kEepromStart18 = 0xF00000;
constexpr int kEepromLast18 = 0xFF;  // one MOVLW carries the EEPROM address

// A compacted image being filled in file order.
struct Fill {
    MemoryCell* cells;
    int capacity;
    const char* name;
    int used;
};

Fill programFill, configFill, eepromFill, idFill;
int lineNumber;

// Prints the one line that stops a load; always false.
bool refuse(const char* format, ...) {
    std::printf("\n%s:%d: ", hexFileName, lineNumber);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    return false;
}

bool beyond(std::int64_t address, const char* what, std::int64_t last) {
    return refuse("address 0x%" PRIX64 " beyond the last %s address 0x%" PRIX64, address, what, last);
}

bool noRoom(std::int64_t address, const Fill& image) {
    return refuse("address 0x%" PRIX64 ": no room in the %s image (%d cells)", address, image.name, image.capacity);
}

bool append(Fill& image, std::int64_t address, int value) {
    if (image.used == image.capacity) return noRoom(address, image);
    image.cells[image.used++] = {1, static_cast<int>(address), value};
    return true;
}

bool storeEeprom(std::int64_t address, std::int64_t start, int last, int value) {
    if (eepromLastAddress <= 0) return refuse("address 0x%" PRIX64 ": the chip has no EEPROM", address);
    if (address - start > last) return beyond(address, "EEPROM", start + last);
    return append(eepromFill, address, value);
}

// 14-bit families: word w of the file goes to the image of its region.
bool storeWord14(std::int64_t w, int value) {
    if (w < kConfigStart14) {
        if (w > programLastAddress) return beyond(w, "program", programLastAddress);
        return append(programFill, w, value);
    }
    if (w <= kConfigLast14) return append(configFill, w, value);
    return storeEeprom(w, kEepromStart14, eepromLastAddress, value);
}

// PIC18: byte a of the file goes to the image of its region; program bytes by address.
bool storeByte18(std::int64_t a, int value) {
    if (a < kIdStart18) {
        if (a > programLastAddress) return beyond(a, "program", programLastAddress);
        if (a >= kProgramCells) return noRoom(a, programFill);
        programImage[a] = {1, static_cast<int>(a), value};
        return true;
    }
    if (a < kConfigStart18) {
        if (a > kIdLast18) return beyond(a, "ID", kIdLast18);
        return append(idFill, a, value);
    }
    if (a < kEepromStart18) {
        if (a > kConfigLast18) return beyond(a, "configuration", kConfigLast18);
        return append(configFill, a, value);
    }
    return storeEeprom(a, kEepromStart18, eepromLastAddress < kEepromLast18 ? eepromLastAddress : kEepromLast18,
                       value);
}

bool storeData(const HexRecordParser& record) {
    const std::int64_t start = record.fullAddress();
    if (chip().family == 3) {
        for (int i = 0; i < record.byteCount(); ++i)
            if (!storeByte18(start + i, record.byteAt(i))) return false;
        return true;
    }
    for (int i = 0; i < record.wordCount(); ++i)
        if (!storeWord14(start / 2 + i, record.wordAt(i))) return false;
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

// Reads the records up to the end-of-file record or the end of the file.
bool readRecords(std::FILE* file) {
    HexRecordParser record;
    static char buffer[kHexLineLength];
    bool tooLong = false;
    lineNumber = 0;
    for (int length; (length = readLine(file, buffer, tooLong)) >= 0;) {
        ++lineNumber;
        if (tooLong) return refuse("line longer than %d characters", kHexLineLength);
        const int kind = record.parse(buffer, length);
        if (kind == kHexBad) return refuse("%s", record.problem());
        if (kind == kHexBlank) continue;
        if (record.type() == kHexEndOfFile) break;
        if (record.type() == kHexData && !storeData(record)) return false;
    }
    return true;
}

}  // namespace

bool loadHexFile() {
    clearImages();
    dataLoaded = false;
    std::FILE* file = std::fopen(hexFileName, "rb");
    if (!file) {
        std::printf("File \"%s\" not found\n", hexFileName);
        return false;
    }
    std::printf("Loading file -");
    programFill = {programImage, kProgramCells, "program", 0};
    configFill = {configImage, kConfigCells, "configuration", 0};
    eepromFill = {eepromImage, kEepromCells, "EEPROM", 0};
    idFill = {idImage, kIdCells, "ID", 0};
    const bool loaded = readRecords(file);
    std::fclose(file);
    if (!loaded) {
        clearImages();
        return false;
    }
    std::printf(" OK\n");
    dataLoaded = true;
    return true;
}
