#include "ops/ChipCommands.h"

#include <cstdio>

#include "board/Shutdown.h"
#include "ops/DeviceId.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Protection.h"
#include "ops/Recovery.h"
#include "ops/algorithms/Algorithm.h"

namespace {

// EP, EA: the counter read first is written back after the erase; an interrupt is looked at
// only before the erase, which then runs to its end with the counter written back. A failed
// port access stops it at once: the recovery file keeps what the erase took.
void eraseKeepingCounter(Session& s, void (*erase)(Session&)) {
    if (!s.algorithm().prepareErase(s)) return;
    readCycleCounter(s, s.chip.count);
    if (operationStopped(s)) return;
    erase(s);
    if (portAccessFailed(s) || eraseRefused(s)) return;
    restoreCycleCounter(s, s.chip.count);
    closeRecoveryNote(s);
}

void eraseProgramKeepingCounter(Session& s) { eraseKeepingCounter(s, eraseProgramMemory); }

}  // namespace

bool programChip(Session& s) {
    if (refuseWithoutAlgorithm(s)) return false;
    startRecovery(s);
    if (!checkDeviceId(s) || refuseProtectedWrite(s)) return false;
    writeChip(s);
    return true;
}

void eraseChip(Session& s, EraseKind kind) {
    if (refuseWithoutAlgorithm(s)) return;
    startRecovery(s);
    if (!checkDeviceId(s)) return;
    switch (kind) {
    case EraseKind::program: eraseSayingProtection(s, eraseProgramKeepingCounter); break;
    case EraseKind::data: eraseSayingProtection(s, eraseDataMemory); break;
    case EraseKind::all: eraseKeepingCounter(s, eraseAllMemory); break;
    }
    s.calibration.osccalForErase = -1;
    s.calibration.eraseDropsOsccal = false;
}

void forceCycleCounter(Session& s, int count) {
    if (refuseWithoutAlgorithm(s)) return;
    startRecovery(s);
    s.counter.cycleCounter = count;
    if (s.chip.count != 0) {
        if (!checkDeviceId(s)) return;
        eraseAllMemory(s);
        if (portAccessFailed(s) || eraseRefused(s)) return;
        printf("Forcing write counter of cycle:");
        const bool stored = writeCycleCounter(s, s.chip.count);
        closeRecoveryNote(s);
        if (!stored) return;
    }
    printf("OK!");
}

