#include "app/Startup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/CommandLoop.h"
#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ParallelPort.h"
#include "hw/PortBackends.h"
#include "hw/ProgrammerBoard.h"
#include "image/MemoryImage.h"
#include "ops/Operations.h"
#include "platform/Platform.h"

bool runningOnNT = false;
char hexFileName[kHexFileNameLength];
bool batchWrite = false;
bool batchVerify = false;
bool dataLoaded = false;
char inputLine[kInputLineLength];

namespace {

constexpr int kMaxArguments = 4;

bool isSwitch(int argc, char** argv, char letter) {
    return argc > 1 && argv[1][0] == '/' && argv[1][1] == letter;
}

void printUsage() {
    printf("\nUse: tolbrun filename[.hex] [/PICType] [/V] [/P]\n");
    printf("Where: PICType\n");
    printf("       /V compare content of PIC with file\n");
    printf("       /P write file to PIC\n");
}

bool sameTextIgnoringCase(const char* a, const char* b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

// "/name": selects every slot of that name; the second character may set a batch switch.
void takeSlashArgument(const char* argument) {
    for (int slot = 1; slot <= chipCount; ++slot)
        if (sameTextIgnoringCase(argument + 1, ChipTable[slot].name)) selectChip(slot);
    char second = argument[1];
    if (second == 'P' || second == 'p') batchWrite = true;
    if (second == 'V' || second == 'v') batchVerify = true;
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

// The file name argument into hexFileName, ".hex" added when it has no extension. A name too
// long for hexFileName is refused; it still counts as the command line's file name.
void takeFileName(const char* argument, bool& fileNamed) {
    if (fileNamed) {
        printf("Multiple FileName Specifications\n");
        return;
    }
    fileNamed = true;
    size_t length = strlen(argument);
    const char* extension = hasExtension(argument, length) ? "" : ".hex";
    if (length + strlen(extension) >= sizeof hexFileName) {
        printf("File name too long (at most %d characters with extension)!\n",
               static_cast<int>(sizeof hexFileName) - 1);
        return;
    }
    strcpy(hexFileName, argument);
    strcat(hexFileName, extension);
}

// Lists the chip types and reads replies until one names a slot. False at end of input.
bool runSelectionMenu() {
    if (chipCount < 1) {
        printf("No PIC type defined in pic.cfg!\n");
        return false;
    }
    while (selectedChip < 1 || selectedChip > chipCount) {
        printf("\nSelect and insert PIC chip:\n");
        for (int slot = 1; slot <= chipCount; ++slot) {
            printf("%2d - %-8s", slot, ChipTable[slot].name);
            if (slot % 4 == 0) printf("\n");
        }
        printf("\n");
        if (!readConsoleLine()) {
            printf("\nNo PIC selected, end of input!\n");
            return false;
        }
        char* end = nullptr;
        long reply = strtol(inputLine, &end, 10);
        if (end != inputLine) selectedChip = (reply >= 1 && reply <= chipCount) ? static_cast<int>(reply) : 0;
    }
    selectChip(selectedChip);
    return true;
}

void prepareForChip() {
    serialProgrammer.setFamily(chip().family);
    if (chip().family == 3) {
        // Doubled; a value beyond the field's range stays at its limit.
        const long long doubled = 2LL * settings.dumpsize + 1;
        settings.dumpsize = static_cast<int>(std::clamp<long long>(doubled, INT_MIN, INT_MAX));
    }
    programmerBoard.setPinout(chip().pinout);
    programmerBoard.setVdd(settings.vddvar[kWorkingVdd]);
}

int runBatch() {
    if (batchWrite) {
        printf("Programming/Verifying...\n");
        writeChip();
    }
    if (batchVerify) {
        printf("\nVerifying...\n");
        verifyVddRange();
    }
    parallelPort.close();
    // A family the operations do not know leaves the chip untouched: no success either.
    const bool known = chip().family >= 1 && chip().family <= 4;
    return errorTotal > 0 || !known ? kExitOperationFailed : kExitOk;
}

constexpr int kGoOn = -1;

// Port access, board search and the board-reset switch. kGoOn, or the status to end with
// (the port then closed again).
int openBoard(int argc, char** argv) {
    PortAccess* access = createPortAccess();
    if (!access) return kExitStartupFailed;
    parallelPort.attach(access);
    if (!parallelPort.open()) {
        printf("Can not open device driver!\n\n");
        if (*access->failureDetail()) printf("%s\n", access->failureDetail());
        return kExitStartupFailed;
    }
    installInterruptShutdown();
    if (!programmerBoard.findBoard()) {
        parallelPort.close();
        return kExitStartupFailed;
    }
    if (isSwitch(argc, argv, 's')) {
        printf("Reset programer board.\n\n");
        programmerBoard.powerDown();
        parallelPort.close();
        return kExitOk;
    }
    return kGoOn;
}

}  // namespace

bool parseCommandLine(int argc, char** argv) {
    hexFileName[0] = '\0';
    bool fileNamed = false;
    if (argc > 1 && argc - 1 <= kMaxArguments) {
        for (int i = 1; i < argc; ++i) {
            if (isSlashArgument(argv[i])) takeSlashArgument(argv[i]);
            else if (argv[i][0] != '\0') takeFileName(argv[i], fileNamed);
        }
    }
    if (hexFileName[0]) return true;
    printf("No HEX-File to load\n");
    return false;
}

int runProgram(int argc, char** argv) {
    if (isSwitch(argc, argv, '?')) {
        printUsage();
        return kExitOk;
    }
    if (!loadConfiguration()) return kExitStartupFailed;
    printf("Fenwax Programmer - Version 5.1\n");
    printf("Last release - %s\n\n", "Dec 19 2002");
    runningOnNT = platform::isWindowsNT();
    printf("%s", platform::systemLine());
    if (platform::counterFrequency() == 0) {
        printf("You hardware don't supports a high-resolution performance counter!\n");
        return kExitStartupFailed;
    }
    int status = openBoard(argc, argv);
    if (status != kGoOn) return status;
    printf("Using port 0x%03x\n", settings.port);
    if (!settings.vddvarDefined) {
        printf("Vdd variation constant not define, run calibrate program!\n");
        parallelPort.close();
        return kExitStartupFailed;
    }
    programmerBoard.powerDown();

    bool fileNamed = parseCommandLine(argc, argv);
    if (selectedChip == 0 && !runSelectionMenu()) {
        parallelPort.close();
        return kExitStartupFailed;
    }
    prepareForChip();
    if (fileNamed && loadHexFile()) {
        dataLoaded = true;
        if (batchWrite || batchVerify) return runBatch();
    }
    // A batch run that was asked for and could not run never ends as a success.
    bool batchMissed = batchWrite || batchVerify;
    status = commandLoop();
    return batchMissed ? kExitOperationFailed : status;
}
