/*
 * Sums memory images to a 16-bit checksum, whether they hold the file or a fresh read of the chip.
 * imageChecksum first gets the protected ranges from the algorithm, then hands them to its
 * checksum; checksum14 and checksum18 are the sums for the two cores. Cells an image lacks count
 * with their erased value. Protected program cells are left out, and the ID locations are added
 * when a range is protected.
 */
#include "ops/Checksum.h"

#include <memory>
#include <vector>

#include "model/AddressMap.h"
#include "ops/ReadChip.h"

namespace {

constexpr int kChecksumBits = 0xFFFF;
constexpr int kNibble = 0xF;
constexpr int kId14Words = map14::kLastIdWord - map14::kConfigBase + 1;

bool isProtected(const ProgramRanges& ranges, int address) {
    for (const ProgramRange& r : ranges)
        if (address >= r.first && address <= r.last) return true;
    return false;
}

// The value of address in a compacted image, or erased when the image has no cell for it.
int cellValue(const MemoryCell* cells, int capacity, int address, int erased) {
    const MemoryCell* cell = findCell(cells, capacity, address);
    return cell ? cell->value : erased;
}

// Program memory 0..chip.program as the chip holds it: the image's cells over erased ones.
std::vector<int> programMemory(const ChipDefinition& chip, const MemoryImages& images, int erased, int cellMask) {
    // chip.program is the last address, not a size: 0x3FF gives 1024 cells, and a negative value
    // gives an empty memory.
    std::vector<int> memory(chip.program >= 0 ? static_cast<size_t>(chip.program) + 1 : 0, erased);
    // Cells are placed by their address, not their index, because a 14-bit image is compacted.
    for (int i = 0; i < images.programExtent && i < kProgramCells; ++i) {
        const MemoryCell& cell = images.program[i];
        if (cell.present && cell.address >= 0 && cell.address <= chip.program)
            memory[cell.address] = cell.value & cellMask;
    }
    return memory;
}

}  // namespace

int checksum14(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm,
               const ProgramRanges& protectedRanges) {
    auto configWord = [&images](int address) {
        return cellValue(images.config, kConfigCells, address, map14::kErasedWord);
    };
    const std::vector<int> program = programMemory(chip, images, map14::kErasedWord, map14::kWordMask);
    int sum = 0;
    for (int address = 0; address < static_cast<int>(program.size()); ++address)
        if (!algorithm.isCalibrationCell(chip, address) && !isProtected(protectedRanges, address))
            sum = (sum + program[address]) & kChecksumBits;
    sum += configWord(chip.config) & chip.mask[0];
    if (chip.config2 != 0) sum += configWord(chip.config2) & chip.mask2;
    if (!protectedRanges.empty()) {
        int ids = 0;
        // The low nibbles are packed with the first ID word highest: 1, 2, 3, 4 from four words
        // give 0x1234.
        for (int k = 0; k < kId14Words; ++k) ids = ids << 4 | (configWord(map14::kConfigBase + k) & kNibble);
        sum += ids;
    }
    return sum & kChecksumBits;
}

int checksum18(const ChipDefinition& chip, const MemoryImages& images, const ProgramRanges& protectedRanges) {
    int sum = 0;
    for (int address = 0; address <= chip.program; ++address) {
        // Here the index is the address, so the bound is tested before the array is touched; an
        // address past it counts as erased.
        const bool held = address < kProgramCells && images.program[address].present;
        if (!isProtected(protectedRanges, address))
            sum = (sum + (held ? images.program[address].value & 0xFF : map18::kErasedByte)) & kChecksumBits;
    }
    // A configuration byte the images leave out is as the chip holds it erased.
    for (int j = 0; j < map18::kConfigBytes; ++j)
        sum += cellValue(images.config, kConfigCells, map18::kConfigBase + j, chip.erased[j]) & chip.mask[j];
    // Unlike in the 14-bit sum, the nibbles are added singly: 1, 2, 3, 4 add 10, and a missing ID
    // byte adds 15.
    if (!protectedRanges.empty())
        for (int k = 0; k < map18::kIdBytes; ++k)
            sum += cellValue(images.id, kIdCells, map18::kIdBase + k, map18::kErasedByte) & kNibble;
    return sum & kChecksumBits;
}

// When the algorithm returns no ranges, the sum is taken as for an unprotected chip.
ProgramRanges protectionOf(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm) {
    return algorithm.protectedRanges(chip, images).value_or(ProgramRanges{});
}

int imageChecksum(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm) {
    return algorithm.checksum(chip, images, protectionOf(chip, images, algorithm));
}

int fileChecksum(const Session& s) { return imageChecksum(s.chip, s.images, s.algorithm()); }

int chipChecksum(Session& s) {
    auto chip = std::make_unique<MemoryImages>();
    // programExtent starts at the full array and put only raises it, so clearing must come before
    // the read.
    chip->clear();
    if (!s.algorithm().readChip(s, *chip)) return -1;
    return imageChecksum(s.chip, *chip, s.algorithm());
}

ChipReadBack readBack(Session& s) {
    ChipReadBack back;
    auto chip = std::make_unique<MemoryImages>();
    if (!readChip(s, *chip)) return back;
    back.checksum = imageChecksum(s.chip, *chip, s.algorithm());
    const ChipDefinition& c = s.chip;
    // The calibration word, where a type has one, is the last program word. The bandgap bits stay
    // in place, unshifted.
    if (s.algorithm().core() == Core::pic14 && s.algorithm().isCalibrationCell(c, c.program)) {
        back.hasCalibration = true;
        back.osccal = cellValue(chip->program, kProgramCells, c.program, map14::kErasedWord);
        back.bandgap = cellValue(chip->config, kConfigCells, c.config, map14::kErasedWord) & map14::kBandgapBits;
    }
    return back;
}
