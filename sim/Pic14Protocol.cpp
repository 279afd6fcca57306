#include "sim/Pic14Protocol.h"

#include <cstdio>

namespace {

constexpr int kWordMask = 0x3FFF;

enum Code {
    LoadConfiguration = 0,
    EraseSetup1 = 1,
    LoadProgram = 2,
    LoadData = 3,
    ReadProgram = 4,
    ReadData = 5,
    Increment = 6,
    EraseSetup2 = 7,
    BeginProgramming = 8,
    BulkEraseProgram = 9,
    BulkEraseData = 11,
    EndProgramming = 14,
};

bool takesData(int code) { return code == LoadConfiguration || code == LoadProgram || code == LoadData; }

bool knownTo(int family, int code) {
    switch (code) {
        case LoadConfiguration: case LoadProgram: case ReadProgram: case Increment: case BeginProgramming:
            return true;
        case LoadData: case ReadData: return family != 2;
        case EraseSetup1: case EraseSetup2: return family == 1;
        case BulkEraseProgram: return true;
        case BulkEraseData: return family != 2;
        case EndProgramming: return family == 2;
        default: return false;
    }
}

}  // namespace

uint32_t Pic14Protocol::dataAddress() const {
    return kEepromBase14 + (counter & (socket.chip.type().eepromSize - 1));
}

void Pic14Protocol::powerUp(SimClock::time_point) {
    phase = Phase::Command;
    bits = shift = 0;
    counter = 0;
    configSpace = false;
    latch = kWordMask;
    latchForData = false;
    pair[0] = pair[1] = LatchWord{};
    previous[0] = previous[1] = -1;
    closeStep = 0;
    cycle = Cycle{};
    driven = -1;
}

void Pic14Protocol::powerDown(SimClock::time_point now) {
    if (cycle.active && cycle.externallyTimed) endCycle(now, false, "end-programming-missing", "power left before End Programming");
    else if (cycle.active) resolveByTime(now, cycle.erase ? "power-during-erase" : "power-during-program", "power left");
    driven = -1;
}

void Pic14Protocol::startCycle(SimClock::time_point now, bool erase, double ms, const std::string& what,
                               std::function<void()> commit) {
    cycle = Cycle{};
    cycle.active = true;
    cycle.erase = erase;
    cycle.externallyTimed = !erase && family() == 2;
    cycle.start = now;
    cycle.needMs = socket.chipMs(ms);
    cycle.what = what;
    cycle.commit = std::move(commit);
}

void Pic14Protocol::endCycle(SimClock::time_point now, bool completed, const char* code, const char* reason) {
    double took = elapsedMs(cycle.start, now);
    if (cycle.erase) socket.addEraseWait(took);
    else socket.addProgramWait(took);
    if (completed) {
        cycle.commit();
        if (!cycle.erase) socket.cycleDone();
    } else {
        socket.log.violation(code, "%s after %.3f ms (needs %.3f ms): %s; %s", reason, took, cycle.needMs,
                             cycle.what.c_str(), cycle.erase ? "nothing erased" : "word not written");
    }
    cycle.active = false;
}

void Pic14Protocol::resolveByTime(SimClock::time_point now, const char* code, const char* reason) {
    endCycle(now, elapsedMs(cycle.start, now) >= cycle.needMs, code, reason);
}

void Pic14Protocol::clockRise(SimClock::time_point now) {
    if (cycle.active && cycle.externallyTimed) {
        // Family 2: End Programming must wait the chip's programming time after Begin.
        if (elapsedMs(cycle.start, now) < cycle.needMs) cycle.edgeTooEarly = true;
    } else if (cycle.active) {
        resolveByTime(now, cycle.erase ? "clock-during-erase" : "clock-during-program", "clock edge");
    }
    if (phase != Phase::Read) return;
    ++bits;
    if (bits >= 2 && bits <= 15) driven = (readWord >> (bits - 2)) & 1;
    else driven = -1;
}

