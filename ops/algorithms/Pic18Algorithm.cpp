#include "ops/algorithms/Pic18Algorithm.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "engine/Commands.h"
#include "model/AddressMap.h"
#include "ops/Walks.h"
#include "ops/algorithms/Registry.h"

namespace {

constexpr int kEraseHoldMs = 10;
// The part's bits of the ID; the low five are the revision.
constexpr int kPartBits = 0xFFE0;
constexpr int kAllOnes = 0xFFFF;

constexpr CoreTraits kTraits = {map18::kErasedByte, "Not blank 0x%06X: 0x%02X\r\n", "bytes", true};

}  // namespace

Framing Pic18Algorithm::framing() const { return {4, true, false}; }
const CoreTraits& Pic18Algorithm::traits() const { return kTraits; }

void Pic18Algorithm::write(Session& s) const { writePic18(s, *this); }
void Pic18Algorithm::verifyPass(Session& s) const { verifyPic18(s, *this); }
bool Pic18Algorithm::readChip(Session& s, MemoryImages& chip) const { return readChip18(s, chip); }
int Pic18Algorithm::dumpProgram(Session& s, DumpRange range) const { return dumpProgram18(s, range); }
int Pic18Algorithm::dumpData(Session& s, DumpRange range) const { return dumpData18(s, range); }

int Pic18Algorithm::dumpSpan(int dumpsize) const {
    // A value beyond the field's range stays at its limit.
    const long long doubled = 2LL * dumpsize + 1;
    return static_cast<int>(std::clamp<long long>(doubled, INT_MIN, INT_MAX));
}

void Pic18Algorithm::showIdLocations(Session& s) const { showIdLocations18(s); }
void Pic18Algorithm::showConfiguration(Session& s) const { showConfiguration18(s); }

int Pic18Algorithm::readDeviceId(Session& s) const { return readDeviceId18(s); }
int Pic18Algorithm::deviceIdPartBits() const { return kPartBits; }
int Pic18Algorithm::deviceIdAllOnes() const { return kAllOnes; }

void Pic18Algorithm::bulkErase(Session& s, int code, int holdMs) {
    s.engine().setTablePointer(pic18::kEraseControl);
    s.engine().sendCommandWithData(pic18::kTableWrite, code);
    s.engine().core(pic18::kNop);
    s.engine().programHold(Hold::afterClock, holdMs);
}

void Pic18Algorithm::eraseProgram(Session& s) const {
    printf("Erasing Boot Block...");
    bulkErase(s, pic18::kEraseBootBlock, kEraseHoldMs);
    printf("done\r\n");
    const int panels = (s.chip.program + 1) / map18::kPanelBytes;
    for (int k = 0; k < panels; ++k) {
        printf("Erasing Panel   #%d...", k + 1);
        bulkErase(s, pic18::kErasePanel + k, kEraseHoldMs);
        printf("done\r\n");
    }
}

void Pic18Algorithm::eraseData(Session& s) const { bulkErase(s, pic18::kEraseEeprom, s.chip.delay[2]); }
void Pic18Algorithm::eraseAll(Session& s) const { bulkErase(s, pic18::kEraseChip, kEraseHoldMs); }

int Pic18Algorithm::blankCheckedBits(const ChipDefinition& chip, int address) const {
    const int j = address - map18::kConfigBase;
    return j >= 0 && j < kMaskCount ? chip.mask[j] : 0xFF;
}

int Pic18Algorithm::bufferBytes(const ChipDefinition& chip) const {
    // A table write carries two bytes.
    const int bytes = chip.buffer > 0 ? chip.buffer : ownBufferBytes();
    return std::clamp(bytes, 2, map18::kMaxBufferBytes);
}

// A byte the file does not give goes as an empty cell (0xFFFF).
int Pic18Algorithm::configData(const ChipDefinition&, int offset, int fileByte) const {
    const int value = fileByte >= 0 ? fileByte : 0xFFFF;
    return offset % 2 == 0 ? value : (value << 8) & 0xFFFF;
}

const Algorithm& pic18Algorithm() {
    static const Pic18Algorithm algorithm;
    return algorithm;
}
