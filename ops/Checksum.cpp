#include "ops/Checksum.h"

#include <memory>
#include <vector>

#include "model/AddressMap.h"
#include "ops/ReadChip.h"
#include "ops/algorithms/Algorithm.h"

namespace {

constexpr int kSumBits = 0xFFFF;

// The value of the cell at address in a compacted image, or erased.
int cellAt(const MemoryCell* cells, int capacity, int address, int erased) {
    for (int i = 0; i < capacity && cells[i].present; ++i)
        if (cells[i].address == address) return cells[i].value;
    return erased;
}

int checksum14(const ChipDefinition& chip, const Algorithm& algorithm, const MemoryImages& images) {
    std::vector<int> words(static_cast<size_t>(chip.program) + 1, map14::kErasedWord);
    for (int i = 0; i < kProgramCells && images.program[i].present; ++i) {
        const MemoryCell& cell = images.program[i];
        if (cell.address >= 0 && cell.address <= chip.program) words[cell.address] = cell.value & map14::kWordMask;
    }
    unsigned sum = 0;
    for (int address = 0; address <= chip.program; ++address)
        if (!algorithm.isCalibrationCell(chip, address)) sum += static_cast<unsigned>(words[address]);
    sum += static_cast<unsigned>(cellAt(images.config, kConfigCells, chip.config, map14::kErasedWord) & chip.mask[0]);
    return static_cast<int>(sum & kSumBits);
}

int checksum18(const ChipDefinition& chip, const MemoryImages& images) {
    unsigned sum = 0;
    for (int address = 0; address <= chip.program; ++address) {
        const bool held = address < kProgramCells && images.program[address].present;
        sum += static_cast<unsigned>(held ? images.program[address].value & 0xFF : map18::kErasedByte);
    }
    for (int j = 0; j < map18::kConfigBytes && j < kMaskCount; ++j) {
        // A byte left out is as the chip holds it erased.
        const int byte = cellAt(images.config, kConfigCells, map18::kConfigBase + j, chip.erased[j]);
        sum += static_cast<unsigned>(byte & chip.mask[j]);
    }
    return static_cast<int>(sum & kSumBits);
}

}  // namespace

int imageChecksum(const ChipDefinition& chip, const Algorithm& algorithm, const MemoryImages& images) {
    switch (algorithm.core()) {
    case Core::pic14: return checksum14(chip, algorithm, images);
    case Core::pic18: return checksum18(chip, images);
    case Core::none: break;
    }
    return 0;
}

int fileChecksum(const Session& s) { return imageChecksum(s.chip, s.algorithm(), s.images); }

int chipChecksum(Session& s) { return readBack(s).checksum; }

ChipReadBack readBack(Session& s) {
    ChipReadBack back;
    auto chip = std::make_unique<MemoryImages>();
    chip->clear();
    if (!readChip(s, *chip)) return back;
    back.checksum = imageChecksum(s.chip, s.algorithm(), *chip);
    const ChipDefinition& c = s.chip;
    if (s.algorithm().core() == Core::pic14 && s.algorithm().isCalibrationCell(c, c.program)) {
        back.hasCalibration = true;
        back.osccal = cellAt(chip->program, kProgramCells, c.program, map14::kErasedWord);
        back.bandgap = cellAt(chip->config, kConfigCells, c.config, map14::kErasedWord) & map14::kBandgapBits;
    }
    return back;
}
