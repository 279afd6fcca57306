/*
 * Simulates the serial programming of 18-family chips: four-bit commands, each followed by 16
 * operand clocks that carry an instruction, table data or a byte read back. clockFall() collects
 * bits and passes them to commandDecoded() and then operandDone(), which run core instructions on
 * a small register set or fill the write buffer. Programming, erase and EEPROM writes are only
 * armed at first; later clock edges or the loss of power measure the time that passed and decide
 * whether memory changes. The order of commands therefore matters as much as their content, and
 * eraseStep, programming and unlock hold the progress between them.
 */
#include "sim/Pic18Protocol.h"

#include <algorithm>
#include <cstring>

namespace {

enum Command {
    CoreInstruction = 0,
    ShiftOutTablat = 2,
    TableRead = 9,
    TableWrite = 12,
    TableWriteIncrement = 13,
    TableWriteProgram = 15,
};
constexpr uint32_t kEraseControl = 0x3C0004;
constexpr uint32_t kPanelMode = 0x3C0006;
constexpr int kEecon1Rd = 0, kEecon1Wr = 1, kEecon1Wren = 2;
constexpr uint32_t kWrtcByte = 0x30000B;
constexpr uint32_t kProtectionBytes = 0x300008;  // CONFIG5L..CONFIG7H: bits only a bulk erase sets

// Family 8 erase codes, 0x3C0005:0x3C0004.
constexpr int kEraseChip = 0x3F8F, kEraseEeprom = 0x0084, kEraseBoot = 0x0081, kEraseConfig = 0x0082;

}  // namespace

void Pic18Protocol::powerUp(SimClock::time_point) {
    phase = Phase::Command;
    bits = shift = code = 0;
    reading = false;
    w = tablat = eeadr = eedata = eecon1 = 0;
    tblptr = 0;
    unlock = 0;
    // 0xFF marks a buffer byte as not loaded, because commitProgramming() skips it.
    memset(buffer, 0xFF, sizeof buffer);
    programming = Programming{};
    lowHoldPending = false;
    eraseStep = 0;
    eraseCode = 0;
    eepromBusy = false;
    driven = -1;
}

void Pic18Protocol::powerDown(SimClock::time_point now) {
    // Runs first so that an EEPROM write whose time has already passed is completed; one still
    // busy two lines below is cut short.
    advance(now);
    // Losing power ends the low time just as a rising clock edge would.
    if (lowHoldPending) lowHoldEnded(now);
    if (eepromBusy) finishEepromWrite(now, false, "power left during an EEPROM write");
    if (programming.pending)
        socket.log.violation("program-hold-missing", "power left before the programming hold; nothing written");
    if (eraseStep == 3 && elapsedMs(eraseStart, now) >= eraseNeedMs()) {
        finishErase(now);  // the clock idled for the whole erase time: the erase is done
    } else if (eraseStep == 3) {
        socket.log.violation("power-during-erase", "power left %.3f ms into the erase (needs %.3f ms); nothing erased",
                             elapsedMs(eraseStart, now), eraseNeedMs());
        socket.addEraseWait(elapsedMs(eraseStart, now));
    }
    eraseStep = 0;
    programming.pending = false;
    driven = -1;
}

// Nothing runs in the background: an EEPROM write finishes when some later edge or register access
// calls this and finds its time used up.
void Pic18Protocol::advance(SimClock::time_point now) {
    if (eepromBusy && elapsedMs(eepromStart, now) >= socket.chipMs(socket.chip.type().eepromMs))
        finishEepromWrite(now, true, "");
}

