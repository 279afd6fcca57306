#include "config/ConfigFiles.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/AddressMap.h"
#include "platform/Platform.h"

namespace {

constexpr int kLinePiece = kLineLength + 1;  // a read piece and its terminator
constexpr int kMaxClockDelay = 100000;       // status reads
constexpr int kMaxChipDelayMs = 10000;

// What a chip of a family can have, for the checks of pic.cfg.
struct FamilyLimits {
    int lastProgram;
    int lastEeprom;
};
constexpr FamilyLimits kLimits14 = {0x1FFF, 0xFF};
constexpr FamilyLimits kLimits18 = {0x1FFFFF, 0x3FF};

// Number scans: leading white space, optional sign (hex: optional 0x), digits. False when
// no digit is there; the value then stays as it was.
bool scanNumber(const char* text, int base, int& value) {
    char* end = nullptr;
    long long scanned = strtoll(text, &end, base);
    if (end == text) return false;
    value = static_cast<int>(scanned);
    return true;
}

bool scanDecimal(const char* text, int& value) { return scanNumber(text, 10, value); }
bool scanHex(const char* text, int& value) { return scanNumber(text, 16, value); }

// The value text of a line: everything after its first '=' (the end of the line without one).
const char* valueText(const char* line) {
    const char* eq = strchr(line, '=');
    return eq ? eq + 1 : line + strlen(line);
}

bool hasKey(const char* line, const char* key) { return strstr(line, key) != nullptr; }

// A list key: the first value after the '=', then one more value after every ',' of the line.
void scanList(const char* line, int* values, int count, int base) {
    int index = 0;
    scanNumber(valueText(line), base, values[0]);
    for (const char* p = line; *p; ++p) {
        if (*p != ',') continue;
        if (++index >= count) return;  // more values than the field holds: ignored
        scanNumber(p + 1, base, values[index]);
    }
}

// Reads the stream piece by piece, handing every non-comment piece (normalised, as read, and
// the stream, for values that go on in more pieces) to handle.
template <class Handle>
void readConfigStream(FILE* file, Handle handle) {
    char raw[kLinePiece];
    char line[kLinePiece];
    while (fgets(raw, sizeof raw, file)) {
        if (raw[0] == ';') continue;
        strcpy(line, raw);
        normalizeLine(line);
        handle(line, raw, file);
    }
}

// The same from a file; false when it cannot be opened. A directory, FIFO, device or socket
// of that name counts as missing and is never opened.
template <class Handle>
bool readConfigFile(const char* directory, const char* fileName, Handle handle) {
    const std::string path = std::string(directory) + fileName;
    if (platform::notRegularFile(path.c_str())) return false;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    readConfigStream(file, handle);
    fclose(file);
    return true;
}

// A path-like value as written (blanks kept): the text after the first '=' of the raw piece,
// joined with the following pieces up to the line end, surrounding blanks trimmed. False,
// after a warning, when it does not fit a field.
bool readTextValue(const char* raw, FILE* file, char* value) {
    size_t length = 0;
    bool fits = true;
    auto append = [&](const char* text) {
        size_t n = strlen(text);
        if (length + n >= kPathLength) fits = false;
        else memcpy(value + length, text, n), length += n;
    };
    append(strchr(raw, '=') + 1);
    char piece[kLinePiece];
    bool ended = strchr(raw, '\n') != nullptr;
    while (!ended && fgets(piece, sizeof piece, file)) {
        append(piece);
        ended = strchr(piece, '\n') != nullptr;
    }
    if (!fits) {
        printf("Value in fenwax.cfg too long, ignored\n");
        return false;
    }
    while (length > 0 && strchr(" \t\r\n", value[length - 1])) --length;
    value[length] = '\0';
    size_t start = strspn(value, " \t");
    memmove(value, value + start, length - start + 1);
    return true;
}

void handleSettingsLine(ProgrammerSettings& settings, const char* line, const char* raw, FILE* file) {
    const char* value = valueText(line);
    int number = 0;
    if (hasKey(line, "port=")) scanHex(value, settings.port);
    if (hasKey(line, "delay=") && scanDecimal(value, number)) {
        if (number >= 0 && number <= kMaxClockDelay) settings.delay = number;
        else printf("fenwax.cfg: delay=%d out of range (0 to %d), ignored\n", number, kMaxClockDelay);
    }
    if (hasKey(line, "vddvar=")) {
        scanList(line, settings.vddvar + 1, kVddCount - 1, 10);
        settings.vddvarDefined = true;
    }
    if (hasKey(line, "maxerr=")) scanDecimal(value, settings.maxerr);
    if (hasKey(line, "dumpsize=") && scanDecimal(value, number))
        settings.dumpsize = number > INT_MIN ? number - 1 : number;
    bool access = hasKey(line, "access="), trace = hasKey(line, "trace="), ftdilib = hasKey(line, "ftdilib=");
    char text[kPathLength];
    if ((access || trace || ftdilib) && readTextValue(raw, file, text)) {
        if (access) strcpy(settings.access, text);
        if (trace) strcpy(settings.trace, text);
        if (ftdilib) strcpy(settings.ftdilib, text);
    }
}

// Filling the chip table from pic.cfg, section by section.
class ChipTableReader {
public:
    explicit ChipTableReader(ChipTable& table) : table(table) { reset(); }