void Pic14Protocol::clockFall(SimClock::time_point now, int data) {
    switch (phase) {
        case Phase::Command:
            shift |= data << bits;
            if (++bits == 6) {
                int code = shift;
                bits = shift = 0;
                command(now, code);
            }
            break;
        case Phase::Load:
            shift |= data << bits;
            if (++bits == 16) {
                int value = (shift >> 1) & kWordMask;
                bits = shift = 0;
                phase = Phase::Command;
                loaded(value);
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

void Pic14Protocol::checkEraseClosed(int code) {
    if (closeStep == 0) return;
    int expected = closeStep == 1 ? EraseSetup1 : EraseSetup2;
    if (code == expected) {
        closeStep = closeStep == 1 ? 2 : 0;
        return;
    }
    socket.log.violation("erase-not-closed", "command %d after a bulk erase cycle, Bulk Erase Setup %d expected", code,
                         closeStep);
    closeStep = 0;
}

void Pic14Protocol::command(SimClock::time_point now, int code) {
    if (cycle.active && cycle.externallyTimed) {
        if (code == EndProgramming && !cycle.edgeTooEarly) endCycle(now, true, "", "");
        else if (code == EndProgramming) endCycle(now, false, "end-programming-early", "End Programming");
        else endCycle(now, false, "end-programming-missing", "command other than End Programming");
    }
    if (family() == 1) checkEraseClosed(code);
    bool armed = previous[0] == EraseSetup1 && previous[1] == EraseSetup2;
    previous[0] = previous[1];
    previous[1] = code;
    if (!knownTo(family(), code)) {
        if (family() == 1 && (code == BulkEraseProgram || code == BulkEraseData))
            socket.log.event("command %d does nothing on this chip", code);
        else
            socket.log.violation("unknown-command", "command %d is not a command of this chip", code);
        return;
    }
    if (takesData(code)) {
        pendingCommand = code;
        phase = Phase::Load;
        return;
    }
    switch (code) {
        case ReadProgram:
        case ReadData:
            readWord = readValue(code);
            phase = Phase::Read;
            break;
        case Increment:
            if (configSpace) counter = counter == 0x3FFF ? kConfigBase14 : counter + 1;
            else counter = (counter + 1) & 0x1FFF;
            break;
        case BeginProgramming:
            if (armed && family() == 1) bulkErase(now, code);
            else beginProgramming(now);
            break;
        case BulkEraseProgram:
        case BulkEraseData:
            bulkErase(now, code);
            break;
        default:  // Bulk Erase Setup 1 and 2: remembered in previous
            break;
    }
}

void Pic14Protocol::loaded(int value) {
    if (pendingCommand == LoadConfiguration) {
        counter = kConfigBase14;
        configSpace = true;
    }
    latchForData = pendingCommand == LoadData;
    latch = latchForData ? value & 0xFF : value;
    if (family() == 2) pair[counter & 1] = LatchWord{true, configSpace ? counter : programAddress(), latch};
}

int Pic14Protocol::readValue(int code) {
    const SimChip& chip = socket.chip;
    if (code == ReadData) {
        if (chip.type().eepromSize == 0) return kWordMask;
        return socket.sense(dataAddress(), chip.readCell(dataAddress())) & 0xFF;
    }
    uint32_t address = configSpace ? counter : programAddress();
    int value = chip.readCell(address);
    if (value < 0) return kWordMask;  // configuration space beyond 0x2007
    return socket.sense(address, value) & kWordMask;
}

void Pic14Protocol::programWord(uint32_t address, int value) {
    if (address == kDeviceId14 || address == 0x2004 || address == 0x2005 || socket.chip.cell(address) < 0) {
        socket.log.event("program 0x%04X ignored: no writable word there", address);
        return;
    }
    socket.program(address, value);
}

void Pic14Protocol::beginProgramming(SimClock::time_point now) {
    if (!socket.supplyAllows("programming")) return;
    const ChipType& type = socket.chip.type();
    SimChip& chip = socket.chip;
    char what[64];
    if (latchForData) {
        if (type.eepromSize == 0) {
            socket.log.violation("no-data-memory", "Begin Programming of data memory on a chip without it");
            return;
        }
        uint32_t address = dataAddress();
        int value = latch;
        snprintf(what, sizeof what, "EEPROM 0x%04X = 0x%02X", address, value);
        startCycle(now, false, type.eepromMs, what, [this, address, value] { programWord(address, value); });
        return;
    }
    if (family() == 2) {
        uint32_t base = (configSpace ? counter : programAddress()) & ~1u;
        LatchWord words[2] = {pair[0], pair[1]};
        pair[0] = pair[1] = LatchWord{};
        snprintf(what, sizeof what, "words 0x%04X and 0x%04X", base, base + 1);
        startCycle(now, false, type.programMs, what, [this, base, words] {
            for (int i = 0; i < 2; ++i)
                if (words[i].loaded && words[i].address == base + i)
                    programWord(base + i, socket.chip.stored(base + i) & words[i].value);
        });
        return;
    }
    uint32_t address = configSpace ? counter : programAddress();
    int value = latch;
    bool programOnly = family() == 4;
    snprintf(what, sizeof what, "word 0x%04X = 0x%04X", address, value);
    startCycle(now, false, type.programMs, what, [this, address, value, programOnly, &chip] {
        programWord(address, programOnly && chip.stored(address) >= 0 ? chip.stored(address) & value : value);
    });
}

void Pic14Protocol::bulkErase(SimClock::time_point now, int code) {
    if (!socket.supplyAllows("bulk erase")) return;
    const ChipType& type = socket.chip.type();
    SimChip& chip = socket.chip;
    if (family() == 1) closeStep = 1;
    bool data = family() == 1 ? latchForData : code == BulkEraseData;
    bool everything = family() == 1 ? configSpace && counter == kConfigWord14 : family() == 2 || configSpace;
    // Family 4: in configuration space the code erase keeps the data protection, which the
    // data erase there lifts.
    bool liftsData = family() == 4 && configSpace;
    if (data) {
        startCycle(now, true, type.eraseMs, "data memory", [this, &chip, liftsData] {
            chip.eraseData();
            if (liftsData) chip.liftDataProtection();
            socket.erased("data memory");
        });
    } else if (everything) {
        bool withData = family() == 1 && type.fullEraseWipesData;
        startCycle(now, true, type.eraseMs, "chip", [this, &chip, withData, liftsData] {
            const int word = chip.stored(kConfigWord14);
            chip.eraseProgram();
            chip.eraseConfigAndIds();
            if (liftsData) chip.keepDataProtection(word);
            if (withData) chip.eraseData();
            socket.erased(withData ? "program memory, configuration word, ID words and data memory"
                                   : "program memory, configuration word and ID words");
        });
    } else {
        startCycle(now, true, type.eraseMs, "program memory", [this, &chip] {
            chip.eraseProgram();
            socket.erased("program memory");
        });
    }
}
