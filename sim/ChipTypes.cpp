#include "sim/ChipTypes.h"

#include <iterator>

const uint8_t kPic18ConfigImplemented[kPic18ConfigBytes] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85,
                                                            0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};

namespace {

// name family program eeprom implemented fixed-ones device-id program eeprom erase minimum
const ChipType kTypes[] = {
    {"16f84a", 1, 0x400, 0x40, 0x3FFF, 0x0000, 0x0560, 8, 8, 10, 4.0, true, false},
    {"16f628", 1, 0x800, 0x80, 0x3DFF, 0x0200, 0x07C0, 13, 13, 13, 3.0, false, false},
    {"16f877", 1, 0x2000, 0x100, 0x3BFF, 0x0400, 0x09A0, 8, 8, 8, 4.0, true, false},
    {"16f73", 2, 0x1000, 0, 0x005F, 0x3FA0, 0x0600, 1, 0, 30, 4.0, false, false},
    {"16f77", 2, 0x2000, 0, 0x005F, 0x3FA0, 0x0660, 1, 0, 30, 4.0, false, false},
    {"12f629", 4, 0x400, 0x80, 0x31FF, 0x0000, 0x0F80, 3, 6, 10, 2.0, false, true},
    {"12f675", 4, 0x400, 0x80, 0x31FF, 0x0000, 0x0FC0, 3, 6, 10, 2.0, false, true},
    {"18f252", 3, 0x8000, 0x100, 0, 0, 0x0400, 1, 4, 10, 4.0, false, false},
    {"18f452", 3, 0x8000, 0x100, 0, 0, 0x0420, 1, 4, 10, 4.0, false, false},
};

}  // namespace

const ChipType* findChipType(const std::string& name) {
    for (const ChipType& type : kTypes)
        if (name == type.name) return &type;
    return nullptr;
}
