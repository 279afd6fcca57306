#include "ops/Recovery.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "model/AddressMap.h"
#include "ops/Errors.h"
#include "platform/Platform.h"

namespace {

using Notes = std::vector<RecoveryValues>;

constexpr int kRetlwMask = 0x3F00;
constexpr int kRetlw = 0x3400;

bool hasFile(const Session& s) { return s.recovery.recoveryPath[0] != '\0'; }

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

bool isNoteOf(const RecoveryValues& note, const Session& s) { return sameName(note.chip, s.chip.name); }

bool readKey(const char* line, const char* key, int& value) {
    const size_t length = strlen(key);
    if (strncmp(line, key, length) != 0) return false;
    unsigned parsed = 0;
    if (sscanf(line + length, "%x", &parsed) != 1 || parsed > static_cast<unsigned>(map14::kWordMask)) return false;
    value = static_cast<int>(parsed);
    return true;
}

int bandgapBits(int bandgap) { return bandgap >> 12; }

// The notes of the file; empty when it cannot be read.
Notes readNotes(const char* path) {
    Notes notes;
    readRecoveryFile(path, notes);
    return notes;
}

// The note of the session's chip type.
bool noteForChip(const Session& s, RecoveryValues& values) {
    if (!hasFile(s)) return false;
    for (const RecoveryValues& note : readNotes(s.recovery.recoveryPath))
        if (isNoteOf(note, s)) {
            values = note;
            return true;
        }
    return false;
}

// Written beside the file and renamed over it, so that the file is always whole; no note
// left: the file goes. Empty, or why the file could not be written.
std::string writeNotes(const char* path, const Notes& notes) {
    std::error_code error;
    if (notes.empty()) {
        std::filesystem::remove(path, error);
        return error ? error.message() : std::string();
    }
    if (const char* kind = platform::notRegularFile(path)) return std::string("it is ") + kind;
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return strerror(errno);
    for (const RecoveryValues& note : notes) {
        fprintf(file, "chip=%s\n", note.chip);
        if (note.osccal >= 0) fprintf(file, "osccal=%04X\nbandgap=%04X\n", note.osccal, note.bandgap);
        if (note.calibration >= 0) fprintf(file, "calibration=%04X\n", note.calibration);
        if (note.counter >= 0) fprintf(file, "counter=%04X\n", note.counter);
        if (note.record) fprintf(file, "record=read\n");
    }
    const bool written = fflush(file) == 0 && !ferror(file);
    std::string reason = written ? "" : strerror(errno);
    if (std::fclose(file) != 0 && written) reason = strerror(errno);
    if (reason.empty()) std::filesystem::rename(temporary, path, error);
    if (reason.empty() && error) reason = error.message();
    if (!reason.empty()) std::filesystem::remove(temporary, error);
    return reason;
}

// The file without the note of the session's chip type; the other notes stay as they are.
void discard(const Session& s) {
    Notes notes = readNotes(s.recovery.recoveryPath);
    std::erase_if(notes, [&s](const RecoveryValues& note) { return isNoteOf(note, s); });
    writeNotes(s.recovery.recoveryPath, notes);
}

// " OSCCAL 0x.., bandgap bits .., cycle counter ..," for the values a note keeps.
void printValues(const RecoveryValues& note) {
    if (note.osccal >= 0) printf(" OSCCAL 0x%04X, bandgap bits %X,", note.osccal, bandgapBits(note.bandgap));
    if (note.calibration >= 0) printf(" calibration word 0x%04X,", note.calibration);
    if (note.counter >= 0) printf(" cycle counter %d,", note.counter);
}

}  // namespace

bool isCalibrationWord(int word) { return (word & kRetlwMask) == kRetlw; }

bool readRecoveryFile(const char* path, Notes& notes) {
    notes.clear();
    if (platform::notRegularFile(path)) return false;
    std::FILE* file = std::fopen(path, "r");
    if (!file) return false;
    char line[kLineLength + 1];
    while (std::fgets(line, sizeof line, file)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strncmp(line, "chip=", 5) == 0) {
            notes.emplace_back();
            snprintf(notes.back().chip, sizeof notes.back().chip, "%.*s", kNameLength - 1, line + 5);
            continue;
        }
        if (notes.empty()) continue;
        RecoveryValues& note = notes.back();
        if (!readKey(line, "osccal=", note.osccal) && !readKey(line, "bandgap=", note.bandgap) &&
            !readKey(line, "calibration=", note.calibration))
            readKey(line, "counter=", note.counter);
        if (strcmp(line, "record=read") == 0) note.record = true;
    }
    std::fclose(file);
    std::erase_if(notes, [](const RecoveryValues& note) { return note.chip[0] == '\0'; });
    return !notes.empty();
}

void announceRecoveryFile(const char* path) {
    if (const char* kind = platform::notRegularFile(path)) {
        printf("Recovery file %s cannot be read: it is %s\n", path, kind);
        return;
    }
    for (const RecoveryValues& note : readNotes(path)) {
        if (note.record) continue;  // a record of a read, not an interrupted erase
        printf("Recovery file %s of an interrupted erase of a %s:", path, note.chip);
        printValues(note);
        printf(" used at the next W, EA or EP\n");
    }
}