    void handle(const char* line) {
        if (line[0] == '[') openSection(line);
        ChipDefinition& c = table.slot[currentSlot];
        const char* value = valueText(line);
        int number = 0;
        if (hasKey(line, "family=")) c.family = familyFromCode(scanDecimal(value, number) ? number : 0);
        if (hasKey(line, "pinout=") && !scanDecimal(value, c.pinout)) c.pinout = 0;
        if (hasKey(line, "delay=")) scanList(line, c.delay, kDelayCount, 10);
        if (hasKey(line, "program=")) scanHex(value, c.program);
        if (hasKey(line, "eeprom=")) scanHex(value, c.eeprom);
        if (hasKey(line, "config=")) scanHex(value, c.config);
        if (hasKey(line, "count=") && scanHex(value, c.count)) {
            countRefused[currentSlot] = c.count != 0 && c.count < map14::kConfigBase;
            if (countRefused[currentSlot]) c.count = 0;
        }
        if (hasKey(line, "mask=")) scanList(line, c.mask, kMaskCount, 16);
        if (hasKey(line, "check=")) c.check = (scanDecimal(value, number) && number == 1) ? 1 : 5;
        if (hasKey(line, "devid=")) {
            int devid[2] = {0, 0};
            scanList(line, devid, 2, 16);
            c.devid = devid[0];
            c.devidMask = devid[1];
        }
    }

    // After the whole file: the warnings of each section, values no chip of its family can
    // have refused (the key then as if absent).
    void checkSections() {
        for (int slot = 1; slot <= table.count; ++slot) {
            if (countRefused[slot])
                printf("%s: count below 0x2000, no cycle counter used\n", table.slot[slot].name);
            checkSection(table.slot[slot]);
        }
    }

private:
    // A value set (not absent) outside first..last: one warning, then as if absent.
    static void limit(const ChipDefinition& c, const char* key, int& field, int first, int last, int absent) {
        if (field == absent || (field >= first && field <= last)) return;
        printf("pic.cfg [%s]: %s=%X out of range for family %d, ignored\n", c.name, key, field, familyCode(c.family));
        field = absent;
    }

    static void checkDelays(ChipDefinition& c) {
        for (const int d : c.delay) {
            if (d >= 0 && d <= kMaxChipDelayMs) continue;
            printf("pic.cfg [%s]: delay=%d out of range (0 to %d ms), ignored\n", c.name, d, kMaxChipDelayMs);
            for (int& absent : c.delay) absent = 0;
            return;
        }
    }

    static void checkSection(ChipDefinition& c) {
        checkDelays(c);
        if (!isKnownFamily(c.family)) return;
        const FamilyLimits& l = c.family == Family::pic18 ? kLimits18 : kLimits14;
        limit(c, "program", c.program, 0, l.lastProgram, 0);
        limit(c, "eeprom", c.eeprom, 0, l.lastEeprom, 0);
        if (c.family == Family::pic18) return;
        limit(c, "config", c.config, map14::kConfigBase, map14::kConfigBase + map14::kConfigAreaWords - 1, 0);
        // The counter only in a user ID word: 0x2004 on are reserved, the device ID, the
        // configuration word.
        limit(c, "count", c.count, map14::kConfigBase, map14::kLastIdWord, 0);
    }

