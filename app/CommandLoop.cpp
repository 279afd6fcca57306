#include "app/CommandLoop.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/CommandLine.h"
#include "config/ConfigFiles.h"
#include "board/Shutdown.h"
#include "model/AddressMap.h"
#include "model/Hex.h"
#include "ops/ChipCommands.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Protection.h"
#include "ops/Recovery.h"
#include "platform/ExitStatus.h"
#include "platform/Platform.h"

void Stopwatch::start() { startTime = static_cast<int>(platform::calendarSeconds()); }

int Stopwatch::elapsedSeconds() const {
    return static_cast<int>(platform::calendarSeconds()) - startTime;
}

bool readConsoleLine(char (&inputLine)[kInputLineLength]) {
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
        "S NAME      - save content of PIC to file NAME\n"
        "B           - check that PIC is blank\n"
        "Q           - quit\n"
        "? or H      - this screen\n");
}

namespace {

constexpr int kMaxHexDigits = 8;  // a 32-bit value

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
    if (sum > INT_MAX) return false;  // no address: the fields are non-negative 32-bit values
    value = static_cast<int>(sum);
    return true;
}

}  // namespace

void printTotalTime(const Stopwatch& stopwatch, const char* what) {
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

bool parseCycleCount(const char* text, int& count) {
    char* end = nullptr;
    long long number = strtoll(text, &end, 10);
    // Above 0x3FFE the 14-bit word cannot hold the count (0x3FFF reads as erased).
    if (end == text || number < 1 || number >= map14::kErasedWord) return false;
    count = static_cast<int>(number);
    return true;
}

namespace {

// R and D: the dump from the typed addresses, or on from where the last one ended.
void dumpCommand(Shell& shell, const char* line, int (*dump)(Session&, int, int, int), int& last) {
    int adr1 = -1;
    int adr2 = -1;
    if (parseAddressRange(line, adr1, adr2)) last = dump(shell.session, adr1, adr2, last);
    else printf("Bad parameter!\n");
}

// EA and EP may name the OSCCAL word of a code-protected chip ("ea 3450"), or drop it
// ("ea !"), for this command only.
bool takeEraseArgument(Session& s, const char* argument) {
    if (*argument == '\0') return true;
    if (strcmp(argument, "!") == 0) {
        s.protection.dropOsccal = true;
        return true;
    }
    int osccal = 0;
    if (!parseOsccal(argument, osccal)) return false;
    s.protection.givenOsccal = osccal;
    return true;
}

void eraseCommand(Session& s, const char* line) {
    const char which = line[1];
    const ProtectionRun before = s.protection;
    if ((which == 'a' || which == 'p') && !takeEraseArgument(s, line + 2)) {
        printf("Bad parameter!\n");
        return;
    }
    switch (which) {
    case 'p': eraseChip(s, EraseKind::program); break;
    case 'd': eraseChip(s, EraseKind::data); break;
    case 'a': eraseChip(s, EraseKind::all); break;
    default: printf("Unknown command\n");
    }
    s.protection.givenOsccal = before.givenOsccal;
    s.protection.dropOsccal = before.dropOsccal;
}

// X: what the chip's configuration protects.
void examineCommand(Session& s) { describeProtection(s); }

void verifyCommand(Shell& shell, bool sweep) {
    if (!shell.dataLoaded) {
        printf("Nothing to verify!\n");
        return;
    }
    printf("Verifying PIC memory:\n");
    shell.stopwatch.start();
    sweep ? verifyVddRange(shell.session) : verifyChip(shell.session);
    printTotalTime(shell.stopwatch, "verify");
}

void writeCommand(Shell& shell) {
    if (!shell.dataLoaded) {
        printf("No data to write!\n");
        return;
    }
    shell.stopwatch.start();
    if (!programChip(shell.session)) return;
    finishProtection(shell.session);
    printTotalTime(shell.stopwatch, "write");
}

// ZX: the decimal number behind "zx" becomes the chip's cycle counter.
void setCycleCounter(Session& s, const char* text) {
    int count = 0;
    if (parseCycleCount(text, count)) forceCycleCounter(s, count);
    else printf("Skip writing, bad value!");
}

// S name: the name as typed (blanks around it dropped, case kept) after the command letter.
void saveCommand(Shell& shell) {
    const char* name = shell.typedLine;
    while (*name == ' ' || *name == '\t') ++name;
    if (*name != '\0') ++name;  // the S itself
    while (*name == ' ' || *name == '\t') ++name;
    size_t length = strlen(name);
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\t')) --length;
    if (length == 0) {
        printf("No file name!\n");
        return;
    }
    char typed[kInputLineLength];
    snprintf(typed, sizeof typed, "%.*s", static_cast<int>(length), name);
    char fileName[kHexFileNameLength];
    if (!completeFileName(typed, fileName) || !saveChip(shell.session, fileName))
        noteCause(shell.session, Cause::mismatch);
}

// Runs one normalised command line; false after Q. An interrupt during the command stops it
// at its next safe point and ends the program when it has wound up.
bool runCommand(Shell& shell, const char* line) {
    InterruptDeferral deferral;
    Session& s = shell.session;
    switch (line[0]) {
    case '?':
    case 'h': printHelp(); break;
    case 'b':
        if (!checkBlank(s)) noteCause(s, Cause::mismatch);
        break;
    case 'c': showConfiguration(s); break;
    case 'd': dumpCommand(shell, line, dumpDataMemory, shell.lastDataDumpAddress); break;
    case 'e': eraseCommand(s, line); break;
    case 'i': showIdLocations(s); break;
    case 'm': printf("EEPROM modify command\n"); break;
    case 'q': return false;
    case 'r': dumpCommand(shell, line, dumpProgramMemory, shell.lastProgramDumpAddress); break;
    case 's': saveCommand(shell); break;
    case 'v': verifyCommand(shell, line[1] == 'e'); break;
    case 'w': writeCommand(shell); break;
    case 'x': examineCommand(s); break;
    case 'z':
        if (line[1] == 'x') setCycleCounter(s, line + 2);
        break;
    default: printf("Unknown command\a\n");
    }
    return true;
}

}  // namespace

int commandLoop(Shell& shell) {
    Session& s = shell.session;
    for (;;) {
        s.board().setVdd(s.settings.vddvar[kWorkingVdd]);
        printf("\nCommand:");
        // End of input acts as Q.
        if (!readConsoleLine(shell.inputLine)) break;
        strcpy(shell.typedLine, shell.inputLine);  // S takes its file name as typed
        normalizeLine(shell.inputLine);
        startPortWatch(s);
        const bool goOn = runCommand(shell, shell.inputLine);
        portAccessFailed(s);
        if (!goOn) break;
    }
    s.board().powerDown();
    shell.port.close();
    // The worst of the commands run.
    return exitStatusOf(sessionCause(s));
}
