/*
 * Carries out the programming commands of 14-bit chips that hold one loaded word at a time or, in
 * family 2, a pair. command first deals with a running timed cycle and checks the order of
 * commands, then starts a programming or erase cycle. Loads leave their value in the latch and
 * note whether it is for data memory, which later selects what is programmed and, in family 1,
 * what is erased. Cycles work on copies taken at the command.
 */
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

void Pic14Protocol::reset() {
    latch = kWordMask;
    latchForData = false;
    pair[0] = pair[1] = LatchWord{};
    // -1 equals no command code, so no half-finished erase sequence survives a reset.
    previous[0] = previous[1] = -1;
    closeStep = 0;
}

// Follows the two commands that have to come after a family 1 bulk erase: step 1 waits for command
// 1, step 2 for command 7, then the step returns to 0.
void Pic14Protocol::checkEraseClosed(int code) {
    if (closeStep == 0) return;
    int expected = closeStep == 1 ? EraseSetup1 : EraseSetup2;
    if (code == expected) {
        closeStep = closeStep == 1 ? 2 : 0;
        return;
    }
    // The message names the setup by its step, 1 or 2, not by its command code. A wrong command
    // ends the check and is still carried out.
    socket.log.violation("erase-not-closed", "command %d after a bulk erase cycle, Bulk Erase Setup %d expected", code,
                         closeStep);
    closeStep = 0;
}

void Pic14Protocol::command(SimClock::time_point now, int code) {
    finishTimedCycle(now, code);
    if (family() == 1) checkEraseClosed(code);
    // Read before the history moves on, so it describes the two commands just before this one. In
    // the sequence 1, 7, 8 it is true at the 8; in 1, 7, 6, 8 it is false.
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
    if (sharedCommand(code)) return;
    switch (code) {
        case BeginProgramming:
            // In family 1 the same command erases or programs, depending on the two setup commands
            // before it.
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

void Pic14Protocol::loaded(int code, int value) {
    if (code == LoadConfiguration) {
        // Set before the pair entry below is filled, so a word loaded by Load Configuration is
        // noted with its configuration address.
        counter = kConfigBase14;
        configSpace = true;
    }
    latchForData = code == LoadData;
    latch = latchForData ? value & 0xFF : value;
    // The lowest counter bit picks the slot: 0x0010 goes to slot 0 and 0x0011 to slot 1. The
    // address is kept so that a word loaded for another pair can be told apart later.
    if (family() == 2) pair[counter & 1] = LatchWord{true, configSpace ? counter : programAddress(), latch};
}

int Pic14Protocol::readValue(int code) const {
    const SimChip& chip = socket.chip;
    if (code == ReadData) {
        // Without an EEPROM the read gives all ones.
        if (chip.type().eepromSize == 0) return kWordMask;
        return socket.sense(dataAddress(), chip.readCell(dataAddress())) & 0xFF;
    }
    uint32_t address = configSpace ? counter : programAddress();
    int value = chip.readCell(address);
    if (value < 0) return kWordMask;  // configuration space beyond 0x2007
    return socket.sense(address, value) & kWordMask;
}

// Addresses without a writable word are logged and skipped, so a cycle there runs its time but
// changes nothing.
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
        // Tested before an address is formed; no cycle starts on a chip without data memory.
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
        // Clearing the lowest bit gives the start of the pair: counter 0x0011 programs 0x0010 and
        // 0x0011.
        uint32_t base = (configSpace ? counter : programAddress()) & ~1u;
        LatchWord words[2] = {pair[0], pair[1]};
        // The slots are emptied once copied, so the next cycle programs only words loaded after
        // this one.
        pair[0] = pair[1] = LatchWord{};
        snprintf(what, sizeof what, "words 0x%04X and 0x%04X", base, base + 1);
        startCycle(
            now, false, type.programMs, what,
            [this, base, words] {
                // A word is stored only if it was loaded for exactly this address; the other keeps
                // its content. Programming can only clear bits, hence the combination with the
                // stored word.
                for (int i = 0; i < 2; ++i)
                    if (words[i].loaded && words[i].address == base + i)
                        programWord(base + i, socket.chip.stored(base + i) & words[i].value);
            },
            EndProgramming);
        return;
    }
    uint32_t address = configSpace ? counter : programAddress();
    // The latch is not emptied, so another Begin Programming without a load writes the same value
    // again.
    int value = latch;
    bool programOnly = family() == 4;
    snprintf(what, sizeof what, "word 0x%04X = 0x%04X", address, value);
    startCycle(now, false, type.programMs, what, [this, address, value, programOnly, &chip] {
        // Family 4 does not erase first: stored 0x0FFF and loaded 0x3F00 leave 0x0F00. Family 1
        // stores the loaded value as it is.
        programWord(address, programOnly && chip.stored(address) >= 0 ? chip.stored(address) & value : value);
    });
}

void Pic14Protocol::bulkErase(SimClock::time_point now, int code) {
    if (!socket.supplyAllows("bulk erase")) return;
    const ChipType& type = socket.chip.type();
    SimChip& chip = socket.chip;
    // Set after the supply check, so a refused erase does not ask for the closing commands.
    if (family() == 1) closeStep = 1;
    // Family 1 selects data memory by the last load, the others by the command code.
    bool data = family() == 1 ? latchForData : code == BulkEraseData;
    // Family 1 erases the whole chip only with the counter on the configuration word, family 4
    // anywhere in configuration space, and family 2 always.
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
            // Read before the erase, because keepDataProtection needs the configuration word as it
            // was.
            const int word = chip.stored(kConfigWord14);
            chip.eraseProgram();
            chip.eraseConfigAndIds();
            if (liftsData) chip.keepDataProtection(word);
            if (withData) chip.eraseData();
            socket.erased(withData ? "program memory, configuration word, ID words and data memory"
                                   : "program memory, configuration word and ID words");
        });
    } else {
        // Configuration and ID words stay as they are.
        startCycle(now, true, type.eraseMs, "program memory", [this, &chip] {
            chip.eraseProgram();
            socket.erased("program memory");
        });
    }
}
