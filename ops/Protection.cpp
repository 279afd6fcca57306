/*
 * Reads what the chip protects, reports it, and sets a file's own protection last. Each command
 * reads the protection into s.protection.found, and the printing helpers work from that copy, so a
 * read must come before them. For a write, refuseProtectedWrite decides holdProtection, and
 * finishProtection later acts on it once and clears it.
 */
#include "ops/Protection.h"

#include <cstdio>

#include "board/Shutdown.h"
#include "ops/Errors.h"
#include "ops/Recovery.h"
#include "ops/algorithms/Algorithm.h"

namespace {

const char* const kNotVerified = "not verified";

// Relies on Protection::add joining neighbours: 0x0000-0x07FF and 0x0800-0x0FFF become one range,
// which covers a chip whose last address is 0x0FFF.
bool coversAll(const Session& s, const Protection& p) {
    return p.rangeCount == 1 && p.ranges[0].first == 0 && p.ranges[0].last >= s.chip.program;
}

void printProgramRanges(const Session& s, const char* tail) {
    const Protection& p = s.protection.found;
    for (int i = 0; i < p.rangeCount; ++i)
        printf("Program memory 0x%04X-0x%04X is code-protected: %s\n", p.ranges[i].first, p.ranges[i].last, tail);
}

void printDataRange(const Session& s, const char* tail) {
    if (s.protection.found.data) printf("EEPROM 0x%04X-0x%04X is data-protected: %s\n", 0, s.chip.eeprom, tail);
}

}  // namespace

bool readChipProtection(Session& s) {
    // A family without an algorithm leaves the chip alone.
    s.protection.found = s.algorithm().core() == Core::none ? Protection{} : s.algorithm().readProtection(s);
    return s.protection.found.any();
}

void printProtectedRanges(const Session& s, const char* tail) {
    printProgramRanges(s, tail);
    printDataRange(s, tail);
}

void noteUnverified(Session& s) {
    if (!readChipProtection(s)) return;
    printProtectedRanges(s, kNotVerified);
    noteProtected(s);
}

bool refuseProtectedWrite(Session& s) {
    // Cleared before the check, so a refused write cannot leave an earlier command's hold in
    // force.
    s.protection.holdProtection = false;
    if (readChipProtection(s)) {
        printf("Chip is code-protected (");
        s.algorithm().printProtectionCells(s.protection.found.configuration);
        printf("): program memory reads as 0 and cannot be rewritten. Erase it with EA first.\n");
        noteProtected(s);
        return true;
    }
    s.protection.holdProtection = s.algorithm().fileProtection(s).any();
    return false;
}

void finishProtection(Session& s) {
    if (!s.protection.holdProtection) return;
    // Cleared before the checks below, so a second call does nothing, whatever the outcome.
    s.protection.holdProtection = false;
    // Earlier errors of the session block this too, not just those of the last run, and so does a
    // pending interrupt.
    if (s.tally.errorTotal > 0 || s.tally.errorCount > 0 || interruptStopRequested()) {
        printf("\nCode protection not set: the chip did not take the file as it is.\n");
        return;
    }
    if (!s.algorithm().programProtection(s)) return;
    printf("\nCode protection set.\n");
    // The calibration the write kept is now unreadable: a later erase takes it from the note.
    if (isCalibrationWord(s.calibration.savedOsccal))
        keepCalibrationRecord(s, s.calibration.savedOsccal, s.calibration.savedBandgap);
}

bool announceProtectedProgram(Session& s) {
    // Data protection alone gives false here, since program memory is then still readable.
    if (!readChipProtection(s) || !s.protection.found.code()) return false;
    printProgramRanges(s, kNotVerified);
    return true;
}

bool announceProtectedData(Session& s) {
    if (!readChipProtection(s) || !s.protection.found.data) return false;
    printDataRange(s, kNotVerified);
    return true;
}

void eraseSayingProtection(Session& s, void (*erase)(Session&)) {
    // Must be read before the erase; the second read replaces found, and is skipped when the chip
    // was unprotected.
    const bool wasProtected = readChipProtection(s);
    erase(s);
    if (wasProtected && readChipProtection(s)) printf("Code protection stays set after EP; EA removes it.\n");
}

void describeProtection(Session& s) {
    readChipProtection(s);
    const Protection& p = s.protection.found;
    printf("Code protection: ");
    if (!p.code()) printf("off");
    else if (coversAll(s, p)) printf("all");
    // The loop repeats the tests above, so ranges are listed only for partial protection, as in
    // "0x0000-0x01FF, 0x0800-0x0FFF".
    for (int i = 0; p.code() && !coversAll(s, p) && i < p.rangeCount; ++i)
        printf("%s0x%04X-0x%04X", i > 0 ? ", " : "", p.ranges[i].first, p.ranges[i].last);
    printf("\nData protection: %s\n", p.data ? "on" : "off");
}