    void reset() {
        for (int slot = 1; slot < kChipSlots; ++slot) {
            ChipDefinition& c = table.slot[slot];
            strcpy(c.name, "PIC not define!");
            c.pinout = c.program = c.eeprom = c.count = c.devid = c.devidMask = 0;
            c.family = familyFromCode(0);
            for (int& d : c.delay) d = 0;
            for (int& m : c.mask) m = 0xFF;
        }
        table.count = 0;
    }

    // Key lines before the first section, and sections beyond the table, fill slot 0.
    void openSection(const char* line) {
        if (table.count >= kChipSlots - 1) {
            currentSlot = 0;
            return;
        }
        currentSlot = ++table.count;
        // '[', name, ']' and CR LF: the name lies between the first and the last three characters.
        int length = static_cast<int>(strlen(line)) - 4;
        if (length < 0) length = 0;
        if (length > kNameLength - 1) length = kNameLength - 1;
        char* name = table.slot[currentSlot].name;
        memcpy(name, line + 1, static_cast<size_t>(length));
        name[length] = '\0';
    }

    ChipTable& table;
    int currentSlot = 0;
    // Slots whose count key was refused (below the configuration area).
    bool countRefused[kChipSlots] = {};
};

auto settingsHandler(ProgrammerSettings& settings) {
    return [&settings](const char* line, const char* raw, FILE* file) { handleSettingsLine(settings, line, raw, file); };
}

auto chipTableHandler(ChipTableReader& reader) {
    return [&reader](const char* line, const char*, FILE*) { reader.handle(line); };
}

}  // namespace

void readSettings(FILE* file, ProgrammerSettings& settings) { readConfigStream(file, settingsHandler(settings)); }

void readChipTable(FILE* file, ChipTable& table) {
    ChipTableReader reader(table);
    readConfigStream(file, chipTableHandler(reader));
    reader.checkSections();
}

void normalizeLine(char* line) {
    char* out = line;
    for (const char* in = line; *in; ++in) {
        if (*in == ' ') continue;
        *out++ = (*in >= 'A' && *in <= 'Z') ? static_cast<char>(*in - 'A' + 'a') : *in;
    }
    *out = '\0';
}

namespace {

// Reads fileName from the first of dirs that holds it, noting that directory in found.
template <class Handle>
bool readFromFirst(const platform::ConfigDirs& dirs, const char* fileName, Handle handle, char* found) {
    for (int i = 0; i < dirs.count; ++i) {
        if (!readConfigFile(dirs.dir[i], fileName, handle)) continue;
        snprintf(found, platform::kConfigDirLength, "%s", dirs.dir[i]);
        return true;
    }
    return false;
}

void printSearchedDirs(const platform::ConfigDirs& dirs) {
    printf("Looked in:");
    for (int i = 0; i < dirs.count; ++i) printf("%s %s", i ? "," : "", dirs.dir[i]);
    printf("\n");
}

}  // namespace

bool loadSettings(const platform::ConfigDirs& dirs, ProgrammerSettings& settings, char* foundDir) {
    return readFromFirst(dirs, "fenwax.cfg", settingsHandler(settings), foundDir);
}

bool loadConfiguration(const platform::ConfigDirs& dirs, ProgrammerSettings& settings, ChipTable& table,
                       ConfigSources& sources) {
    if (!loadSettings(dirs, settings, sources.fenwaxDir)) {
        printf("Can't read config information. File fenwax.cfg not found\n");
        printf("Run calibrate program\n");
        printSearchedDirs(dirs);
        return false;
    }
    ChipTableReader reader(table);
    if (!readFromFirst(dirs, "pic.cfg", chipTableHandler(reader), sources.picDir)) {
        printf("Can't read config information. File pic.cfg not found\n");
        printSearchedDirs(dirs);
        return false;
    }
    reader.checkSections();
    return true;
}

bool loadConfiguration(const char* directory, ProgrammerSettings& settings, ChipTable& table) {
    platform::ConfigDirs dirs;
    platform::appendConfigDir(dirs, directory);
    ConfigSources sources;
    return loadConfiguration(dirs, settings, table, sources);
}
