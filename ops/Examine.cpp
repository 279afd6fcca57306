/*
 * Describes memory images in plain lines, whether they were loaded from a file or just read from a
 * chip. printFileSummary works from its arguments alone, while examineChip first fills fresh
 * images through the session's algorithm and then prints from them. Both share the configuration
 * printer, and both leave family differences to the algorithm: calibration cells, protected
 * ranges, units. Lookups go by cell address, so a cell that is absent from an image is either
 * reported as missing or shown as erased.
 */
#include "ops/Examine.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "model/AddressMap.h"
#include "ops/Checksum.h"
#include "ops/DeviceId.h"
#include "ops/Protection.h"
#include "ops/ReadChip.h"

namespace {

constexpr int kConfigWordBits = 14;
constexpr int kConfigByteBits = 8;
constexpr int kId14Words = map14::kLastIdWord - map14::kConfigBase + 1;

bool is18(const ChipDefinition& chip) { return chip.core == Core::pic18; }

const MemoryCell* configCell(const MemoryImages& images, int address) {
    return findCell(images.config, kConfigCells, address);
}

// Program cells the image gives (calibration words apart) and the cells a program can use.
struct ProgramUse {
    int used = 0;
    int size = 0;
};

// Both counts leave out calibration cells, so used and size compare like with like. With
// chip.program 0x3FF and one calibration cell, size is 1024 - 1 = 1023.
ProgramUse programUse(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm) {
    ProgramUse use;
    for (int address = 0; address <= chip.program; ++address) use.size += !algorithm.isCalibrationCell(chip, address);
    for (int i = 0; i < images.programExtent; ++i) {
        const MemoryCell& cell = images.program[i];
        // The extent may span absent cells, so each one is tested; true adds 1 and false adds 0.
        use.used += cell.present && !algorithm.isCalibrationCell(chip, cell.address);
    }
    return use;
}

void printIdLocations(const ChipDefinition& chip, const MemoryImages& images) {
    const bool bytes = is18(chip);
    const MemoryCell* cells = bytes ? images.id : images.config;
    const int capacity = bytes ? kIdCells : kConfigCells;
    const int base = bytes ? map18::kIdBase : map14::kConfigBase;
    const int count = bytes ? map18::kIdBytes : kId14Words;
    bool any = false;
    // A first pass only finds out whether one ID cell exists, because the line reads differently
    // when there is none. In a partial set the second pass prints each absent cell as erased.
    for (int k = 0; k < count; ++k) any = any || findCell(cells, capacity, base + k) != nullptr;
    printf("ID %s:", bytes ? "bytes" : "words");
    if (!any) {
        printf(" none in the file\n");
        return;
    }
    for (int k = 0; k < count; ++k) {
        const MemoryCell* cell = findCell(cells, capacity, base + k);
        if (bytes)
            printf(" %02X", cell ? cell->value & 0xFF : map18::kErasedByte);
        else
            printf(" %04X", cell ? cell->value & map14::kWordMask : map14::kErasedWord);
    }
    printf("\n");
}

// An absent word prints nothing here; the caller decides whether that deserves a warning.
void printConfigWord(const MemoryImages& images, int address, int mask) {
    const MemoryCell* cell = configCell(images, address);
    if (!cell) return;
    const int word = cell->value & map14::kWordMask;
    printf("Configuration word 0x%04X: 0x%04X (%s)\n", address, word,
           maskedBitText(word, kConfigWordBits, mask).c_str());
}

// The configuration word(s) or bytes the images hold; false when they hold none.
bool printConfiguration(const ChipDefinition& chip, const MemoryImages& images) {
    if (!is18(chip)) {
        printConfigWord(images, chip.config, chip.mask[0]);
        if (chip.config2 != 0) printConfigWord(images, chip.config2, chip.mask2);
        // Only the first word decides the result: images that hold just config2 get it printed and
        // still count as unconfigured.
        return configCell(images, chip.config) != nullptr;
    }
    bool any = false;
    for (int j = 0; j < map18::kConfigBytes; ++j) {
        const MemoryCell* cell = configCell(images, map18::kConfigBase + j);
        if (!cell) continue;
        // The heading waits for the first byte found, so images without configuration bytes print
        // no empty list.
        if (!any) printf("Configuration bytes:\n");
        any = true;
        const int byte = cell->value & 0xFF;
        printf("  0x%06X: 0x%02X (%s)\n", cell->address, byte,
               maskedBitText(byte, kConfigByteBits, chip.mask[j]).c_str());
    }
    return any;
}

// What the algorithm says the configuration protects.
void printCodeProtection(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm) {
    // The answer has three forms: no value when the algorithm cannot tell, an empty list for no
    // protection, and otherwise the protected ranges. Testing the optional first keeps "not known"
    // apart from "off".
    const std::optional<ProgramRanges> ranges = algorithm.protectedRanges(chip, images);
    if (!ranges) {
        printf("Code protection: not known for this chip type\n");
        return;
    }
    if (ranges->empty()) {
        printf("Code protection: off\n");
        return;
    }
    printf("Code protection: on,");
    for (size_t i = 0; i < ranges->size(); ++i)
        printf("%s 0x%04X-0x%04X", i ? "," : "", (*ranges)[i].first, (*ranges)[i].last);
    printf("\n");
}

// A cell of the file that a write leaves as the chip has it.
void warnKept(const MemoryCell& cell, const char* what) {
    printf("Warning: 0x%04X holds the chip's %s; a write keeps it and does not use the file's 0x%04X\n", cell.address,
           what, cell.value);
}

void warnKeptCells(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm) {
    // Program cells can have gaps, so this scan goes through the whole extent, while the
    // configuration scan below ends at the first absent cell.
    for (int i = 0; i < images.programExtent; ++i)
        if (images.program[i].present && algorithm.isCalibrationCell(chip, images.program[i].address))
            warnKept(images.program[i], "calibration word");
    for (int i = 0; i < kConfigCells && images.config[i].present; ++i) {
        const MemoryCell& cell = images.config[i];
        // Calibration is tested before the counter, so a cell gets at most one warning.
        if (algorithm.isCalibrationCell(chip, cell.address))
            warnKept(cell, "calibration word");
        else if (chip.count != 0 && cell.address == chip.count)
            warnKept(cell, "cycle counter");
    }
}

void warnOutside(const OutsideCells& outside) {
    for (const OutsideCell& cell : outside.first) {
        // A negative last marks a memory the chip lacks altogether, so there is no last address to
        // print.
        if (cell.last < 0)
            printf("Warning: line %d: 0x%04" PRIX64 " is outside the chip (it has no %s); not loaded\n", cell.line,
                   cell.address, cell.memory);
        else
            printf("Warning: line %d: 0x%04" PRIX64 " is outside the chip (last %s address 0x%04" PRIX64
                   "); not loaded\n",
                   cell.line, cell.address, cell.memory, cell.last);
    }
    // The list may hold fewer cells than were counted. A count of 12 with 10 listed leaves 2 for
    // the closing line.
    const int more = outside.count - static_cast<int>(outside.first.size());
    if (more > 0) printf("Warning: %d more cells outside the chip; not loaded\n", more);
}

// Calibration cells of the chip, as read into chip: program memory and configuration space.
void printCalibration(const Session& s, const MemoryImages& chip) {
    const Algorithm& algorithm = s.algorithm();
    for (int address = 0; address <= s.chip.program; ++address)
        if (algorithm.isCalibrationCell(s.chip, address)) {
            // readProgram14 stores no erased words, so a calibration cell without an entry is
            // shown as erased.
            const MemoryCell* cell = findCell(chip.program, kProgramCells, address);
            printf("Calibration word 0x%04X: 0x%04X\n", address, cell ? cell->value : map14::kErasedWord);
        }
    for (int i = 0; i < kConfigCells && chip.config[i].present; ++i)
        if (algorithm.isCalibrationCell(s.chip, chip.config[i].address))
            printf("Calibration word 0x%04X: 0x%04X\n", chip.config[i].address, chip.config[i].value);
    // Some calibration sits inside the configuration word itself; a result of 0 means the
    // algorithm names no such bits, and the line is left out.
    const int bits = algorithm.calibrationConfigBits();
    const MemoryCell* word = configCell(chip, s.chip.config);
    if (bits != 0 && word) printf("Calibration bits of the configuration word: 0x%04X\n", word->value & bits);
}

void printCycleCounter(const Session& s, const MemoryImages& chip) {
    if (s.chip.count == 0) return;
    const MemoryCell* cell = configCell(chip, s.chip.count);
    const int word = cell ? cell->value & map14::kWordMask : map14::kErasedWord;
    // An erased word means no cycle counted yet, as in readCycleCounter, but the recovery file is
    // not consulted here. A count left there by an unfinished erase therefore shows as 0.
    printf("Cycle counter: %d\n", word == map14::kErasedWord ? 0 : word);
}

}  // namespace