void Pic18Protocol::clockRise(SimClock::time_point now) {
    advance(now);
    // The first rising edge closes a pending low time or erase, so both are settled before this
    // clock's own bit is handled.
    if (lowHoldPending) lowHoldEnded(now);
    if (eraseStep == 3) finishErase(now);
    // commandDecoded() needs this to know how long the fourth command clock stayed high.
    lastRise = now;
    if (phase == Phase::Operand && reading) {
        ++bits;  // operand clocks 9..16 carry the byte
        // The first eight clocks leave the line undriven; rise 9 sends bit 0 and rise 16 sends bit
        // 7.
        driven = bits >= 9 ? (readByte >> (bits - 9)) & 1 : -1;
    }
}

void Pic18Protocol::clockFall(SimClock::time_point now, int data) {
    if (phase == Phase::Command) {
        shift |= data << bits;
        if (++bits == 4) {
            // Kept in a member because operandDone() needs it 16 clocks later.
            code = shift;
            bits = shift = 0;
            phase = Phase::Operand;
            commandDecoded(now);
        }
        return;
    }
    if (reading) {
        // The byte's last bit stays on the line until the 16th falling edge, then the next command
        // can start.
        if (bits >= 16) {
            driven = -1;
            reading = false;
            bits = shift = 0;
            phase = Phase::Command;
        }
        return;
    }
    shift |= data << bits;
    if (++bits == 16) {
        phase = Phase::Command;
        bits = 0;
        operandDone(now);
        // Cleared only after the call, since operandDone() reads the operand from shift.
        shift = 0;
    }
}

void Pic18Protocol::commandDecoded(SimClock::time_point now) {
    // This runs on the command's fourth falling edge and lastRise is its fourth rising edge, so
    // the difference is the high time that programs the buffer.
    if (programming.pending) finishProgramming(now, elapsedMs(lastRise, now) >= socket.chipMs(socket.chip.type().programMs), code);
    if (eraseStep == 2) {
        // The erase runs between the fourth clock of this second NOP and the first rising edge of
        // its operand, where clockRise() ends it.
        if (code == CoreInstruction) startErase(now);
        else {
            socket.log.violation("erase-not-started", "command %d instead of the NOP that starts the erase", code);
            eraseStep = 0;
        }
    }
    // Any table command between the EECON2 writes and the start of the write breaks the unlock
    // sequence.
    if (code != CoreInstruction) unlock = 0;
    switch (code) {
        case ShiftOutTablat:
            readByte = tablat;
            reading = true;
            break;
        case TableRead: {
            int value = socket.chip.readCell(tblptr);
            // A negative cell value is sent as 0xFF.
            readByte = value < 0 ? 0xFF : socket.sense(tblptr, value) & 0xFF;
            // The table pointer has 22 bits and wraps from 0x3FFFFF to 0.
            tblptr = (tblptr + 1) & 0x3FFFFF;
            reading = true;
            break;
        }
        case CoreInstruction:
        case TableWrite:
        case TableWriteIncrement:
        case TableWriteProgram:
            reading = false;
            break;
        default:
            socket.log.violation("unknown-command", "command %d is not a command of this chip", code);
            // The 16 operand clocks are still taken in and ignored, so the next command is decoded
            // from the right bit.
            reading = false;
            break;
    }
}

void Pic18Protocol::operandDone(SimClock::time_point now) {
    int operand = shift & 0xFFFF;
    // Tested before the switch, so the Table Write that sets step 1 below is not caught itself,
    // only a command that follows it.
    if (eraseStep == 1 && code != CoreInstruction) {
        socket.log.violation("erase-not-started", "command %d after the erase code, NOP expected", code);
        eraseStep = 0;
    }
    switch (code) {
        case CoreInstruction:
            if (eraseStep == 1) {
                // The first NOP must be complete with a zero operand; the erase itself waits for
                // the next command.
                if (operand == 0) eraseStep = 2;
                else {
                    socket.log.violation("erase-not-started", "instruction 0x%04X after the erase code, NOP expected", operand);
                    eraseStep = 0;
                }
            }
            execute(now, operand);
            break;
        case TableWrite:
        case TableWriteIncrement:
        case TableWriteProgram:
            tableWrite(code, operand);
            break;
        default:
            break;
    }
}

