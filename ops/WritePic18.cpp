// PIC18 write: erase the chip, then program memory, data EEPROM, ID locations and
// configuration bytes, with no read-back; the verify does the comparing.
#include <cstdio>

#include "ops/Errors.h"
#include "board/Shutdown.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"
#include "ops/Walks.h"
#include "platform/Progress.h"
#include "ops/algorithms/Pic18Algorithm.h"

using namespace pic18;

namespace {

constexpr int kMaxBlockWords = map18::kMaxBufferBytes / 2;
// 0x30000B holds WRTC (bit 5): once the chip has it cleared it takes no more configuration
// bytes, so it goes last.
constexpr int kConfigWriteOrder[map18::kConfigBytes] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 11};

struct Word {
    bool present;
    int value;
};

// Two bytes (-1 = not in the file) as one word, the even byte low; an absent byte is 0xFF.
Word makeWord(int low, int high) {
    return {low >= 0 || high >= 0, (low >= 0 ? low : 0xFF) | (high >= 0 ? high : 0xFF) << 8};
}

int programByte(const MemoryImages& images, int address) {
    if (address < 0 || address >= kProgramCells || !images.program[address].present) return -1;
    return images.program[address].value & 0xFF;
}

// The byte the file gives at address in a compacted image (the later one when it gives it
// twice), or -1.
template <int N>
int imageByte(const MemoryCell (&image)[N], int address) {
    int byte = -1;
    for (int i = 0; i < N && image[i].present; ++i)
        if (image[i].address == address) byte = image[i].value & 0xFF;
    return byte;
}

// One write: the session and the generation it writes.
struct Writer {
    Session& s;
    const Pic18Algorithm& generation;

    // The hold of one programming: the fourth clock high, then low.
    void hold() const { s.engine().programHold(Hold::clockHigh, s.chip.delay[0], generation.programLowUs()); }
};

// Single-panel writes where the generation has the mode, then EECON1 for flash (cfgs =
// false) or configuration space.
void selectWrites(const Writer& w, bool cfgs) {
    SerialProgrammer& engine = w.s.engine();
    if (w.generation.hasPanelWriteMode()) {
        engine.setTablePointer(kPanelWriteMode);
        engine.sendCommandWithData(kTableWrite, 0x0000);
    }
    engine.core(kBsfEepgd);
    engine.core(cfgs ? kBsfCfgs : kBcfCfgs);
}

// count words into the write buffer from the table pointer on, then programming.
void writeBlock(const Writer& w, const int* words, int count) {
    for (int k = 0; k < count - 1; ++k) w.s.engine().sendCommandWithData(kTableWriteIncrement, words[k]);
    w.s.engine().sendCommandWithData(kTableWriteProgram, words[count - 1]);
    w.hold();
}

// Rows of the buffer's size; a row the file gives nothing of is left out, the rest of a
// partial one is sent erased.
void writeProgramMemory(const Writer& w) {
    Session& s = w.s;
    const int rowBytes = w.generation.bufferBytes(s.chip);
    const int rowWords = rowBytes / 2;
    selectWrites(w, false);
    int pointer = -1;  // where the table pointer stands; -1: not known
    for (int b = 0; b <= s.chip.program; b += rowBytes) {
        if (operationStopped(s)) return;
        int words[kMaxBlockWords];
        bool any = false;
        for (int k = 0; k < rowWords; ++k) {
            const Word word = makeWord(programByte(s.images, b + 2 * k), programByte(s.images, b + 2 * k + 1));
            any = any || word.present;
            words[k] = word.value;
        }
        if (!any) continue;
        if (w.generation.movesRowPointer()) s.engine().moveTablePointer(pointer, b);
        else s.engine().setTablePointer(b);
        writeBlock(w, words, rowWords);
        pointer = b + rowBytes - 2;  // the row's last write does not move it on
        progress("\rWriting program memory at adress %04x", b);
    }
    if (operationStopped(s)) return;
    printf("\rWriting program memory  - complete!         \n");
}

void writeEepromByte(const Writer& w, int e, int value) {
    Session& s = w.s;
    SerialProgrammer& engine = s.engine();
    pointEepromAt(engine, e);
    movlw(engine, value);
    engine.core(kMovwfEedata);
    engine.core(kBsfWren);
    if (w.generation.unlocksEeprom()) {
        movlw(engine, 0x55);
        engine.core(kMovwfEecon2);
        movlw(engine, 0xAA);
        engine.core(kMovwfEecon2);
    }
    engine.core(kBsfWr);
    engine.core(kNop);
    engine.programHold(Hold::afterClock, s.chip.delay[1]);
    engine.core(kBcfWren);
    progress("\rWriting EEPROM memory at adress %04x", e);
}

