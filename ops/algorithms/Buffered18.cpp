// PIC18 with the erase by two control registers (0x3C0005:0x3C0004) and a 32-byte write
// buffer (18F2455/2550/4455/4550, 18F2420/2520/4420/4520): no panel-write mode register,
// EEPROM writes without the unlock sequence, the clock held low after each programming,
// configuration bytes erased to fixed defaults.
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/algorithms/Pic18Algorithm.h"
#include "ops/algorithms/Registry.h"

namespace {

// Erase codes, 0x3C0005 in the high byte, 0x3C0004 in the low byte.
constexpr int kEraseChip = 0x3F8F;
constexpr int kEraseEeprom = 0x0084;
constexpr int kEraseBootBlock = 0x0081;
constexpr int eraseBlockCode(int k) { return 0x0100 << k | 0x80; }
constexpr int kBootBlockBytes = 0x800;
constexpr int kBlockBytes = 0x2000;   // code block k ends at (k + 1) * 8 KB; block 0 after the boot block
constexpr int kBufferBytes = 32;
constexpr int kProgramLowUs = 100;    // P10

class Buffered18Algorithm : public Pic18Algorithm {
public:
    void eraseProgram(Session& s) const override {
        printf("Erasing Boot Block...");
        erase(s, kEraseBootBlock);
        printf("done\r\n");
        const int blocks = (s.chip.program + 1) / kBlockBytes;
        for (int k = 0; k < blocks; ++k) {
            printf("Erasing Block   #%d...", k);
            erase(s, eraseBlockCode(k));
            printf("done\r\n");
        }
    }
    void eraseData(Session& s) const override { erase(s, kEraseEeprom); }
    void eraseAll(Session& s) const override { erase(s, kEraseChip); }

    int erasedCell(const ChipDefinition& chip, int address) const override {
        const int j = address - map18::kConfigBase;
        return j >= 0 && j < map18::kConfigBytes ? chip.erased[j] : map18::kErasedByte;
    }

    int ownBufferBytes() const override { return kBufferBytes; }
    bool hasPanelWriteMode() const override { return false; }
    bool unlocksEeprom() const override { return false; }
    bool movesRowPointer() const override { return true; }
    int programLowUs() const override { return kProgramLowUs; }
    bool keepsErasedConfig() const override { return true; }
    int bootBlockBytes() const override { return kBootBlockBytes; }

    // The file's settable bits over the erased value, which a byte the file leaves out keeps
    // whole (bits outside the mask, such as ICPRT, must keep theirs).
    int configData(const ChipDefinition& chip, int offset, int fileByte) const override {
        const int erased = chip.erased[offset] & 0xFF;
        const int value = fileByte >= 0 ? (fileByte & chip.mask[offset]) | (erased & ~chip.mask[offset]) : erased;
        return offset % 2 == 0 ? value : value << 8;
    }

private:
    // The code into both control registers, a NOP, then the erase hold with the data line low.
    static void erase(Session& s, int code) {
        SerialProgrammer& engine = s.engine();
        engine.setTablePointer(pic18::kEraseControl + 1);
        engine.sendCommandWithData(pic18::kTableWrite, (code >> 8) * 0x0101);
        engine.setTablePointer(pic18::kEraseControl);
        engine.sendCommandWithData(pic18::kTableWrite, (code & 0xFF) * 0x0101);
        engine.core(pic18::kNop);
        engine.programHold(Hold::afterClock, s.chip.delay[2]);
    }
};

}  // namespace

const Algorithm& buffered18Algorithm() {
    static const Buffered18Algorithm algorithm;
    return algorithm;
}