void Pic18Protocol::execute(SimClock::time_point now, int word) {
    int previousUnlock = unlock;
    // Cleared by default, so even a NOP breaks the unlock sequence. Only MOVLW and setting WR
    // carry the old value on, and the two EECON2 values build it up from 0 to 2.
    unlock = 0;
    if (word == 0x0000) return;
    if ((word & 0xFF00) == 0x0E00) {  // MOVLW
        w = static_cast<uint8_t>(word);
        unlock = previousUnlock;
        return;
    }
    if ((word & 0xFF00) == 0x6E00) {  // MOVWF
        switch (word & 0xFF) {
            // Only six bits are kept for the upper byte, which holds the pointer within 22 bits.
            case 0xF8: tblptr = (tblptr & 0x00FFFF) | (static_cast<uint32_t>(w & 0x3F) << 16); return;
            case 0xF7: tblptr = (tblptr & 0x3F00FF) | (static_cast<uint32_t>(w) << 8); return;
            case 0xF6: tblptr = (tblptr & 0x3FFF00) | w; return;
            case 0xF5: tablat = w; return;
            case 0xA9: eeadr = w; return;
            case 0xA8: eedata = w; return;
            case 0xAA:  // EEADRH: no bits on a 256-byte EEPROM
                if (socket.chip.type().buffered18()) return;
                // On the other types the write reaches the unknown-instruction report at the end.
                break;
            case 0xA7:
                if (w == 0x55) unlock = 1;
                else if (w == 0xAA && previousUnlock == 1) unlock = 2;
                return;
            default: break;
        }
    }
    if (word == 0x50A8) {  // MOVF EEDATA, W
        w = eedata;
        return;
    }
    if (word == 0x50A6) {  // MOVF EECON1, W: WR reads 1 while the EEPROM write runs
        advance(now);
        // WR is not stored in eecon1, so it is added here from the busy flag, after advance() has
        // had the chance to clear it.
        w = static_cast<uint8_t>(eecon1 | (eepromBusy ? 1 << kEecon1Wr : 0));
        return;
    }
    if ((word & 0xFF00) == 0xEF00 || (word & 0xF000) == 0xF000) return;  // GOTO: no effect here
    if (word == 0x2AF6) {  // INCF TBLPTRL, F
        // Only the low byte counts up, with no carry: 0x0012FF becomes 0x001200.
        tblptr = (tblptr & 0x3FFF00) | ((tblptr + 1) & 0xFF);
        return;
    }
    // The mask leaves out the bit number in bits 9 to 11. 0x84A6 matches 0x80A6 and gives bit 2,
    // WREN, to be set.
    if ((word & 0xF1FF) == 0x80A6 || (word & 0xF1FF) == 0x90A6) {  // BSF / BCF EECON1, bit
        int bit = (word >> 9) & 7;
        bool on = (word & 0xF000) == 0x8000;
        if (bit == kEecon1Wr && on) unlock = previousUnlock;
        setEecon1Bit(now, bit, on);
        return;
    }
    socket.log.violation("unknown-instruction", "core instruction 0x%04X ignored", word);
}