// The mask wins over the value: with value 0xA5, n 8 and mask 0x0F the text is "----'0101".
std::string maskedBitText(int value, int n, int mask) {
    std::string text;
    for (int bit = n - 1; bit >= 0; --bit) {
        text += !((mask >> bit) & 1) ? '-' : ((value >> bit) & 1) ? '1' : '0';
        // The mark follows bits 4, 8, 12 and so on, which aligns the groups to the low end;
        // leaving out bit 0 avoids a trailing mark.
        if (bit > 0 && bit % 4 == 0) text += '\'';
    }
    return text;
}

void printFileSummary(const ChipDefinition& chip, const MemoryImages& images, const Algorithm& algorithm,
                      const OutsideCells& outside) {
    const ProgramUse use = programUse(chip, images, algorithm);
    printf("Program memory: %d of %d %s used, %d free\n", use.used, use.size, algorithm.traits().programUnit,
           use.size - use.used);
    // chip.eeprom is the last address, not a size, so 0xFF means 256 bytes. presentCells suits
    // this image only while its cells are packed from index 0.
    if (chip.eeprom > 0)
        printf("EEPROM: %d of %d bytes used\n", presentCells(images.eeprom, kEepromCells), chip.eeprom + 1);
    else
        printf("EEPROM: none on this chip\n");
    printIdLocations(chip, images);
    // The result is held back so that the missing-configuration warning comes after the protection
    // line, together with the other warnings.
    const bool configured = printConfiguration(chip, images);
    printCodeProtection(chip, images, algorithm);
    if (!configured) printf("Warning: the file holds no configuration %s\n", is18(chip) ? "bytes" : "word");
    warnKeptCells(chip, images, algorithm);
    warnOutside(outside);
    printf("File checksum 0x%04X\n", imageChecksum(chip, images, algorithm));
}

void examineChip(Session& s, bool fileLoaded) {
    const int id = readDeviceId(s);
    printf("Device ID 0x%04X (revision %d)\n", id, deviceIdRevision(s, id));
    auto chip = std::make_unique<MemoryImages>();
    chip->clear();
    // This goes to the algorithm directly, so readChip's clearing and its completion line do not
    // happen; the clear above takes over the first. On failure only the device ID has been
    // printed.
    if (!s.algorithm().readChip(s, *chip)) return;
    printConfiguration(s.chip, *chip);
    // Asks the algorithm for the protection anew and replaces s.protection.found; the images just
    // read are not used for it.
    describeProtection(s);
    printCalibration(s, *chip);
    printCycleCounter(s, *chip);
    printf("Checksum 0x%04X\n", imageChecksum(s.chip, *chip, s.algorithm()));
    if (fileLoaded) printf("File checksum 0x%04X\n", fileChecksum(s));
}