void startRecovery(Session& s) {
    s.recovery.recoveryNoteOpen = false;
    s.recovery.restoreFailed = false;
    s.recovery.noteRefused = false;
}

namespace {

// Before an erase: note (with the session's cycle counter, a chip that has counted cycles)
// becomes the note of the chip type, and a line shows it; false, after the refusal line,
// when it cannot be written.
bool saveNote(Session& s, RecoveryValues note) {
    if (!hasFile(s)) return true;
    snprintf(note.chip, sizeof note.chip, "%s", s.chip.name);
    // A chip that counted no cycle yet keeps its erased counter word: nothing to note.
    if (s.chip.count != 0 && s.counter.cycleCounter > 0) note.counter = s.counter.cycleCounter & map14::kWordMask;
    if (note.osccal < 0 && note.calibration < 0 && note.counter < 0) return true;
    Notes notes = readNotes(s.recovery.recoveryPath);
    std::erase_if(notes, [&s](const RecoveryValues& other) { return isNoteOf(other, s); });
    notes.push_back(note);
    const std::string reason = writeNotes(s.recovery.recoveryPath, notes);
    if (!reason.empty()) {
        printf("\nErase refused: the recovery file %s cannot be written: %s\n", s.recovery.recoveryPath,
               reason.c_str());
        s.recovery.noteRefused = true;
        ++s.tally.errorTotal;
        return false;
    }
    s.recovery.recoveryNoteOpen = true;
    printf("\nKept in the recovery file:");
    printValues(note);
    printf(" put back after the erase\n");
    return true;
}

}  // namespace

bool saveRecoveryNote(Session& s, int osccal, int bandgap) {
    RecoveryValues note;
    note.osccal = osccal;
    note.bandgap = osccal >= 0 ? bandgap : -1;
    return saveNote(s, note);
}

bool saveCalibrationNote(Session& s, int calibration) {
    RecoveryValues note;
    note.calibration = calibration;
    return saveNote(s, note);
}

bool eraseRefused(const Session& s) { return s.recovery.noteRefused; }

void noteRestoreFailed(Session& s) { s.recovery.restoreFailed = true; }

void closeRecoveryNote(Session& s) {
    if (!s.recovery.recoveryNoteOpen) return;
    s.recovery.recoveryNoteOpen = false;
    if (!s.recovery.restoreFailed && !portAccessFailed(s)) discard(s);
}

void recoverCalibration(Session& s, int& osccal, int& bandgap) {
    RecoveryValues note;
    if (!noteForChip(s, note) || note.osccal < 0) return;
    if (osccal != map14::kErasedWord && bandgap != map14::kBandgapBits) {
        if (note.record) return;  // a record of a read: nothing to say, it stays
        printf("\nRecovery file discarded: the chip's OSCCAL 0x%04X and bandgap bits %X are intact\n", osccal,
               bandgapBits(bandgap));
        discard(s);
        return;
    }
    osccal = note.osccal;
    bandgap = note.bandgap & map14::kBandgapBits;
    s.recovery.recoveryNoteOpen = true;
    printf("\nRestoring OSCCAL 0x%04X and bandgap bits %X from the recovery file\n", osccal, bandgapBits(bandgap));
}

void recoverCycleCounter(Session& s) {
    RecoveryValues note;
    if (!noteForChip(s, note) || note.record) return;
    // The command puts back or keeps what the note holds: the note goes when that read back right.
    s.recovery.recoveryNoteOpen = true;
    if (s.counter.counterWord != map14::kErasedWord || note.counter <= 0) return;
    s.counter.cycleCounter = note.counter;
    printf("Cycle counter %d restored from the recovery file\n", s.counter.cycleCounter);
}

void keepCalibrationRecord(Session& s, int osccal, int bandgap) {
    if (!hasFile(s) || s.recovery.recoveryNoteOpen) return;
    Notes notes = readNotes(s.recovery.recoveryPath);
    for (const RecoveryValues& note : notes)
        if (isNoteOf(note, s) && !note.record) return;  // an interrupted erase's note stays
    std::erase_if(notes, [&s](const RecoveryValues& other) { return isNoteOf(other, s); });
    RecoveryValues record;
    snprintf(record.chip, sizeof record.chip, "%s", s.chip.name);
    record.osccal = osccal;
    record.bandgap = bandgap;
    record.record = true;
    notes.push_back(record);
    writeNotes(s.recovery.recoveryPath, notes);
}

int recordedOsccal(const Session& s) {
    RecoveryValues note;
    return noteForChip(s, note) ? note.osccal : -1;
}

void recoverCalibrationWord(Session& s, int& word) {
    RecoveryValues note;
    if (!noteForChip(s, note) || note.calibration < 0) return;
    if (word != map14::kErasedWord) {
        printf("\nRecovery file discarded: the chip's calibration word 0x%04X is intact\n", word);
        discard(s);
        return;
    }
    word = note.calibration;
    s.recovery.recoveryNoteOpen = true;
    printf("\nRestoring calibration word 0x%04X from the recovery file\n", word);
}
