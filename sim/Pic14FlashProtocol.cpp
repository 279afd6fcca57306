/*
 * Carries out the programming commands of the 14-bit flash chips of families 5 to 7 on the
 * simulated chip. Loads fill the latches, and a later command turns them into a programming cycle
 * or starts an erase. The work is handed to startCycle as a function that holds copies of
 * addresses and values, so later loads or counter steps do not change it. Words are stored through
 * writeWord, which applies protection, while erases go to the chip directly.
 */
#include "sim/Pic14FlashProtocol.h"

#include <cstdio>

namespace {

constexpr int kWordMask = 0x3FFF;
constexpr uint32_t kRowEraseWords = 16;
constexpr double kEndHoldMs = 0.1;  // TDIS: from End Programming to the next clock edge

enum Code {
    LoadConfiguration = 0,
    LoadProgram = 2,
    LoadData = 3,
    ReadProgram = 4,
    ReadData = 5,
    Increment = 6,
    BeginProgramming = 8,
    BulkEraseProgram = 9,
    EndProgrammingA = 10,  // family 5: ends 24
    BulkEraseData = 11,
    RowErase = 17,
    EndProgrammingB = 23,  // families 6, 7: ends 24 (and 8 on family 7)
    BeginTimed = 24,
    ChipErase = 31,
};

}  // namespace

// All ones is the erased word, so a latch that was not loaded holds no bit to program. An erase
// waiting for its Begin Programming is forgotten as well.
void Pic14FlashProtocol::reset() {
    for (int i = 0; i < kMaxLatch; ++i) {
        latch[i] = kWordMask;
        latched[i] = false;
    }
    dataLatch = 0xFF;
    lastLoadData = false;
    armedErase = -1;
}

// Tells whether the chip has the command. Family 5 with timedMs 0 lacks 10, 17 and 24; family 6 or
// 7 lacks 10 and 17 but has 23, 24 and 31.
bool Pic14FlashProtocol::knows(int code) const {
    switch (code) {
        case LoadConfiguration: case LoadProgram: case LoadData: case ReadProgram: case ReadData: case Increment:
        case BeginProgramming: case BulkEraseProgram: case BulkEraseData:
            return true;
        case EndProgrammingA: case RowErase: return family() == 5 && facts().timedMs > 0;
        case BeginTimed: return family() != 5 || facts().timedMs > 0;
        case EndProgrammingB: case ChipErase: return family() != 5;
        default: return false;
    }
}

void Pic14FlashProtocol::command(SimClock::time_point now, int code) {
    // Runs before any other test, so a timed cycle is dealt with even when the code is unknown.
    // The result tells the End Programming case below whether there was a cycle to end.
    const bool ended = finishTimedCycle(now, code);
    if (!knows(code)) {
        socket.log.violation("unknown-command", "command %d is not a command of this chip; ignored", code);
        return;
    }
    // An armed erase lasts only until the next known command. After 9 then 6 nothing is erased,
    // and a following 8 programs instead. An unknown code has returned above and leaves it armed.
    if (armedErase >= 0 && code != BeginProgramming) {
        socket.log.violation("erase-not-started", "command %d after Bulk Erase %d, Begin Programming expected; nothing erased",
                             code, armedErase);
        armedErase = -1;
    }
    // The loads, reads and Increment have no case below; a true result ends the handling here.
    if (sharedCommand(code)) return;
    const int endCode = family() == 5 ? EndProgrammingA : EndProgrammingB;
    switch (code) {
        case BeginProgramming:
            // Family 7 ends this erase with command 23, while family 6 passes -1 for no end
            // command. Family 5 never gets here armed, since it erases at once below.
            if (armedErase >= 0) bulkErase(now, armedErase, family() == 7 ? endCode : -1);
            else beginProgramming(now, false);
            armedErase = -1;
            break;
        case BeginTimed:
            beginProgramming(now, true);
            break;
        case BulkEraseProgram: case BulkEraseData:
            if (family() == 5) bulkErase(now, code, -1);
            else armedErase = code;
            break;
        case EndProgrammingA: case EndProgrammingB:
            // Ending a cycle starts the hold time in which the clock has to rest.
            if (ended) holdClock(now, kEndHoldMs);
            else socket.log.event("End Programming %d without a programming cycle does nothing", code);
            break;
        case RowErase:
            rowErase(now);
            break;
        case ChipErase:
            chipErase(now);
            break;
    }
}