void Pic18Protocol::setEecon1Bit(SimClock::time_point now, int bit, bool on) {
    if (bit == kEecon1Rd && on) {
        if (flashSelected() || configSelected()) {
            socket.log.violation("eecon1-not-eeprom", "EEPROM read with EEPGD or CFGS set");
            return;
        }
        advance(now);
        // Still busy after advance() means the time was too short, so the read aborts the write
        // and then goes ahead.
        if (eepromBusy) finishEepromWrite(now, false, "EEPROM read during the write");
        uint32_t address = kEepromBase18 + eeadr;
        int value = socket.chip.readCell(address);
        eedata = static_cast<uint8_t>(value < 0 ? 0xFF : socket.sense(address, value));
        // The read is complete at once and RD is not kept in eecon1.
        return;
    }
    if (bit == kEecon1Wr && on) {
        int unlocked = unlock;
        // The unlock is used up by this attempt, even if one of the checks below refuses it.
        unlock = 0;
        advance(now);
        if (eepromBusy) finishEepromWrite(now, false, "EEPROM write started during the previous one");
        if (flashSelected() || configSelected()) {
            socket.log.violation("eecon1-not-eeprom", "write started with EEPGD or CFGS set; nothing written");
            return;
        }
        // The buffered types need only WREN; the others need the full EECON2 sequence as well.
        bool unlockNeeded = !socket.chip.type().buffered18();
        if (!(eecon1 & (1 << kEecon1Wren)) || (unlockNeeded && unlocked != 2)) {
            socket.log.violation("eeprom-write-locked",
                                 "write of EEPROM 0x%02X without %s; nothing written", eeadr,
                                 unlockNeeded && unlocked != 2 ? "the 0x55, 0xAA sequence to EECON2 right before"
                                                               : "WREN set");
            return;
        }
        if (!socket.supplyAllows("EEPROM write")) return;
        eepromBusy = true;
        // Address and value are copied so that later writes to EEADR or EEDATA don't change the
        // running write.
        eepromAddress = eeadr;
        eepromValue = eedata;
        eepromStart = now;
        return;
    }
    // Clearing RD or WR has no effect, so a running write can't be cancelled this way.
    if (bit == kEecon1Rd || bit == kEecon1Wr) return;
    if (on) eecon1 = static_cast<uint8_t>(eecon1 | (1 << bit));
    else eecon1 = static_cast<uint8_t>(eecon1 & ~(1 << bit));
}

void Pic18Protocol::finishEepromWrite(SimClock::time_point now, bool completed, const char* why) {
    eepromBusy = false;
    double took = elapsedMs(eepromStart, now);
    // Completion may be noticed late, so the wait is capped: a 4 ms write noticed after 10 ms
    // counts as 4 ms.
    socket.addProgramWait(std::min(took, socket.chipMs(socket.chip.type().eepromMs)));
    if (!completed) {
        socket.log.violation("eeprom-busy", "%s %.3f ms after WR (needs %.3f ms): EEPROM 0x%02X not written", why, took,
                             socket.chipMs(socket.chip.type().eepromMs), eepromAddress);
        return;
    }
    socket.program(kEepromBase18 + eepromAddress, eepromValue);
    socket.cycleDone();
}

void Pic18Protocol::tableWrite(int command, int operand) {
    uint8_t low = static_cast<uint8_t>(operand), high = static_cast<uint8_t>(operand >> 8);
    const bool buffered = socket.chip.type().buffered18();
    if (command == TableWrite) {
        if (buffered && tblptr == kEraseControl + 1) {
            // The high byte must be loaded first, because the write to the lower address arms the
            // erase. 0x3F3F here and then 0x8F8F at 0x3C0004 give 0x3F8F.
            eraseCode = high << 8 | (eraseCode & 0xFF);
        } else if (tblptr == kEraseControl) {
            // Types without the buffer take a one-byte code, so the old high byte is dropped.
            eraseCode = buffered ? (eraseCode & 0xFF00) | low : low;
            eraseStep = 1;
        } else if (!buffered && tblptr == kPanelMode) {
            if (low != 0) socket.log.event("panel-write mode 0x%02X (writes as single panel)", low);
        } else {
            socket.log.violation("table-write-unsupported", "Table Write at 0x%06X ignored", tblptr);
        }
        return;
    }
    if (configSelected()) {
        if (command == TableWriteIncrement) {
            socket.log.violation("table-write-unsupported", "Table Write, post-increment in configuration space ignored");
            return;
        }
        // Configuration is written one byte at a time: an odd address takes the operand's high
        // byte, an even one the low byte. The write buffer is not touched.
        programming = Programming{true, true, tblptr, (tblptr & 1) ? high : low};
        return;
    }
    const uint32_t size = static_cast<uint32_t>(bufferSize());
    // Gives the even offset within the buffer, which needs a power-of-two size. With 8 bytes,
    // pointer 0x13 gives 2, so bytes 2 and 3 are filled.
    const uint32_t at = tblptr & (size - 2);
    buffer[at] = low;
    buffer[at | 1] = high;
    if (command == TableWriteIncrement) {
        tblptr = (tblptr + 2) & 0x3FFFFF;
        return;
    }
    // Only arms the job, at the block's start (0x13 with 8 bytes gives 0x10). The next command's
    // fourth clock decides whether it is written, and the pointer stays where it is.
    programming = Programming{true, false, tblptr & ~(size - 1), 0xFF};
}

