/*
 * Applies supply limits and configured faults between a chip's protocol and its stored cells, and
 * logs what happens. program and erased do not test the supply themselves, so supplyAllows has to
 * be asked beforehand.
 */
#include "sim/SimSocket.h"

#include "sim/SimSignal.h"

namespace {

// The small margin lets a voltage of exactly 4.5 or 5.5 pass despite floating-point rounding.
constexpr double kLowestProgramVolts = 4.5 - 1e-6;
constexpr double kHighestProgramVolts = 5.5 + 1e-6;

}  // namespace

bool SimSocket::supplyAllows(const char* action) {
    if (volts >= kLowestProgramVolts && volts <= kHighestProgramVolts) return true;
    log.violation("supply-out-of-range", "%s at %.2f V refused (needs 4.5 to 5.5 V); nothing changes", action, volts);
    return false;
}

int SimSocket::sense(uint32_t address, int value) const {
    for (const SimFault& fault : config.faults) {
        if (fault.address != address) continue;
        if (fault.kind == SimFault::Stuck) value = fault.value;
        // A wrong read differs in bit 0 only: 0x3F comes back as 0x3E.
        if (fault.kind == SimFault::Weak && volts < fault.volts) value ^= 1;
    }
    if (volts < chip.type().minVerifyVolts - 1e-6) value ^= 1;
    return value;
}

bool SimSocket::program(uint32_t address, int value) {
    const char* format = chip.pic18() ? "program 0x%06X: 0x%02X -> 0x%02X%s" : "program 0x%04X: 0x%04X -> 0x%04X%s";
    int old = chip.cell(address);
    if (chip.isProtected(address)) {
        log.event(format, address, old, value, " (code-protected, keeps its value)");
        return false;
    }
    value = chip.keepProtection(address, value);
    for (const SimFault& fault : config.faults) {
        if (fault.kind == SimFault::NoProgram && fault.address == address) {
            log.event(format, address, old, value, " (cell cannot be programmed, keeps its value)");
            return false;
        }
    }
    chip.setCell(address, value);
    ++log.totals.wordsProgrammed;
    // Logs the cell as read back, since setCell masks the value and the result can differ from
    // what was asked.
    log.event(format, address, old, chip.cell(address), "");
    return true;
}

void SimSocket::cycleDone() {
    ++cycles;
    // Cycles are counted from 1, so pullafter 3 pulls the chip once the third cycle is done.
    if (config.pullafter > 0 && cycles == config.pullafter && !pulled) {
        pulled = true;
        log.event("chip pulled from the socket after %d programming cycles", cycles);
    }
    countSignalCycle();
}

void SimSocket::countSignalCycle() {
    // Separate from cycles: erases count towards the signal but not towards pulling the chip.
    countTowardsSignal(signalCycles, config.signalcycles, config, &chip, log, "programming and erase cycles");
}

void SimSocket::erased(const char* what) {
    ++log.totals.erases;
    log.event("erase %s", what);
    countSignalCycle();
}
