/*
 * Keeps a small key=value text file that carries calibration words and the cycle count across an
 * erase. saveRecoveryNote writes a note before the erase and closeRecoveryNote removes it
 * afterwards, linked by the session's recoveryNoteOpen flag. When a run ends in between, the
 * recover functions of a later run take the values from the file. The same file can instead hold a
 * record of a plain read, marked record=read, which does not displace a pending note.
 */
#include "ops/Recovery.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "model/AddressMap.h"

namespace {

constexpr int kRetlwMask = 0x3F00;
constexpr int kRetlw = 0x3400;

bool hasFile(const Session& s) { return s.recovery.recoveryPath[0] != '\0'; }

bool sameChip(const RecoveryValues& values, const Session& s) { return strcmp(values.chip, s.chip.name) == 0; }

// The file's values for the session's chip type.
bool noteForChip(const Session& s, RecoveryValues& values) {
    return hasFile(s) && readRecoveryFile(s.recovery.recoveryPath, values) && sameChip(values, s);
}

void discard(const Session& s) {
    std::error_code ignored;
    std::filesystem::remove(s.recovery.recoveryPath, ignored);
}

// Leaves value untouched when the key differs, the text is not hex or the number exceeds
// kWordMask, so a field whose line is damaged keeps its -1.
bool readKey(const char* line, const char* key, int& value) {
    const size_t length = strlen(key);
    if (strncmp(line, key, length) != 0) return false;
    unsigned parsed = 0;
    if (sscanf(line + length, "%x", &parsed) != 1 || parsed > static_cast<unsigned>(map14::kWordMask)) return false;
    value = static_cast<int>(parsed);
    return true;
}

int bandgapBits(int bandgap) { return bandgap >> 12; }

}  // namespace

// The mask keeps the whole high byte: 0x3480 gives 0x3400 and passes, an erased 0x3FFF gives
// 0x3F00 and fails.
bool isCalibrationWord(int word) { return (word & kRetlwMask) == kRetlw; }

bool readRecoveryFile(const char* path, RecoveryValues& values) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) return false;
    // Reset only once the file is open, so a missing file leaves the caller's values as they were.
    values = RecoveryValues{};
    char line[kLineLength + 1];
    while (std::fgets(line, sizeof line, file)) {
        // Line ends must go first: the chip name and record=read are compared as whole strings,
        // and a leftover CR would make both fail.
        line[strcspn(line, "\r\n")] = '\0';
        if (strncmp(line, "chip=", 5) == 0) snprintf(values.chip, sizeof values.chip, "%.*s", kNameLength - 1, line + 5);
        if (!readKey(line, "osccal=", values.osccal) && !readKey(line, "bandgap=", values.bandgap))
            readKey(line, "counter=", values.counter);
        if (strcmp(line, "record=read") == 0) values.record = true;
    }
    std::fclose(file);
    // Without a chip name the values cannot be matched to a chip type, so the file counts as
    // unreadable even if other keys were filled in.
    return values.chip[0] != '\0';
}

void announceRecoveryFile(const char* path) {
    RecoveryValues values;
    if (!readRecoveryFile(path, values) || values.record) return;
    printf("Recovery file %s of an interrupted erase of a %s:", path, values.chip);
    if (values.osccal >= 0) printf(" OSCCAL 0x%04X, bandgap bits %X,", values.osccal, bandgapBits(values.bandgap));
    if (values.counter >= 0) printf(" cycle counter %d,", values.counter);
    printf(" used at the next W, EA or EP\n");
}

namespace {

// Written beside the file and renamed over it, so that the file is always whole. True when
// the file is in place.
bool writeNote(Session& s, int osccal, int bandgap, bool record) {
    const std::string path = s.recovery.recoveryPath;
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return false;
    fprintf(file, "chip=%s\n", s.chip.name);
    if (osccal >= 0) fprintf(file, "osccal=%04X\nbandgap=%04X\n", osccal, bandgap);
    // A record carries no counter, so recoverCycleCounter finds -1 in it and does nothing.
    if (record) fprintf(file, "record=read\n");
    else if (s.chip.count != 0) fprintf(file, "counter=%04X\n", s.counter.cycleCounter & map14::kWordMask);
    const bool written = fflush(file) == 0 && !ferror(file);
    // Closed in a statement of its own, so that a failed flush does not skip the close.
    const bool closed = std::fclose(file) == 0;
    std::error_code error;
    if (written && closed) std::filesystem::rename(temporary, path, error);
    if (!written || !closed || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace

void saveRecoveryNote(Session& s, int osccal, int bandgap) {
    // The flag is set only when the file is in place; after a failed write closeRecoveryNote then
    // deletes nothing.
    if (hasFile(s) && writeNote(s, osccal, bandgap, false)) s.recovery.recoveryNoteOpen = true;
}

void keepCalibrationRecord(Session& s, int osccal, int bandgap) {
    if (!hasFile(s) || s.recovery.recoveryNoteOpen) return;
    RecoveryValues note;
    const bool present = readRecoveryFile(s.recovery.recoveryPath, note);
    // An interrupted erase's note, and another type's record, stay.
    if (present && (!note.record || !sameChip(note, s))) return;
    writeNote(s, osccal, bandgap, true);
}

int recordedOsccal(const Session& s) {
    RecoveryValues note;
    return noteForChip(s, note) ? note.osccal : -1;
}

void closeRecoveryNote(Session& s) {
    if (!s.recovery.recoveryNoteOpen) return;
    s.recovery.recoveryNoteOpen = false;
    // After a failed restore the file stays, though the flag is cleared, so a later
    // recoverCalibration can still use it.
    if (!s.recovery.calibrationRestoreFailed) discard(s);
}

void recoverCalibration(Session& s, int& osccal, int& bandgap) {
    RecoveryValues note;
    if (!noteForChip(s, note) || note.osccal < 0) return;
    // One erased value is enough to replace both. With OSCCAL 0x3FFF, bandgap 0x1000 and a file
    // holding 3480 and 2000, the chip gets 0x3480 and 0x2000, shown as bits 2.
    if (osccal != map14::kErasedWord && bandgap != map14::kBandgapBits) {
        if (note.record) return;  // a record of a read, not an interrupted erase: nothing to say
        printf("\nRecovery file discarded: the chip's OSCCAL 0x%04X and bandgap bits %X are intact\n", osccal,
               bandgapBits(bandgap));
        discard(s);
        return;
    }
    osccal = note.osccal;
    bandgap = note.bandgap & map14::kBandgapBits;
    printf("\nRestoring OSCCAL 0x%04X and bandgap bits %X from the recovery file\n", osccal, bandgapBits(bandgap));
}

// Does not look at the counter word itself; the caller decides that it is erased before calling.
void recoverCycleCounter(Session& s) {
    RecoveryValues note;
    if (!noteForChip(s, note) || note.counter < 0) return;
    s.counter.cycleCounter = note.counter;
    printf("Cycle counter %d restored from the recovery file\n", s.counter.cycleCounter);
}
