/*
 * Takes each chip through the serial number, erase, write, verify and protection steps, then turns
 * the outcome into a log record and an exit status. The steps share the Session: they leave their
 * results in its tally, which startChip resets so that a record describes one chip. The order
 * matters, because the serial number must be in the images before the write, and the cause is
 * settled only after the last step. runBatchChips keeps what outlives a chip: the counts, the
 * worst cause and the replacement notice flag.
 */
#include "app/Batch.h"

#include <cstdio>

#include "app/CommandLoop.h"
#include "board/Shutdown.h"
#include "config/ConfigFiles.h"
#include "model/Settings.h"
#include "ops/Checksum.h"
#include "ops/ChipCommands.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Protection.h"

namespace {

// A new chip: what the last one left in the session is forgotten.
void startChip(Session& s) {
    s.tally = Tally{};
    s.calibration = CalibrationState{};
    startPortWatch(s);
}

// The causes after which the chip is not read back for the log.
bool readableAfter(Cause cause) {
    // A mismatched or protected chip is still read back. For other causes the record keeps its
    // defaults, chipChecksum -1 and calibrationRead false, which the log shows as null.
    return cause == Cause::none || cause == Cause::mismatch || cause == Cause::protectedChip;
}

void putSerial(Session& s, Batch& batch, ChipRecord& record, bool& replacementSaid) {
    if (!batch.serial) return;
    const SerialFile& serial = *batch.serial;
    const bool replaced = placeSerial(s.chip, serial.place, serial.next, batch.images);
    // The flag belongs to runBatchChips, so the notice appears once per run and not once per chip.
    if (replaced && !replacementSaid) {
        printf("Serial number replaces the file's content at 0x%llX (%d bytes)\n", serial.place.at, serial.place.bytes);
        replacementSaid = true;
    }
    printf("Serial number %llu\n", serial.next);
    record.hasSerial = true;
    record.serial = serial.next;
}

void fillRecord(Session& s, ChipRecord& record) {
    record.deviceId = s.tally.deviceId;
    record.mismatches = s.tally.mismatches;
    // Bit i stands for VddTable[i]: a mask of 5 (bits 0 and 2) records entries 0 and 2.
    for (int i = 0; i < kVddCount; ++i)
        if (s.tally.verifiedVoltages & (1u << i)) record.voltages.push_back(VddTable[i]);
    if (s.chip.count != 0 && s.chip.core == Core::pic14) record.cycleCounter = s.counter.cycleCounter;
    if (!readableAfter(record.cause)) return;
    const ChipReadBack back = readBack(s);
    record.chipChecksum = back.checksum;
    record.calibrationRead = back.hasCalibration;
    record.osccal = back.osccal;
    record.bandgap = back.bandgap;
}

// One chip; false when the run must stop after it (the log or the serial file failed).
bool runOneChip(Session& s, Batch& batch, ChipRecord& record, bool& replacementSaid) {
    // Held until the return, so logging and the serial file's advance are covered as well as the
    // chip work.
    InterruptDeferral deferral;
    startChip(s);
    putSerial(s, batch, record, replacementSaid);
    if (batch.erase) {
        eraseChip(s, EraseKind::all);
        record.operations.push_back("erase");
    }
    // Starts as true so that a run without a write is not taken for a refused one below.
    bool written = true;
    if ((batch.write || batch.erase) && !interruptStopRequested() && !portAccessFailed(s)) {
        printf("Programming/Verifying...\n");
        written = programChip(s);
        record.operations.push_back("write");
    }
    // A protected chip refused the write: nothing to verify against the file.
    const bool refused = !written && s.tally.protectionStopped;
    if (batch.verify && !refused && !interruptStopRequested() && !portAccessFailed(s)) {
        printf("\nVerifying...\n");
        verifyVddRange(s);
        record.operations.push_back("verify");
    }
    if (!interruptStopRequested() && !portAccessFailed(s)) finishProtection(s);
    portAccessFailed(s);
    if (interruptStopRequested()) noteCause(s, Cause::interrupted);
    record.cause = sessionCause(s);
    bool goOn = true;
    if (batch.log) {
        fillRecord(s, record);
        // The read-back in fillRecord uses the port after the cause was settled, so a loss there
        // is merged in before the line is written.
        if (portAccessFailed(s)) record.cause = worseCause(record.cause, Cause::port);
        goOn = batch.log->append(record);
    }
    // advanceSerial stands first so that it runs even when the log failed: the number is already
    // in a good chip. After a failed chip the number stays for the next one.
    if (batch.serial && record.cause == Cause::none) goOn = advanceSerial(*batch.serial) && goOn;
    return goOn;
}

// After a chip of --repeat: true when the user asks for the next one.
bool nextChipWanted() {
    char line[kInputLineLength];
    printf("Insert the next chip and press Enter (Q to stop): ");
    // End of input counts as a stop.
    if (!readConsoleLine(line)) {
        printf("\n");
        return false;
    }
    normalizeLine(line);
    return line[0] != 'q';
}

}  // namespace

int runBatchChips(Session& s, Batch& batch) {
    int chips = 0;
    int passed = 0;
    Cause worst = Cause::none;
    bool replacementSaid = false;
    // The file's own checksum, before any serial number went into its image.
    const int fileSum = batch.log ? fileChecksum(s) : -1;
    for (;;) {
        ChipRecord record;
        record.chip = s.chip.name;
        record.file = batch.hexFile;
        record.fileChecksum = fileSum;
        const bool goOn = runOneChip(s, batch, record, replacementSaid);
        ++chips;
        if (record.cause == Cause::none) ++passed;
        worst = worseCause(worst, record.cause);
        // A failed log or serial file makes the exit status a failure even when the chip itself
        // passed and was counted so.
        if (!goOn) worst = worseCause(worst, Cause::mismatch);
        // The prompt comes last, so nobody is asked for another chip once the run is ending. A
        // mismatch alone does not end a --repeat run.
        if (!goOn || !batch.options.repeat || record.cause == Cause::port || !nextChipWanted()) break;
    }
    if (batch.options.repeat) printf("%d chips: %d passed, %d failed\n", chips, passed, chips - passed);
    return exitStatusOf(worst);
}