void Pic18Protocol::finishProgramming(SimClock::time_point now, bool heldLongEnough, int command) {
    // Job and buffer are copied and cleared before any check, so a failed attempt also loses its
    // data and the host must load the block again.
    Programming job = programming;
    programming = Programming{};
    uint8_t block[kBufferSize];
    memcpy(block, buffer, sizeof block);
    memset(buffer, 0xFF, sizeof buffer);
    double held = elapsedMs(lastRise, now);
    if (command != CoreInstruction) {
        socket.log.violation("program-hold-missing", "command %d instead of the NOP whose 4th clock holds the programming; nothing written", command);
        return;
    }
    // A hold that proves too short is still counted as waiting time.
    socket.addProgramWait(held);
    if (!heldLongEnough) {
        socket.log.violation("program-hold-short", "clock held high %.3f ms (needs %.3f ms) at 0x%06X; nothing written", held,
                             socket.chipMs(socket.chip.type().programMs), job.address);
        return;
    }
    if (!socket.supplyAllows("programming")) return;
    // Types without a required low time are written right away; the others wait until
    // lowHoldEnded() has measured it.
    if (socket.chip.type().lowHoldMs <= 0) {
        commitProgramming(job, block);
        return;
    }
    lowHoldPending = true;
    heldJob = job;
    // The local block is gone after this call, so the data must be kept for the later commit.
    memcpy(heldBlock, block, sizeof heldBlock);
    // The call comes on a falling edge, so the low time starts now.
    lastFall = now;
}

void Pic18Protocol::lowHoldEnded(SimClock::time_point now) {
    lowHoldPending = false;
    double low = elapsedMs(lastFall, now);
    double need = socket.chipMs(socket.chip.type().lowHoldMs);
    // The clock rose too soon, so the kept block is dropped although its high time was long
    // enough.
    if (low < need) {
        socket.log.violation("program-low-short", "clock low %.3f ms after the programming hold (needs %.3f ms) at 0x%06X; nothing written",
                             low, need, heldJob.address);
        return;
    }
    commitProgramming(heldJob, heldBlock);
}

void Pic18Protocol::commitProgramming(const Programming& job, const uint8_t* block) {
    SimChip& chip = socket.chip;
    if (job.config) {
        if (chip.cell(job.address) < 0) {
            socket.log.violation("write-outside-memory", "configuration write at 0x%06X ignored", job.address);
            return;
        }
        // WRTC must still read 1. A write that clears it goes through, and later configuration
        // writes are refused until an erase sets it again.
        if (!(chip.cell(kWrtcByte) & 0x20)) {
            socket.log.violation("config-write-protected", "configuration byte 0x%06X not written: WRTC is 0", job.address);
            return;
        }
        int value = job.value;
        // On types with a boot block, programming can only clear protection bits: a cell of 0x0F
        // written with 0xFF stays 0x0F.
        if (chip.type().bootBlock && job.address >= kProtectionBytes) value &= chip.cell(job.address);
        socket.program(job.address, value);
        socket.cycleDone();
        return;
    }
    // EECON1 is read at commit time, so its bits must still select flash when the hold ends, not
    // just while the buffer is loaded.
    if (!flashSelected()) {
        socket.log.violation("eecon1-not-flash", "block write at 0x%06X with EEPGD clear; nothing written", job.address);
        return;
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(bufferSize()); ++i) {
        if (block[i] == 0xFF) continue;
        uint32_t address = job.address + i;
        int old = chip.cell(address);
        // Bytes outside memory are skipped one by one; the rest of the block is still written.
        if (old < 0 || address >= kConfigBase18) {
            socket.log.violation("write-outside-memory", "block byte at 0x%06X ignored", address);
            continue;
        }
        // Programming can only turn ones into zeros: 0xF0 written with 0x3C leaves 0x30. Getting
        // ones back takes an erase.
        socket.program(address, old & block[i]);
    }
    // The block counts as one cycle however many of its bytes were written.
    socket.cycleDone();
}

