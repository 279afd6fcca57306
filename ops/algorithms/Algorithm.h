// A programming algorithm: everything that differs between the chip families, behind one
// interface. The commands' walks (write, verify, read, blank check, dumps, displays) ask the
// algorithm of the session's chip type and never look at the family themselves.
//
// Adding an algorithm: one file in this folder with a class derived from Pic14Algorithm or
// Pic18Algorithm (or from Algorithm itself) overriding what differs, a function returning
// its one object, and one line in the table of Registry.cpp with the pic.cfg family number.
#pragma once
#include <cstdio>

#include "engine/Commands.h"
#include <optional>
#include <vector>

#include "engine/SerialProgrammer.h"
#include "model/AddressMap.h"
#include "model/ChipDefinition.h"
#include "model/Family.h"
#include "model/MemoryImage.h"
#include "ops/DumpRange.h"
#include "ops/Session.h"

// What the walks of one core print and compare, as data.
struct CoreTraits {
    int erasedValue;           // an erased ID or configuration cell
    const char* notBlankLine;  // B's line for a cell that is not erased: address, value
    const char* programUnit;   // "words" or "bytes"
    bool programByAddress;     // the program image stands by address (with gaps), not compacted
};

// Program memory that code protection covers, first to last address.
using ProgramRanges = std::vector<ProgramRange>;

class Algorithm {
public:
    virtual ~Algorithm() = default;

    // The core it programs (Core::none: a family number no algorithm has, with which the
    // operations do nothing), and the framing of its commands on the wire.
    virtual Core core() const = 0;
    virtual Framing framing() const = 0;
    virtual const CoreTraits& traits() const = 0;

    // W and /P: the whole write, the chip's read-backs included.
    virtual void write(Session& s) const = 0;
    // One verify pass at the voltage the board has.
    virtual void verifyPass(Session& s) const = 0;
    // The whole chip into chip, as the loader would fill it from a file; false when
    // nothing was read.
    virtual bool readChip(Session& s, MemoryImages& chip) const = 0;
    // The dumps; each returns where the next dump without addresses continues.
    virtual int dumpProgram(Session& s, DumpRange range) const = 0;
    virtual int dumpData(Session& s, DumpRange range) const = 0;
    // The dump length in cells for a dumpsize of fenwax.cfg.
    virtual int dumpSpan(int dumpsize) const { return dumpsize; }
    // I (only where hasIdDisplay) and C, chip powered.
    virtual bool hasIdDisplay() const { return false; }
    virtual void showIdLocations(Session&) const {}
    virtual void showConfiguration(Session& s) const = 0;

    // The device ID, read in a power cycle of its own; the bits compared when the chip type
    // gives no mask; what a socket without a chip reads besides 0.
    virtual int readDeviceId(Session& s) const = 0;
    virtual int deviceIdPartBits() const = 0;
    virtual int deviceIdAllOnes() const = 0;

    // The bodies of EP, ED and EA, chip powered (each leaves it powered down or up as it
    // likes; the caller powers it down after).
    virtual void eraseProgram(Session& s) const = 0;
    virtual void eraseData(Session& s) const = 0;
    virtual void eraseAll(Session& s) const = 0;
    // Whether the cycle counter goes to the recovery file before an erase on its own (an
    // algorithm that saves calibration words notes the counter with them).
    virtual bool notesCounterOnErase() const { return true; }

    // 14-bit write: what comes before the walk (an erase, saving what it takes), whether
    // that erased the chip (the counter is then stored even after a break-off), and the
    // configuration word programmed for the file's word.
    virtual void prepareWrite(Session&) const {}
    virtual bool erasesBeforeWrite() const { return false; }
    virtual int programmedConfigWord(const Session& s, int fileWord) const { return fileWord & s.chip.mask[0]; }

    // 14-bit: programs value into the cell at address, the chip's address counter on it (the
    // load and one programming cycle). Program words and configuration-area words alike, the
    // EEPROM with its own load and time.
    virtual void programCell(Session& s, int address, int value) const {
        const bool eeprom = address >= map14::kEepromBase;
        s.engine().sendCommandWithData(eeprom ? pic14::kLoadDataMemory : pic14::kLoadProgramData, value);
        s.engine().sendCommand(pic14::kBeginProgramming);
        s.device.lines.waitMs(eeprom ? s.chip.delay[1] : s.chip.delay[0]);
        if (s.engine().framing.endProgramming) s.engine().sendCommand(pic14::kEndProgramming);
    }
    // 14-bit program memory in rows: the words one programming cycle writes (1: each word on
    // its own through programCell), and that cycle for the words loaded into the row's latches.
    virtual int rowWords(const ChipDefinition&) const { return 1; }
    virtual void programRow(Session&) const {}

    // B: the bits of a configuration-area cell that must read erased.
    virtual int blankCheckedBits(const ChipDefinition& chip, int address) const = 0;
    // B: what a configuration-area cell reads when erased.
    virtual int erasedCell(const ChipDefinition&, int) const { return traits().erasedValue; }
    // A cell that holds the chip's own calibration, which write, verify and B leave alone.
    virtual bool isCalibrationCell(const ChipDefinition&, int) const { return false; }

    // Code protection. What the chip's configuration protects, read in a power cycle of its
    // own; what the file's configuration would protect.
    virtual Protection readProtection(Session&) const { return {}; }
    virtual Protection fileProtection(const Session&) const { return {}; }
    // A configuration cell's value with its protection bits at 1 (the write of a file that
    // sets protection, until its read-backs are done).
    virtual int unprotectedConfig(const Session&, int, int value) const { return value; }
    // The file's protection bits programmed and read back; false after a mismatch (counted).
    virtual bool programProtection(Session&) const { return true; }
    // "configuration 0x%04X" or the family's own name for the cells of the protection bits.
    virtual void printProtectionCells(int configuration) const { printf("configuration 0x%04X", configuration); }
    // Before EP and EA: false, after saying why, when the erase would lose what it keeps.
    virtual bool prepareErase(Session&) const { return true; }
    // After a read of the whole chip (S, /R): what a later erase of the protected chip needs.
    virtual void noteRead(Session&, const MemoryImages&) const {}
    // Bits of the configuration word that hold the chip's own calibration.
    virtual int calibrationConfigBits() const { return 0; }

    // The program ranges the configuration in images protects (an empty list: none);
    // nullopt when the algorithm does not know the chip type's protection bits.
    virtual std::optional<ProgramRanges> protectedRanges(const ChipDefinition&, const MemoryImages&) const {
        return std::nullopt;
    }
    // The checksum of images as the chip maker's tools compute it, protected the ranges
    // given (ops/Checksum.h).
    virtual int checksum(const ChipDefinition&, const MemoryImages&, const ProgramRanges&) const { return 0; }
};
