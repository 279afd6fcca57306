// PIC18 write: erase the chip, then program memory, data EEPROM, ID locations and
// configuration bytes, with no read-back; the verify does the comparing.
#include <cstdio>

#include "app/Settings.h"
#include "engine/SerialProgrammer.h"
#include "hw/ProgrammerBoard.h"
#include "image/MemoryImage.h"
#include "ops/Operations.h"
#include "ops/Pic18.h"

using namespace pic18;

namespace {

constexpr int kBlockBytes = 8;
constexpr int kBlockWords = kBlockBytes / 2;
constexpr int kConfigBytes = 14;
// 0x30000B holds WRTC (bit 5): once the chip has it cleared it takes no more configuration
// bytes, so it goes last.
constexpr int kConfigWriteOrder[kConfigBytes] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 11};

struct Word {
    bool present;
    int value;
};

// Two bytes (-1 = not in the file) as one word, the even byte low; an absent byte is 0xFF.
Word makeWord(int low, int high) {
    return {low >= 0 || high >= 0, (low >= 0 ? low : 0xFF) | (high >= 0 ? high : 0xFF) << 8};
}

int programByte(int address) {
    if (address < 0 || address >= kProgramCells || !programImage[address].present) return -1;
    return programImage[address].value & 0xFF;
}

// The byte the file gives at address in a compacted image (the later one when it gives it
// twice), or -1.
int imageByte(const MemoryCell* image, int cells, int address) {
    int byte = -1;
    for (int i = 0; i < cells && image[i].present; ++i)
        if (image[i].address == address) byte = image[i].value & 0xFF;
    return byte;
}

// Single-panel writes, then EECON1 for flash (cfgs = false) or configuration space.
void selectWrites(bool cfgs) {
    serialProgrammer.setTablePointer(kPanelWriteMode);
    serialProgrammer.sendCommandWithData(kTableWrite, 0x0000);
    core(kBsfEepgd);
    core(cfgs ? kBsfCfgs : kBcfCfgs);
}

// Four words into the write buffer from the table pointer on, then programming.
void writeBlock(const int (&words)[kBlockWords]) {
    for (int k = 0; k < kBlockWords - 1; ++k)
        serialProgrammer.sendCommandWithData(kTableWriteIncrement, words[k]);
    serialProgrammer.sendCommandWithData(kTableWriteProgram, words[kBlockWords - 1]);
    serialProgrammer.programHold(1, chip().delay[0]);
}

void writeProgramMemory() {
    selectWrites(false);
    for (int b = 0; b <= programLastAddress; b += kBlockBytes) {
        int words[kBlockWords];
        bool any = false;
        for (int k = 0; k < kBlockWords; ++k) {
            const Word word = makeWord(programByte(b + 2 * k), programByte(b + 2 * k + 1));
            any = any || word.present;
            words[k] = word.value;
        }
        if (!any) continue;
        serialProgrammer.setTablePointer(b);
        writeBlock(words);
        printf("\rWriting program memory at adress %04x", b);
    }
    printf("\rWriting program memory  - complete!         \n");
}

void writeEepromByte(int e, int value) {
    pointEepromAt(e);
    movlw(value);
    core(kMovwfEedata);
    core(kBsfWren);
    movlw(0x55);
    core(kMovwfEecon2);
    movlw(0xAA);
    core(kMovwfEecon2);
    core(kBsfWr);
    core(kNop);
    serialProgrammer.programHold(0, chip().delay[1]);
    core(kBcfWren);
    printf("\rWriting EEPROM memory at adress %04x", e);
}

// Every cell of the compacted image: a file that gives an address twice holds more cells
// than the chip has bytes.
void writeDataEeprom() {
    selectDataEeprom();
    if (eepromLastAddress > 0) {
        for (int i = 0; i < kEepromCells; ++i) {
            const MemoryCell& cell = eepromImage[i];
            const int e = eepromAddress(cell);
            if (cell.present && e >= 0) writeEepromByte(e, cell.value);
        }
    }
    printf("\rWriting EEPROM memory   - complete!        \n");
}

// Each ID byte by its own address: assemblers list only the bytes they set.
void writeIdLocations() {
    selectWrites(false);
    serialProgrammer.setTablePointer(kIdBase);
    int words[kBlockWords];
    for (int k = 0; k < kBlockWords; ++k)
        words[k] = makeWord(imageByte(idImage, kIdCells, kIdBase + 2 * k),
                            imageByte(idImage, kIdCells, kIdBase + 2 * k + 1))
                       .value;
    writeBlock(words);
    printf("\rWriting ID loc memory   - complete!\n");
}

// Each configuration byte by its own address; one the file does not give is sent as an
// empty cell (0xFFFF). The chip takes the low data byte at an even address, the high one
// at an odd address.
void writeConfiguration() {
    selectWrites(true);
    int pointer = kConfigBase;
    serialProgrammer.setTablePointer(pointer);
    for (const int offset : kConfigWriteOrder) {
        const int address = kConfigBase + offset;
        if (pointer != address) serialProgrammer.setTablePointer(address);
        const int byte = imageByte(configImage, kConfigCells, address);
        const int value = byte >= 0 ? byte : 0xFFFF;
        const int data = offset % 2 == 0 ? value : (value << 8) & 0xFFFF;
        serialProgrammer.sendCommandWithData(kTableWriteProgram, data);
        serialProgrammer.programHold(1, chip().delay[0]);
        core(kIncfTblptrl);
        pointer = address + 1;
    }
    printf("\rWriting config memory   - complete!\n");
}

}  // namespace

void writePic18() {
    eraseAllMemory();
    programmerBoard.powerUp();
    writeProgramMemory();
    writeDataEeprom();
    writeIdLocations();
    writeConfiguration();
    programmerBoard.powerDown();
    verifyPic18();
}