void Pic18Protocol::startErase(SimClock::time_point now) {
    if (!socket.supplyAllows("bulk erase")) {
        // Without enough supply the sequence is dropped, and the host must load the erase code
        // again.
        eraseStep = 0;
        return;
    }
    eraseStep = 3;
    eraseStart = now;
}

void Pic18Protocol::finishErase(SimClock::time_point now) {
    double took = elapsedMs(eraseStart, now);
    double need = eraseNeedMs();
    // Reset before the time check, so a failed erase also needs the whole sequence again.
    eraseStep = 0;
    socket.addEraseWait(took);
    if (took < need) {
        socket.log.violation("clock-during-erase", "clock edge %.3f ms into erase 0x%04X (needs %.3f ms); nothing erased",
                             took, eraseCode, need);
        return;
    }
    runErase();
}

double Pic18Protocol::eraseNeedMs() const {
    // The low time after the erase is part of the wait, and both are scaled together for this
    // chip.
    return socket.chipMs(socket.chip.type().eraseMs + socket.chip.type().lowHoldMs);
}

namespace {

// Sets the bits of a configuration byte back to their erased value.
void eraseConfigBits(SimChip& chip, uint32_t byte, int bits) { chip.setCell(byte, chip.cell(byte) | bits); }

// Code block k of the erase codes 0x0180, 0x0280 ... 0x2080; -1 for any other code.
int codeBlockOf(int code) {
    // Each code has exactly one bit above 0x80: 0x0480 is block 2, while 0x0380 matches nothing
    // and is reported as unknown.
    for (int k = 0; k < 6; ++k)
        if (code == (0x0100 << k | 0x80)) return k;
    return -1;
}

}  // namespace

void Pic18Protocol::runErase() {
    SimChip& chip = socket.chip;
    // The two groups use different code tables, so a valid one-byte code such as 0x80 is unknown
    // on a buffered type.
    if (chip.type().buffered18()) {
        runBlockErase();
        return;
    }
    if (eraseCode == 0x80) {
        eraseChip();
    } else if (eraseCode == 0x81) {
        chip.eraseData();
        socket.erased("EEPROM");
    } else if (eraseCode == 0x83) {
        eraseBoot();
    } else if (eraseCode >= 0x88 && eraseCode <= 0x8F) {
        // The low three bits number the block: 0x8A erases block 2. eraseCodeBlock() rejects
        // blocks this chip lacks.
        eraseCodeBlock(eraseCode - 0x88);
    } else {
        socket.log.violation("erase-code-unknown", "erase code 0x%02X; nothing erased", eraseCode);
    }
}