void Pic14FlashProtocol::loaded(int code, int value) {
    // The last load decides what the next Begin Programming writes: the EEPROM byte or the row
    // latches.
    lastLoadData = code == LoadData;
    if (code == LoadData) {
        // The data byte has a latch of its own, so loading it leaves the words of a half-filled
        // row in place.
        dataLatch = value & 0xFF;
        return;
    }
    if (code == LoadConfiguration) {
        // The counter moves before the latch index is taken from it, so the loaded word belongs to
        // the start of configuration space.
        counter = kConfigBase14;
        configSpace = true;
        if (!facts().loadConfigLatched) return;  // the 16F62xA keep only the address
    }
    // latchWords is a power of two, so the mask keeps the position in the row: with 4 latches,
    // counter 0x0106 fills latch 2.
    const int at = static_cast<int>(counter & static_cast<uint32_t>(facts().latchWords - 1));
    latch[at] = value;
    latched[at] = true;
}

int Pic14FlashProtocol::readValue(int code) const {
    const SimChip& chip = socket.chip;
    // Protected data memory reads as 0 instead of its content, and the result is cut to a byte.
    if (code == ReadData) return socket.sense(dataAddress(), chip.dataProtected() ? 0 : chip.cell(dataAddress())) & 0xFF;
    const uint32_t address = configSpace ? counter : programAddress();
    int value = chip.cell(address);
    if (value < 0) return kWordMask;  // configuration space beyond its words
    // Protection hides program memory only; configuration space stays readable.
    if (!configSpace && chip.codeProtected()) value = 0;
    return socket.sense(address, value) & kWordMask;
}

void Pic14FlashProtocol::writeWord(uint32_t address, int value) {
    SimChip& chip = socket.chip;
    // Protection is tested when the cycle's function runs, per address, so one cycle of a
    // protected row logs each word it tries to write.
    if (address < kConfigBase14 && chip.codeProtected()) {
        socket.log.event("program 0x%04X ignored: program memory is code-protected", address);
        return;
    }
    if (address >= kEepromBase14 && chip.dataProtected()) {
        socket.log.event("program 0x%04X ignored: data memory is code-protected", address);
        return;
    }
    // The device ID, 0x2004 and 0x2005 are read-only here, and a negative stored value means that
    // no word exists at the address.
    if (address == kDeviceId14 || address == 0x2004 || address == 0x2005 || chip.stored(address) < 0) {
        socket.log.event("program 0x%04X ignored: no writable word there", address);
        return;
    }
    socket.program(address, value);
}

void Pic14FlashProtocol::beginProgramming(SimClock::time_point now, bool timed) {
    // A refusal starts no cycle and leaves the latches loaded.
    if (!socket.supplyAllows("programming")) return;
    // Family 7 ends its 8 with End Programming too; 24 is always ended so.
    const int endCode = timed || family() == 7 ? (family() == 5 ? EndProgrammingA : EndProgrammingB) : -1;
    if (lastLoadData) programData(now, endCode);
    else programWords(now, timed, endCode);
}

void Pic14FlashProtocol::programData(SimClock::time_point now, int endCode) {
    const uint32_t address = dataAddress();
    const int value = dataLatch;
    char what[64];
    snprintf(what, sizeof what, "EEPROM 0x%04X = 0x%02X", address, value);
    // The time is eepromMs for command 8 and 24 alike. dataLatch is not cleared, so a further
    // Begin Programming writes the same byte again.
    startCycle(now, false, socket.chip.type().eepromMs, what, [this, address, value] { writeWord(address, value); },
               endCode);
}

