/*
 * Turns clock edges into six-bit commands, 16-bit data frames and read answers for the 14-bit
 * chips. Falling edges take in data bits and rising edges put out read bits. A full command goes
 * to the derived class through command(), which can hand it to sharedCommand() to enter the Load
 * or Read phase; a full frame comes back through loaded(). startCycle() only stores a cycle and
 * its commit action, and endCycle() later runs or drops that action, depending on the clock edges,
 * the next command or the loss of power.
 */
#include "sim/Pic14Serial.h"

namespace {

constexpr int kWordMask = 0x3FFF;

}  // namespace

uint32_t Pic14Serial::dataAddress() const {
    // The mask wraps the counter and works only for a power-of-two size: with 128 bytes, counter
    // 130 gives offset 2.
    return kEepromBase14 + (counter & (socket.chip.type().eepromSize - 1));
}

void Pic14Serial::powerUp(SimClock::time_point) {
    phase = Phase::Command;
    bits = shift = 0;
    counter = 0;
    configSpace = false;
    cycle = Cycle{};
    holding = false;
    driven = -1;
    // Comes last so that the derived chip can replace the defaults set above.
    reset();
}

void Pic14Serial::powerDown(SimClock::time_point now) {
    // A cycle that needs an ending command fails here however long it ran; one without is judged
    // by its elapsed time.
    if (cycle.active && cycle.endCode >= 0) endCycle(now, false, "end-programming-missing", "power left before End Programming");
    else if (cycle.active) resolveByTime(now, cycle.erase ? "power-during-erase" : "power-during-program", "power left");
    driven = -1;
}

void Pic14Serial::startCycle(SimClock::time_point now, bool erase, double ms, const std::string& what,
                             std::function<void()> commit, int endCode) {
    cycle = Cycle{};
    cycle.active = true;
    cycle.erase = erase;
    cycle.endCode = endCode;
    cycle.start = now;
    cycle.needMs = socket.chipMs(ms);
    cycle.what = what;
    cycle.commit = std::move(commit);
}

void Pic14Serial::endCycle(SimClock::time_point now, bool completed, const char* code, const char* reason) {
    double took = elapsedMs(cycle.start, now);
    if (cycle.erase) socket.addEraseWait(took);
    else socket.addProgramWait(took);
    if (completed) {
        // Memory changes only here, so an aborted cycle leaves it untouched.
        cycle.commit();
        if (!cycle.erase) socket.cycleDone();
    } else {
        socket.log.violation(code, "%s after %.3f ms (needs %.3f ms): %s; %s", reason, took, cycle.needMs,
                             cycle.what.c_str(), cycle.erase ? "nothing erased" : "word not written");
    }
    cycle.active = false;
}

void Pic14Serial::resolveByTime(SimClock::time_point now, const char* code, const char* reason) {
    endCycle(now, elapsedMs(cycle.start, now) >= cycle.needMs, code, reason);
}

bool Pic14Serial::finishTimedCycle(SimClock::time_point now, int code) {
    if (!cycle.active || cycle.endCode < 0) return false;
    if (code != cycle.endCode) {
        endCycle(now, false, "end-programming-missing", "command other than End Programming");
        // False lets the caller still handle this code as an ordinary command.
        return false;
    }
    // The flag comes from the rising edges, so with 1 ms needed, a first edge at 0.9 ms fails even
    // if the sixth bit falls at 1.1 ms.
    if (cycle.edgeTooEarly) endCycle(now, false, "end-programming-early", "End Programming");
    else endCycle(now, true, "", "");
    return true;
}

void Pic14Serial::holdClock(SimClock::time_point now, double ms) {
    holding = true;
    holdStart = now;
    holdMs = socket.chipMs(ms);
}

void Pic14Serial::clockRise(SimClock::time_point now) {
    if (holding) {
        holding = false;
        double took = elapsedMs(holdStart, now);
        if (took < holdMs)
            socket.log.violation("clock-after-end-programming", "clock edge %.3f ms after End Programming (needs %.3f ms)",
                                 took, holdMs);
    }
    if (cycle.active && cycle.endCode >= 0) {
        // End Programming must wait the chip's programming time after Begin.
        if (elapsedMs(cycle.start, now) < cycle.needMs) cycle.edgeTooEarly = true;
    } else if (cycle.active) {
        resolveByTime(now, cycle.erase ? "clock-during-erase" : "clock-during-program", "clock edge");
    }
    if (phase != Phase::Read) return;
    ++bits;
    // Rise 1 is the start bit, rises 2 to 15 send bits 0 to 13, and rise 16 is the stop bit.
    if (bits >= 2 && bits <= 15) driven = (readWord >> (bits - 2)) & 1;
    else driven = -1;
}

void Pic14Serial::clockFall(SimClock::time_point now, int data) {
    switch (phase) {
        case Phase::Command:
            shift |= data << bits;
            if (++bits == 6) {
                int code = shift;
                // Cleared before the call because command() may begin a new phase that counts from
                // zero.
                bits = shift = 0;
                command(now, code);
            }
            break;
        case Phase::Load:
            shift |= data << bits;
            if (++bits == 16) {
                // Drops the start bit at position 0 and masks off the stop bit at 15.
                int value = (shift >> 1) & kWordMask;
                bits = shift = 0;
                phase = Phase::Command;
                loaded(pendingCommand, value);
            }
            break;
        case Phase::Read:
            if (bits >= 16) {
                driven = -1;
                bits = shift = 0;
                phase = Phase::Command;
            }
            break;
    }
}

bool Pic14Serial::sharedCommand(int code) {
    switch (code) {
        case 0: case 2: case 3:
            pendingCommand = code;
            phase = Phase::Load;
            return true;
        case 4: case 5:
            readWord = readValue(code);
            phase = Phase::Read;
            return true;
        case 6:
            increment();
            return true;
        default:
            return false;
    }
}

void Pic14Serial::increment() {
    // Configuration space wraps from 0x3FFF to its own base, program space from 0x1FFF to 0.
    if (configSpace) counter = counter == 0x3FFF ? kConfigBase14 : counter + 1;
    else counter = (counter + 1) & 0x1FFF;
}
