#include "app/CommandLoop.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Settings.h"
#include "app/Startup.h"
#include "hw/ParallelPort.h"
#include "hw/ProgrammerBoard.h"
#include "ops/Operations.h"
#include "platform/Platform.h"

Stopwatch stopwatch;

void Stopwatch::start() { startTime = static_cast<int>(platform::calendarSeconds()); }

int Stopwatch::elapsedSeconds() const {
    return static_cast<int>(platform::calendarSeconds()) - startTime;
}

bool readConsoleLine() {
    fflush(stdout);
    int c = getchar();
    if (c == EOF) {
        inputLine[0] = '\0';
        return false;
    }
    // Up to the line end: the first 79 characters are kept, the rest of the line is discarded,
    // never taken as the next line.
    size_t length = 0;
    for (; c != '\n' && c != EOF; c = getchar())
        if (length < sizeof inputLine - 1) inputLine[length++] = static_cast<char>(c);
    inputLine[length] = '\0';
    if (length > 0 && inputLine[length - 1] == '\r') inputLine[--length] = '\0';
    return true;
}

void printHelp() {
    printf(
        "\nUse:\n\n"
        "D ADR1, ADR2 - hex dump data memory from ADR1 to ADR2\n"
        "R ADR1, ADR2 - hex dump program memory from ADR1 to ADR2\n"
        "W           - write data from file to PIC\n"
        "V           - verify content of PIC with file\n"
        "VE          - verify content of PIC with file in extented range Vdd\n"
        "EA          - erase all content of PIC\n"
        "EP          - erase program memory of PIC\n"
        "ED          - erase data memory of PIC\n"
        "I           - print ID location of PIC\n"
        "C           - print configuration word\n"
        "Q           - quit\n"
        "? or H      - this screen\n");
}

namespace {

constexpr int kMaxHexDigits = 8;  // a 32-bit value

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The field [begin, end) from its last character to its first: blanks passed over, every
// digit k places from the right adds its value shifted by 4k bits.
bool parseHexSpan(const char* begin, const char* end, int& value) {
    unsigned sum = 0;
    int digits = 0;
    for (const char* p = end; p != begin;) {
        char c = *--p;
        if (c == ' ') continue;
        int digit = hexDigitValue(c);
        if (digit < 0 || digits == kMaxHexDigits) return false;
        sum |= static_cast<unsigned>(digit) << (4 * digits++);
    }
    value = static_cast<int>(sum);
    return true;
}

}  // namespace

void printTotalTime(const char* what) {
    int t = stopwatch.elapsedSeconds();
    printf("\nTotal %s time: %d min %d sec\n", what, t / 60, t % 60);
}

bool parseHexField(const char* text, int& value) { return parseHexSpan(text, text + strlen(text), value); }

bool parseAddressRange(const char* line, int& adr1, int& adr2) {
    adr1 = adr2 = -1;
    if (line[0] == '\0' || line[1] == '\0') return true;
    const char* first = line + 1;
    const char* comma = strchr(first, ',');
    const char* firstEnd = comma ? comma : first + strlen(first);
    if (firstEnd != first && !parseHexSpan(first, firstEnd, adr1)) return false;
    if (comma && comma[1] != '\0' && !parseHexField(comma + 1, adr2)) return false;
    if (line[1] == ',' && adr1 < 0 && adr2 < 0) adr1 = adr2 = 0;
    return true;
}

namespace {

void dumpCommand(const char* line, void (*dump)(int, int)) {
    int adr1 = -1;
    int adr2 = -1;
    if (parseAddressRange(line, adr1, adr2)) dump(adr1, adr2);
    else printf("Bad parameter!\n");
}

void eraseCommand(char which) {
    switch (which) {
    case 'p':
        readCycleCounter(chip().count);
        eraseProgramMemory();
        writeCycleCounter(chip().count);
        break;
    case 'd':
        eraseDataMemory();
        break;
    case 'a':
        readCycleCounter(chip().count);
        eraseAllMemory();
        writeCycleCounter(chip().count);
        break;
    default:
        printf("Unknown command\n");
    }
}

void verifyCommand(bool sweep) {
    if (!dataLoaded) {
        printf("Nothing to verify!\n");
        return;
    }
    printf("Verifying PIC memory:\n");
    stopwatch.start();
    sweep ? verifyVddRange() : verifyChip();
    printTotalTime("verify");
}

void writeCommand() {
    if (!dataLoaded) {
        printf("No data to write!\n");
        return;
    }
    stopwatch.start();
    writeChip();
    printTotalTime("write");
}

// ZX: the decimal number behind "zx" becomes the chip's cycle counter.
void setCycleCounter(const char* text) {
    char* end = nullptr;
    long long number = strtoll(text, &end, 10);
    if (end == text || number < 1 || number > INT_MAX) {
        printf("Skip writing, bad value!");
        return;
    }
    cycleCounter = static_cast<int>(number);
    if (chip().count != 0) {
        eraseAllMemory();
        printf("Forcing write counter of cycle:");
        writeCycleCounter(chip().count);
    }
    printf("OK!");
}

// Runs one normalised command line; false after Q.
bool runCommand(const char* line) {
    switch (line[0]) {
    case '?':
    case 'h': printHelp(); break;
    case 'c': showConfiguration(); break;
    case 'd': dumpCommand(line, dumpDataMemory); break;
    case 'e': eraseCommand(line[1]); break;
    case 'i':
        if (chip().family == 3) showIdLocations();
        break;
    case 'm': printf("EEPROM modify command\n"); break;
    case 'q': return false;
    case 'r': dumpCommand(line, dumpProgramMemory); break;
    case 'v': verifyCommand(line[1] == 'e'); break;
    case 'w': writeCommand(); break;
    case 'z':
        if (line[1] == 'x') setCycleCounter(line + 2);
        break;
    default: printf("Unknown command\a\n");
    }
    return true;
}

}  // namespace

int commandLoop() {
    for (;;) {
        programmerBoard.setVdd(settings.vddvar[kWorkingVdd]);
        printf("\nCommand:");
        // End of input acts as Q.
        if (!readConsoleLine()) break;
        normalizeLine(inputLine);
        if (!runCommand(inputLine)) break;
    }
    programmerBoard.powerDown();
    parallelPort.close();
    return kExitOk;
}