// A row of the latch size in program memory (the row the counter is in at this command),
// one word in configuration space. Families 6 and 7 erase the row with 8 and program it, so
// words not loaded end erased; otherwise bits only go from 1 to 0 and words not loaded stay.
void Pic14FlashProtocol::programWords(SimClock::time_point now, bool timed, int endCode) {
    const ChipType& type = socket.chip.type();
    const uint32_t size = static_cast<uint32_t>(facts().latchWords);
    const bool eraseFirst = !timed && family() != 5;
    // With 4 latches and counter 0x0106, the row starts at 0x0104 and ends at 0x0107.
    const uint32_t first = configSpace ? counter : programAddress() & ~(size - 1);
    const uint32_t count = configSpace ? 1 : size;
    struct Word {
        bool loaded;
        int value;
    } words[kMaxLatch];
    for (uint32_t i = 0; i < count; ++i) {
        // In configuration space the single word still comes from the latch of its low address
        // bits: 0x2007 with 4 latches uses latch 3.
        const uint32_t at = (first + i) & (size - 1);
        words[i] = {latched[at], latch[at]};
    }
    // The latches are emptied as soon as they are copied, so the next row starts with no word
    // loaded.
    for (int i = 0; i < kMaxLatch; ++i) {
        latch[i] = kWordMask;
        latched[i] = false;
    }
    double ms = timed ? facts().timedMs : type.programMs;
    // The second configuration word counts only on chips that implement bits of it; ID words keep
    // the time of a program word.
    const bool configWord = first == kConfigWord14 || (first == kConfigWord2 && facts().config2Implemented);
    if (configSpace && configWord && !timed && facts().configMs > 0) ms = facts().configMs;
    char what[64];
    if (count == 1) snprintf(what, sizeof what, "word 0x%04X", first);
    else snprintf(what, sizeof what, "row 0x%04X-0x%04X", first, first + count - 1);
    startCycle(
        now, false, ms, what,
        [this, first, count, words, eraseFirst] {
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t address = first + i;
                const int stored = socket.chip.stored(address);
                // Without an erase, stored 0x3F0F and loaded 0x30FF give 0x300F; with it the word
                // becomes 0x30FF. A negative stored value is not combined, and writeWord then
                // rejects the address.
                if (words[i].loaded) writeWord(address, eraseFirst || stored < 0 ? words[i].value : stored & words[i].value);
                else if (eraseFirst) writeWord(address, kWordMask);
            }
        },
        endCode);
}

// The function keeps the pointer what until the erase runs, so callers have to pass text that
// outlives the call, such as a string literal.
void Pic14FlashProtocol::startErase(SimClock::time_point now, double ms, const char* what, std::function<void()> erase,
                                    int endCode) {
    if (!socket.supplyAllows("bulk erase")) return;
    startCycle(
        now, true, ms, what,
        [this, what, erase] {
            erase();
            socket.erased(what);
        },
        endCode);
}

// Family 5: at once, self-timed. Families 6 and 7: run by the Begin Programming after it.
// From configuration space the ID words go too; with the counter on the calibration word,
// that word as well.
void Pic14FlashProtocol::bulkErase(SimClock::time_point now, int code, int endCode) {
    SimChip& chip = socket.chip;
    const double ms = family() == 5 ? chip.type().eraseMs : facts().bulkMs;
    if (code == BulkEraseData) {
        startErase(now, ms, "data memory", [&chip] { chip.eraseData(); }, endCode);
        return;
    }
    // The counter may move before the erase runs, so the choice of words is fixed at the command.
    const bool ids = configSpace;
    const bool calibration = configSpace && facts().calibration && counter == facts().calibration;
    // This text is logged as what was erased, so it has to stay in step with the calls in the
    // function below.
    const char* what = calibration ? "program memory, configuration, ID and calibration words"
                       : ids       ? "program memory, configuration and ID words"
                                   : "program memory and configuration words";
    startErase(
        now, ms, what,
        [&chip, ids, calibration] {
            chip.eraseProgram();
            chip.eraseConfigWords();
            if (ids) chip.eraseIds();
            if (calibration) chip.eraseCalibration();
        },
        endCode);
}

// Command 17: the 16-word row of the counter; in configuration space the ID words.
void Pic14FlashProtocol::rowErase(SimClock::time_point now) {
    SimChip& chip = socket.chip;
    // In configuration space the counter's exact position does not matter: the ID words go as a
    // group.
    if (configSpace) {
        startErase(now, chip.type().eraseMs, "ID words", [&chip] { chip.eraseIds(); });
        return;
    }
    // Code protection blocks the erase of a program row, but is not tested for the ID words above.
    if (chip.codeProtected()) {
        socket.log.event("row erase at 0x%04X ignored: program memory is code-protected", programAddress());
        return;
    }
    // Clears the low four bits: counter 0x0123 erases 0x0120 to 0x012F.
    const uint32_t first = programAddress() & ~(kRowEraseWords - 1);
    startErase(now, chip.type().eraseMs, "program memory row", [&chip, first] { chip.eraseProgramRow(first, kRowEraseWords); });
}

// Command 31: everything but the calibration; the ID words only from configuration space.
void Pic14FlashProtocol::chipErase(SimClock::time_point now) {
    // Code and data protection are not tested, so a protected chip is erased too.
    SimChip& chip = socket.chip;
    const bool ids = configSpace;
    startErase(now, chip.type().eraseMs,
               ids ? "chip: program memory, configuration and ID words, data memory"
                   : "chip: program memory, configuration words, data memory",
               [&chip, ids] {
                   chip.eraseProgram();
                   chip.eraseConfigWords();
                   chip.eraseData();
                   if (ids) chip.eraseIds();
               });
}
