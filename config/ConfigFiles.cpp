#include "config/ConfigFiles.h"

#include <algorithm>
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
constexpr int kMaxBuffer = 64;
constexpr ProtectionBits kProtectionNotGiven = {-1, 0, {}, -1};

// What a chip of a family can have, for the checks of pic.cfg.
struct FamilyLimits {
    int lastProgram;
    int lastEeprom;
};
constexpr FamilyLimits kLimits14 = {0x1FFF, 0xFF};
constexpr FamilyLimits kLimits18 = {0x1FFFFF, 0x3FF};

// Number scans: leading white space, optional sign (hex: optional 0x), digits. False when
// no digit is there; the value then stays as it was. A number beyond an int gives the
// nearest int, so the range checks see it as too large, never cut to a small one.
bool scanNumber(const char* text, int base, int& value) {
    char* end = nullptr;
    const long long scanned = strtoll(text, &end, base);
    if (end == text) return false;
    value = static_cast<int>(std::clamp<long long>(scanned, INT_MIN, INT_MAX));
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
// Values beyond count are not stored. Returns the number of values that scanned, those
// beyond count included.
int scanList(const char* line, int* values, int count, int base) {
    int index = 0;
    int value = 0;
    int scanned = scanNumber(valueText(line), base, values[0]) ? 1 : 0;
    for (const char* p = line; *p; ++p) {
        if (*p != ',') continue;
        if (++index < count) scanned += scanNumber(p + 1, base, values[index]);
        else scanned += scanNumber(p + 1, base, value);
    }
    return scanned;
}

// vddvar: exactly the eight codes, or the calibration counts as missing.
void readVddvar(const char* line, ProgrammerSettings& settings) {
    int codes[kVddCount] = {};
    const int given = scanList(line, codes + 1, kVddCount - 1, 10);
    settings.vddvarDefined = given == kVddCount - 1 && vddvarUsable(codes);
    if (settings.vddvarDefined) std::copy(codes, codes + kVddCount, settings.vddvar);
    else printf("fenwax.cfg: vddvar needs eight rising values, each %d to %d; no calibration used\n", kLowestVddCode,
                kHighestVddCode);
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
    if (hasKey(line, "vddvar=")) readVddvar(line, settings);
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
    ChipTableReader(ChipTable& table, CoreOfFamily coreOf) : table(table), coreOf(coreOf) { reset(); }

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
        if (hasKey(line, "erased=")) scanList(line, c.erased, kMaskCount, 16);
        if (hasKey(line, "buffer=") && !scanDecimal(value, c.buffer)) c.buffer = 0;
        if (hasKey(line, "check=")) c.check = (scanDecimal(value, number) && number == 1) ? 1 : 5;
        if (hasKey(line, "config2=")) scanHex(value, c.config2);
        if (hasKey(line, "mask2=")) scanHex(value, c.mask2);
        if (hasKey(line, "calib=")) scanHex(value, c.calib);
        if (hasKey(line, "latch=")) scanDecimal(value, c.latch);
        if (hasKey(line, "cpd="))
            protectionRefused[currentSlot] |= !scanHex(value, c.protection.dataMask) || c.protection.dataMask < 0 ||
                                              c.protection.dataMask > map14::kWordMask;
        else if (hasKey(line, "cp=")) protectionRefused[currentSlot] |= !scanCodeProtection(value, c.protection);
        if (hasKey(line, "devid=")) {
            int devid[2] = {0, 0};
            scanList(line, devid, 2, 16);
            c.devid = devid[0];
            c.devidMask = devid[1];
        }
    }

    // After the whole file: the warnings of each section, values no chip of its family can
    // have refused (the key then as if absent). A type that cannot be offered leaves the
    // table; the ones after it move up.
    void checkSections() {
        int kept = 0;
        for (int slot = 1; slot <= table.count; ++slot) {
            table.slot[slot].core = coreOf(table.slot[slot].family);
            if (countRefused[slot])
                printf("%s: count below 0x2000, no cycle counter used\n", table.slot[slot].name);
            if (protectionRefused[slot]) refuseProtection(table.slot[slot]);
            if (!checkSection(table.slot[slot])) continue;
            if (++kept != slot) table.slot[kept] = table.slot[slot];
        }
        for (int slot = kept + 1; slot <= table.count; ++slot) resetSlot(table.slot[slot]);
        table.count = kept;
    }

private:
    // A value set (not absent) outside first..last: one warning, then as if absent.
    static void limit(const ChipDefinition& c, const char* key, int& field, int first, int last, int absent) {
        if (field == absent || (field >= first && field <= last)) return;
        printf("pic.cfg [%s]: %s=%X out of range for family %d, ignored\n", c.name, key, field, familyCode(c.family));
        field = absent;
    }

    // cp=MASK[,BITS:FIRST-LAST]...: the field, then the partial settings and their ranges.
    static bool scanCodeProtection(const char* value, ProtectionBits& p) {
        p.settingCount = 0;
        if (!scanHex(value, p.codeMask) || p.codeMask < 0 || p.codeMask > map14::kWordMask) return false;
        for (const char* at = strchr(value, ','); at; at = strchr(at + 1, ',')) {
            if (p.settingCount == kProtectionSettings) return false;
            ProtectionSetting& setting = p.settings[p.settingCount++];
            char* end = nullptr;
            setting.bits = static_cast<int>(strtol(at + 1, &end, 16));
            if (end == at + 1 || *end != ':') return false;
            const char* first = end + 1;
            setting.first = static_cast<int>(strtol(first, &end, 16));
            if (end == first || *end != '-') return false;
            const char* last = end + 1;
            setting.last = static_cast<int>(strtol(last, &end, 16));
            if (end == last || setting.first > setting.last || setting.last > map14::kConfigBase - 1) return false;
        }
        return true;
    }

    // A protection key that cannot be used: the type has no protection bits known from pic.cfg.
    static void refuseProtection(ChipDefinition& c) {
        printf("pic.cfg [%s]: cp= or cpd= cannot be used, ignored\n", c.name);
        c.protection = kProtectionNotGiven;
    }

    // A time out of range counts as absent (0), the others keep their values.
    static void checkDelays(ChipDefinition& c) {
        for (int& d : c.delay) {
            if (d >= 0 && d <= kMaxChipDelayMs) continue;
            printf("pic.cfg [%s]: delay=%d out of range (0 to %d ms), ignored\n", c.name, d, kMaxChipDelayMs);
            d = 0;
        }
    }

    // Every type programs and erases; the EEPROM time only when there is an EEPROM. False,
    // after a warning, when a time it needs is absent: it is never run with a wait of 0 ms.
    static bool hasNeededDelays(const ChipDefinition& c) {
        // The fourth, a configuration word's time, is optional: absent, a program word's.
        static const char* const kTimes[] = {"programming time", "EEPROM time", "erase time"};
        for (int i = 0; i < 3; ++i) {
            if (c.delay[i] > 0 || (i == 1 && c.eeprom == 0)) continue;
            printf("pic.cfg [%s]: delay gives no %s, chip type not offered\n", c.name, kTimes[i]);
            return false;
        }
        return true;
    }

    // Erased configuration: a PIC18 byte or a 14-bit word each; one bad value, all as if absent.
    static void checkErased(ChipDefinition& c) {
        const int last = c.core == Core::pic18 ? 0xFF : 0x3FFF;
        for (const int e : c.erased) {
            if (e >= 0 && e <= last) continue;
            printf("pic.cfg [%s]: erased=%X out of range for family %d, ignored\n", c.name, e, familyCode(c.family));
            for (int& absent : c.erased) absent = 0xFF;
            return;
        }
    }

    // The keys of the newer 14-bit parts: the words after the configuration word, the row.
    static void checkExtraWords(ChipDefinition& c) {
        limit(c, "config2", c.config2, map14::kFirstExtraWord, map14::kLastExtraWord, 0);
        limit(c, "calib", c.calib, map14::kFirstExtraWord, map14::kLastExtraWord, 0);
        if (c.calib != 0 && c.calib == c.config2) {
            printf("pic.cfg [%s]: calib=%X is the second configuration word, ignored\n", c.name, c.calib);
            c.calib = 0;
        }
        limit(c, "mask2", c.mask2, 0, map14::kWordMask, 0);
        const bool rowOk = c.latch >= 1 && c.latch <= map14::kMaxLatchWords && (c.latch & (c.latch - 1)) == 0;
        if (!rowOk) {
            printf("pic.cfg [%s]: latch=%d out of range (1 to %d words, a power of two), ignored\n", c.name, c.latch,
                   map14::kMaxLatchWords);
            c.latch = 1;
        }
    }

    static void checkBuffer(ChipDefinition& c) {
        if (c.buffer == 0 || (c.buffer > 0 && c.buffer <= kMaxBuffer && (c.buffer & (c.buffer - 1)) == 0)) return;
        printf("pic.cfg [%s]: buffer=%d out of range (1, 2, 4 ... %d), ignored\n", c.name, c.buffer, kMaxBuffer);
        c.buffer = 0;
    }

    // False when the type cannot be offered.
    static bool checkSection(ChipDefinition& c) {
        checkDelays(c);
        checkErased(c);
        checkBuffer(c);
        if (c.core == Core::none) return true;
        const FamilyLimits& l = c.core == Core::pic18 ? kLimits18 : kLimits14;
        limit(c, "program", c.program, 0, l.lastProgram, 0);
        limit(c, "eeprom", c.eeprom, 0, l.lastEeprom, 0);
        if (c.core != Core::pic18) {
            limit(c, "config", c.config, map14::kConfigBase, map14::kConfigBase + map14::kConfigAreaWords - 1, 0);
            // The counter only in a user ID word: 0x2004 on are reserved, the device ID, the
            // configuration word.
            limit(c, "count", c.count, map14::kConfigBase, map14::kLastIdWord, 0);
            checkExtraWords(c);
        }
        return hasNeededDelays(c);
    }

    static void resetSlot(ChipDefinition& c) {
        strcpy(c.name, "PIC not define!");
        c.pinout = c.program = c.eeprom = c.count = c.devid = c.devidMask = c.buffer = 0;
        c.config2 = c.mask2 = c.calib = 0;
        c.latch = 1;
        c.protection = kProtectionNotGiven;
        c.family = familyFromCode(0);
        c.core = Core::none;
        for (int& d : c.delay) d = 0;
        for (int& m : c.mask) m = 0xFF;
        for (int& e : c.erased) e = 0xFF;
    }

    void reset() {
        for (int slot = 1; slot < kChipSlots; ++slot) resetSlot(table.slot[slot]);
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
    CoreOfFamily coreOf;
    int currentSlot = 0;
    // Slots whose count key was refused (below the configuration area).
    bool countRefused[kChipSlots] = {};
    bool protectionRefused[kChipSlots] = {};
};

auto settingsHandler(ProgrammerSettings& settings) {
    return [&settings](const char* line, const char* raw, FILE* file) { handleSettingsLine(settings, line, raw, file); };
}

auto chipTableHandler(ChipTableReader& reader) {
    return [&reader](const char* line, const char*, FILE*) { reader.handle(line); };
}

}  // namespace

void readSettings(FILE* file, ProgrammerSettings& settings) { readConfigStream(file, settingsHandler(settings)); }

void readChipTable(FILE* file, ChipTable& table, CoreOfFamily coreOf) {
    ChipTableReader reader(table, coreOf);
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
                       ConfigSources& sources, CoreOfFamily coreOf) {
    if (!loadSettings(dirs, settings, sources.fenwaxDir)) {
        printf("Can't read config information. File fenwax.cfg not found\n");
        printf("Run calibrate program\n");
        printSearchedDirs(dirs);
        return false;
    }
    ChipTableReader reader(table, coreOf);
    if (!readFromFirst(dirs, "pic.cfg", chipTableHandler(reader), sources.picDir)) {
        printf("Can't read config information. File pic.cfg not found\n");
        printSearchedDirs(dirs);
        return false;
    }
    reader.checkSections();
    return true;
}

bool loadConfiguration(const char* directory, ProgrammerSettings& settings, ChipTable& table, CoreOfFamily coreOf) {
    platform::ConfigDirs dirs;
    platform::appendConfigDir(dirs, directory);
    ConfigSources sources;
    return loadConfiguration(dirs, settings, table, sources, coreOf);
}