// Every cell of the compacted image, one for each address the file gives.
void writeDataEeprom(const Writer& w) {
    Session& s = w.s;
    selectDataEeprom(s.engine());
    if (s.chip.eeprom > 0) {
        for (const MemoryCell& cell : s.images.eeprom) {
            const int e = eepromAddress(cell);
            if (interruptStopRequested()) return;
            if (cell.present && e >= 0) writeEepromByte(w, e, cell.value);
        }
    }
    printf("\rWriting EEPROM memory   - complete!        \n");
}

// Each ID byte by its own address: assemblers list only the bytes they set.
void writeIdLocations(const Writer& w) {
    Session& s = w.s;
    constexpr int kIdWords = map18::kIdBytes / 2;
    selectWrites(w, false);
    s.engine().setTablePointer(map18::kIdBase);
    int words[kIdWords];
    for (int k = 0; k < kIdWords; ++k)
        words[k] = makeWord(imageByte(s.images.id, map18::kIdBase + 2 * k),
                            imageByte(s.images.id, map18::kIdBase + 2 * k + 1))
                       .value;
    writeBlock(w, words, kIdWords);
    printf("\rWriting ID loc memory   - complete!\n");
}

// One configuration byte (-1: the file leaves it out) at the table pointer, which moves on,
// sent as the generation sends it.
void writeConfigByte(const Writer& w, int address, int byte) {
    const int data = w.generation.configData(w.s.chip, address - map18::kConfigBase, byte);
    w.s.engine().sendCommandWithData(kTableWriteProgram, data);
    w.hold();
    w.s.engine().core(kIncfTblptrl);
}

// Each configuration byte by its own address. While the protection is held, its bits go
// as 1.
void writeConfiguration(const Writer& w) {
    Session& s = w.s;
    selectWrites(w, true);
    int pointer = map18::kConfigBase;
    s.engine().setTablePointer(pointer);
    for (const int offset : kConfigWriteOrder) {
        const int address = map18::kConfigBase + offset;
        if (pointer != address) s.engine().setTablePointer(address);
        int byte = imageByte(s.images.config, address);
        if (byte >= 0 && s.protection.holdProtection) byte = s.algorithm().unprotectedConfig(s, address, byte) & 0xFF;
        writeConfigByte(w, address, byte);
        pointer = address + 1;
    }
    printf("\rWriting config memory   - complete!\n");
}

// The protection bytes in the order the chip takes them (CONFIG6H with WRTC last).
constexpr int kProtectionBytes[] = {map18::kConfigBase + 8, map18::kConfigBase + 9, map18::kConfigBase + 11};

}  // namespace

bool protectPic18(Session& s, const Pic18Algorithm& generation) {
    const Writer writer{s, generation};
    s.board().powerUp();
    selectWrites(writer, true);
    for (const int address : kProtectionBytes) {
        const int byte = imageByte(s.images.config, address);
        if (byte < 0) continue;
        s.engine().setTablePointer(address);
        writeConfigByte(writer, address, byte);
    }
    bool taken = true;
    for (const int address : kProtectionBytes) {
        const int byte = imageByte(s.images.config, address);
        if (byte < 0) continue;
        const int mask = s.chip.mask[address - map18::kConfigBase];
        s.engine().setTablePointer(address);
        const int actual = readTableByte(s.engine()) & mask;
        if (actual != (byte & mask)) {
            reportByteMismatch18(s, address, byte & mask, actual);
            taken = false;
        }
    }
    s.board().powerDown();
    return taken;
}

int readProtectionBytes18(Session& s) {
    s.board().powerUp();
    s.engine().setTablePointer(map18::kConfigBase + 8);
    const int low = readTableByte(s.engine());
    const int high = readTableByte(s.engine());
    s.board().powerDown();
    return high << 8 | low;
}

// An interrupt stops the write between blocks and sections; the chip holds no value that
// the erase would take for good.
void writePic18(Session& s, const Pic18Algorithm& generation) {
    if (interruptStopRequested()) return;
    eraseAllMemory(s);
    if (operationStopped(s)) return;
    s.board().powerUp();
    const Writer writer{s, generation};
    using Section = void (*)(const Writer&);
    const Section sections[] = {writeProgramMemory, writeDataEeprom, writeIdLocations, writeConfiguration};
    for (Section section : sections)
        if (!operationStopped(s)) section(writer);
    s.board().powerDown();
    if (!operationStopped(s)) verifyPic18(s, generation);
}
