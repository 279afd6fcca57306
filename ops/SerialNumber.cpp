/*
 * Turns a serial number into single bytes and writes them into the memory images that are later
 * programmed. spanOf maps the HEX-file address to a memory area, its first and last cell and the
 * step between cells; both public functions build on it. serialPlaceRefusal must accept a place
 * before placeSerial uses it, because placeSerial repeats none of the range checks. 14-bit images
 * and the PIC18 ID and EEPROM images are compacted and need sorted insertion, while the PIC18
 * program image is indexed by address.
 */
#include "ops/SerialNumber.h"

#include <cstdio>

#include "model/AddressMap.h"
#include "ops/algorithms/Algorithm.h"

namespace {

constexpr int kRetlw14 = 0x3400;
constexpr int kRetlw18 = 0x0C;  // high byte of RETLW k

enum class Area { none, program, id, eeprom };

struct Span {
    Area area = Area::none;
    long long first = 0;  // image address of the first cell
    long long last = 0;   // image address of the last cell the area has
    int stride = 1;       // image addresses a cell of the number takes
};

// Area::none means that no area starts at or below the address. An EEPROM address past the end
// still yields an EEPROM span, with first beyond last, and is left to the length check.
Span spanOf(const ChipDefinition& chip, long long at, bool retlw) {
    Span span;
    if (chip.core == Core::pic14) {
        // HEX files address bytes while 14-bit cells are words: at=0x20 is word 0x10, and an odd
        // address is refused.
        const long long w = at / 2;
        if (at < 0 || at % 2 != 0) return span;
        if (w <= chip.program) span = {Area::program, w, chip.program, 1};
        else if (w >= map14::kConfigBase && w <= map14::kLastIdWord) span = {Area::id, w, map14::kLastIdWord, 1};
        else if (w >= map14::kEepromBase && chip.eeprom > 0)
            span = {Area::eeprom, w, map14::kEepromBase + chip.eeprom, 1};
    } else if (chip.core == Core::pic18) {
        const int lastEeprom = chip.eeprom < map18::kLastEepromByte ? chip.eeprom : map18::kLastEepromByte;
        // Limited to what the image can hold, since placeSerial uses the address directly as an
        // index into images.program.
        const long long lastProgram = chip.program < kProgramCells - 1 ? chip.program : kProgramCells - 1;
        // A PIC18 RETLW takes two byte addresses, hence the stride of 2.
        if (at >= 0 && at <= lastProgram) span = {Area::program, at, lastProgram, retlw ? 2 : 1};
        else if (at >= map18::kIdBase && at <= map18::kIdLast) span = {Area::id, at, map18::kIdLast, 1};
        else if (at >= map18::kEepromBase && chip.eeprom > 0) span = {Area::eeprom, at, map18::kEepromBase + lastEeprom, 1};
    }
    return span;
}

// For 0x1234 in two bytes, big-endian order gives 0x12 for k=0 (shift 8) and 0x34 for k=1;
// little-endian order swaps them. Needs bytes of at most 8, which keeps the shift below 64; higher
// bytes of number that do not fit are dropped.
int byteOf(const SerialPlace& place, unsigned long long number, int k) {
    const int shift = 8 * (place.bigEndian ? place.bytes - 1 - k : k);
    return static_cast<int>((number >> shift) & 0xFF);
}

// Sets the cell of address in a compacted image, kept in address order; true when the
// image had it.
bool setCell(MemoryImages& images, MemoryCell* cells, int capacity, int address, int value) {
    int i = 0;
    for (; i < capacity && cells[i].present && cells[i].address < address; ++i) {}
    if (i < capacity && cells[i].present && cells[i].address == address) {
        images.put(cells, i, {1, address, value});
        return true;
    }
    int end = i;
    while (end < capacity && cells[end].present) ++end;
    if (end == capacity) return false;  // refused beforehand: the number's cells fit
    // Moves from the free end downwards so that no cell is overwritten before it is copied.
    // Putting 0x11 between 0x10 and 0x12 first moves 0x12 from index 1 to 2.
    for (int j = end; j > i; --j) images.put(cells, j, cells[j - 1]);
    images.put(cells, i, {1, address, value});
    return false;
}

}  // namespace

std::string serialPlaceRefusal(const ChipDefinition& chip, const Algorithm& algorithm, const SerialPlace& place) {
    char text[160];
    // Checked first, as the length sum and the loop below rely on a small positive count.
    if (place.bytes < 1 || place.bytes > 8) return "bytes= must be 1 to 8";
    const Span span = spanOf(chip, place.at, place.retlw);
    if (span.area == Area::none) {
        snprintf(text, sizeof text, "at=0x%llX is no EEPROM, ID or program cell of %s", place.at, chip.name);
        return text;
    }
    if (span.area == Area::program && !place.retlw) {
        snprintf(text, sizeof text, "at=0x%llX lies in program memory, which takes the number only with form=retlw",
                 place.at);
        return text;
    }
    if (span.area != Area::program && place.retlw) return "form=retlw is for program memory only";
    // Compares the last address used: 4 bytes at stride 2 from 0x100 end at 0x107.
    if (span.first + static_cast<long long>(place.bytes) * span.stride - 1 > span.last) {
        snprintf(text, sizeof text, "at=0x%llX with bytes=%d reaches beyond the last cell of %s", place.at, place.bytes,
                 chip.name);
        return text;
    }
    bool calibration = false;
    // Runs after the range check, so each address handed to the algorithm is a program cell of the
    // chip; other areas skip the loop.
    for (int k = 0; k < place.bytes && span.area == Area::program; ++k)
        calibration = calibration || algorithm.isCalibrationCell(chip, static_cast<int>(span.first + k * span.stride));
    if (calibration) {
        snprintf(text, sizeof text, "at=0x%llX with bytes=%d reaches the calibration word of %s", place.at,
                 place.bytes, chip.name);
        return text;
    }
    return "";
}

bool placeSerial(const ChipDefinition& chip, const SerialPlace& place, unsigned long long number,
                 MemoryImages& images) {
    const Span span = spanOf(chip, place.at, place.retlw);
    bool replaced = false;
    for (int k = 0; k < place.bytes; ++k) {
        const int value = byteOf(place, number, k);
        const int address = static_cast<int>(span.first + static_cast<long long>(k) * span.stride);
        if (chip.core == Core::pic18 && span.area == Area::program) {
            // Low byte first: value 0x35 at 0x100 stores 0x35 there and 0x0C at 0x101. Either byte
            // being present already counts as a replacement.
            for (int half = 0; half < span.stride; ++half) {
                replaced = replaced || images.program[address + half].present;
                images.put(images.program, address + half, {1, address + half, half == 0 ? value : kRetlw18});
            }
            continue;
        }
        switch (span.area) {
        // The |= matters: unlike ||, it still calls setCell once replaced is true, so the
        // remaining bytes are written too.
        case Area::program: replaced |= setCell(images, images.program, kProgramCells, address, kRetlw14 | value); break;
        case Area::id:
            // The 14-bit ID words live in the config image, whereas PIC18 has an image for its ID
            // bytes.
            replaced |= chip.core == Core::pic18 ? setCell(images, images.id, kIdCells, address, value)
                                                 : setCell(images, images.config, kConfigCells, address, value);
            break;
        case Area::eeprom: replaced |= setCell(images, images.eeprom, kEepromCells, address, value); break;
        case Area::none: break;
        }
    }
    return replaced;
}
