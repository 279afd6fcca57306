#include "ops/ChipCommands.h"

#include <cstdio>

#include "board/Shutdown.h"
#include "ops/DeviceId.h"
#include "ops/Errors.h"
#include "ops/Operations.h"
#include "ops/Recovery.h"
#include "ops/algorithms/Algorithm.h"

namespace {

// EP, EA: the counter read first is written back after the erase; an interrupt is looked at
// only before the erase, which then runs to its end with the counter written back. A failed
// port access stops it at once: the recovery file keeps what the erase took.
void eraseKeepingCounter(Session& s, void (*erase)(Session&)) {
    readCycleCounter(s, s.chip.count);
    if (operationStopped(s)) return;
    erase(s);
    if (portAccessFailed(s) || eraseRefused(s)) return;
    restoreCycleCounter(s, s.chip.count);
    closeRecoveryNote(s);
}

}  // namespace

bool programChip(Session& s) {
    startRecovery(s);
    if (!checkDeviceId(s)) return false;
    writeChip(s);
    return true;
}

void eraseChip(Session& s, EraseKind kind) {
    startRecovery(s);
    if (!checkDeviceId(s)) return;
    switch (kind) {
    case EraseKind::program: eraseKeepingCounter(s, eraseProgramMemory); break;
    case EraseKind::data: eraseDataMemory(s); break;
    case EraseKind::all: eraseKeepingCounter(s, eraseAllMemory); break;
    }
}

void forceCycleCounter(Session& s, int count) {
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

bool hasAlgorithm(const Session& s) { return s.algorithm().core() != Core::none; }
