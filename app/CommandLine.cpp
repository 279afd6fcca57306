#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

namespace {

constexpr int kMaxArguments = 7;

bool sameTextIgnoringCase(const char* a, const char* b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

// The second character of a slash argument may set a batch switch.
void takeBatchSwitch(char second, CommandLine& line) {
    if (second == 'P' || second == 'p') line.batchWrite = true;
    if (second == 'V' || second == 'v') line.batchVerify = true;
    if (second == 'R' || second == 'r') line.batchRead = true;
    if (second == 'B' || second == 'b') line.batchBlank = true;
    if (second == 'E' || second == 'e') line.batchErase = true;
}

// /OSCCAL=34XX: true when the argument is one (the value taken, or refused when it is no
// calibration word).
bool takeOsccal(const char* argument, CommandLine& line) {
    const char* const key = "/osccal=";
    for (size_t i = 0; key[i]; ++i) {
        const char c = argument[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != key[i]) return false;
    }
    int value = 0;
    line.osccalRefused = !parseOsccal(argument + strlen(key), value);
    line.osccal = line.osccalRefused ? -1 : value;
    return true;
}

// "/name": selects every slot of that name; the second character may set a batch switch.
void takeSlashArgument(const char* argument, const ChipTable& table, CommandLine& line) {
    if (takeOsccal(argument, line)) return;
    for (int slot = 1; slot <= table.count; ++slot)
        if (sameTextIgnoringCase(argument + 1, table.slot[slot].name)) selectChip(table, slot, line);
    takeBatchSwitch(argument[1], line);
}

bool isDirectorySeparator(char c) { return c == '\\' || c == platform::pathSeparator(); }

// A chip name or switch. Where '/' also separates directories, an argument holding a second
// '/' is an absolute path instead: no chip name or switch contains one.
bool isSlashArgument(const char* argument) {
    if (argument[0] != '/') return false;
    return platform::pathSeparator() != '/' || strchr(argument + 1, '/') == nullptr;
}

// A name keeps its extension when the backward search for a separator or '.' stops at a '.'.
bool hasExtension(const char* name, size_t length) {
    size_t i = length - 1;
    while (i > 0 && name[i] != '.' && !isDirectorySeparator(name[i])) --i;
    return name[i] == '.';
}

const char* extensionFor(const char* name) {
    const size_t length = strlen(name);
    return length > 0 && hasExtension(name, length) ? "" : ".hex";
}

bool takesArguments(int argc) { return argc > 1 && argc - 1 <= kMaxArguments; }

// The file name argument, ".hex" added when it has no extension. A name too long for the
// field is refused; it still counts as the command line's file name.
void takeFileName(const char* argument, bool& fileNamed, CommandLine& line) {
    if (fileNamed) {
        printf("Multiple FileName Specifications\n");
        return;
    }
    fileNamed = true;
    completeFileName(argument, line.hexFileName);
}

}  // namespace

bool isFirstSwitch(int argc, char** argv, char letter) {
    return argc > 1 && isSlashArgument(argv[1]) && argv[1][1] == letter;
}

std::string hexFileOf(int argc, char** argv) {
    for (int i = 1; takesArguments(argc) && i < argc; ++i)
        if (!isSlashArgument(argv[i]) && argv[i][0] != '\0') return std::string(argv[i]) + extensionFor(argv[i]);
    return {};
}

void printUsage() {
    printf("\nUse: tolbrun filename[.hex] [/PICType] [/V] [/P] [/R] [/B]\n");
    printf("Where: PICType\n");
    printf("       /V compare content of PIC with file\n");
    printf("       /P write file to PIC\n");
    printf("       /R read PIC into file\n");
    printf("       /B check that PIC is blank\n");
    printf("       /E erase the whole PIC as EA does, then write file to it\n");
    printf("       /OSCCAL=34XX OSCCAL word for the erase of a code-protected 12F6xx, 16F630/676\n");
}

void selectChip(const ChipTable& table, int index, CommandLine& line) {
    line.selectedChip = index;
    printf("%s is select\n", table.slot[index].name);
}

bool parseCommandLine(int argc, char** argv, const ChipTable& table, CommandLine& line) {
    line.hexFileName[0] = '\0';
    bool fileNamed = false;
    if (takesArguments(argc)) {
        for (int i = 1; i < argc; ++i) {
            if (isSlashArgument(argv[i])) takeSlashArgument(argv[i], table, line);
            else if (argv[i][0] != '\0') takeFileName(argv[i], fileNamed, line);
        }
    }
    if (line.hexFileName[0]) return true;
    printf("No HEX-File to load\n");
    return false;
}

void readBatchSwitches(int argc, char** argv, CommandLine& line) {
    if (argc <= 1 || argc - 1 > kMaxArguments) return;
    for (int i = 1; i < argc; ++i)
        if (isSlashArgument(argv[i]) && !takeOsccal(argv[i], line)) takeBatchSwitch(argv[i][1], line);
}

bool parseOsccal(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = strtol(text, &end, 16);
    if (end == text || *end != '\0' || strlen(text) != 4 || (parsed & 0x3F00) != 0x3400) return false;
    value = static_cast<int>(parsed);
    return true;
}

const char* batchConflict(const CommandLine& line) {
    if (line.batchRead && (line.batchWrite || line.batchVerify)) return "/R cannot be combined with /P or /V\n";
    if (line.batchBlank && (line.batchWrite || line.batchVerify || line.batchRead))
        return "/B cannot be combined with /P, /V or /R\n";
    if (line.batchErase && (line.batchRead || line.batchBlank)) return "/E cannot be combined with /R or /B\n";
    if (line.osccalRefused) return "/OSCCAL= takes the chip's calibration word, 34XX in hexadecimal\n";
    return nullptr;
}

bool completeFileName(const char* name, char (&out)[kHexFileNameLength]) {
    const char* extension = extensionFor(name);
    if (strlen(name) + strlen(extension) >= sizeof out) {
        printf("File name too long (at most %d characters with extension)!\n", static_cast<int>(sizeof out) - 1);
        return false;
    }
    strcpy(out, name);
    strcat(out, extension);
    return true;
}