// Family 8: the whole chip, EEPROM, the boot block or one code block, each with its
// protection bits; the configuration without them.
void Pic18Protocol::runBlockErase() {
    SimChip& chip = socket.chip;
    if (eraseCode == kEraseChip) {
        eraseChip();
    } else if (eraseCode == kEraseEeprom) {
        chip.eraseData();
        eraseConfigBits(chip, kConfigBase18 + 9, 0x80);   // CPD
        eraseConfigBits(chip, kConfigBase18 + 11, 0x80);  // WRTD
        socket.erased("EEPROM");
    } else if (eraseCode == kEraseBoot) {
        eraseBoot();
    } else if (eraseCode == kEraseConfig) {
        // The protection bytes stay: they leave only with the memory they guard.
        uint8_t kept[6];
        // eraseConfig18() runs on the whole configuration, so the six protection bytes are saved
        // first and put back afterwards.
        for (uint32_t i = 0; i < 6; ++i) kept[i] = static_cast<uint8_t>(chip.cell(kProtectionBytes + i));
        chip.eraseConfig18();
        for (uint32_t i = 0; i < 6; ++i) chip.setCell(kProtectionBytes + i, kept[i]);
        socket.erased("configuration");
    } else if (int block = codeBlockOf(eraseCode); block >= 0) {
        eraseCodeBlock(block);
    } else {
        socket.log.violation("erase-code-unknown", "erase code 0x%04X; nothing erased", eraseCode);
    }
}

void Pic18Protocol::eraseChip() {
    SimChip& chip = socket.chip;
    // The range includes its last address, hence the minus one.
    chip.eraseRange18(0, chip.type().programSize - 1);
    chip.eraseData();
    // This clears the protection along with the memory, so a locked chip can be programmed again.
    chip.eraseIdAndConfig18();
    socket.erased("chip (program, EEPROM, ID, configuration)");
}

void Pic18Protocol::eraseBoot() {
    SimChip& chip = socket.chip;
    // Types that give no boot block size use 512 bytes, 0x0000 to 0x01FF.
    const uint32_t last = (chip.type().bootBlock ? chip.type().bootBlock : 0x200) - 1;
    chip.eraseRange18(0, last);
    // The boot bits sit in the odd bytes 0x300009, 0x30000B and 0x30000D; types without a boot
    // block size keep their configuration as it is.
    if (chip.type().bootBlock)
        for (uint32_t byte = kProtectionBytes + 1; byte < kProtectionBytes + 6; byte += 2)
            eraseConfigBits(chip, byte, 0x40);  // CPB, WRTB, EBTRB
    char what[48];
    snprintf(what, sizeof what, "boot block 0x0000-0x%04X", last);
    socket.erased(what);
}

// Block k with its protection bits (CPk, WRTk, EBTRk) where the type has protection blocks,
// else panel k of 8 KB.
void Pic18Protocol::eraseCodeBlock(int block) {
    SimChip& chip = socket.chip;
    const ChipType& type = chip.type();
    // With the 8 KB default, panel 2 covers 0x4000 to 0x5FFF.
    const uint32_t size = type.codeBlock ? type.codeBlock : 0x2000;
    const uint32_t first = static_cast<uint32_t>(block) * size;
    const uint32_t last = first + size - 1;
    const char* unit = type.codeBlock ? "block" : "panel";
    // Checked before anything is erased, so a block beyond the chip changes neither memory nor
    // protection bits.
    if (first >= type.programSize) {
        socket.log.violation("erase-outside-memory", "erase code 0x%02X: %s %d beyond the chip's 0x%04X bytes; nothing erased",
                             eraseCode, unit, block, type.programSize);
        return;
    }
    // Block 0 shares its range with the boot block, which has its own erase code, so the erase
    // starts just behind it.
    const uint32_t from = type.codeBlock && block == 0 ? type.bootBlock : first;
    chip.eraseRange18(from, last);
    // The bits for block k sit at position k in the even bytes 0x300008, 0x30000A and 0x30000C:
    // block 2 sets 0x04 in each.
    if (type.codeBlock)
        for (uint32_t byte = kProtectionBytes; byte < kProtectionBytes + 6; byte += 2) eraseConfigBits(chip, byte, 1 << block);
    char what[48];
    snprintf(what, sizeof what, "%s %d 0x%04X-0x%04X", unit, block, from, last);
    socket.erased(what);
}
