#include "sim/ChipTypes.h"

namespace {

// Implemented bits of the PIC18 configuration bytes 0x300000..0x30000D. The 16 KB parts have
// two code panels, so their protection bytes 0x300008/0A/0C hold two bits; the CAN parts
// (xx8) have no CCP2MX bit at 0x300005.
constexpr uint8_t k32KbConfig[kPic18ConfigBytes] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85,
                                                     0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr uint8_t k16KbConfig[kPic18ConfigBytes] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85,
                                                     0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr uint8_t k32KbCanConfig[kPic18ConfigBytes] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x00, 0x85,
                                                        0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr uint8_t k16KbCanConfig[kPic18ConfigBytes] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x00, 0x85,
                                                        0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};

// The parts with the two-register erase and the 1220/1320: implemented bits, then erased values.
constexpr uint8_t k2455Config[kPic18ConfigBytes] = {0x3F, 0xCF, 0x3F, 0x1F, 0x00, 0x87, 0xE5,
                                                    0x00, 0x07, 0xC0, 0x07, 0xE0, 0x07, 0x40};
constexpr uint8_t k2455Erased[kPic18ConfigBytes] = {0x00, 0x05, 0x1F, 0x1F, 0x00, 0x83, 0x85,
                                                    0x00, 0x07, 0xC0, 0x07, 0xE0, 0x07, 0x40};
constexpr uint8_t k2550Config[kPic18ConfigBytes] = {0x3F, 0xCF, 0x3F, 0x1F, 0x00, 0x87, 0xE5,
                                                    0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr uint8_t k2550Erased[kPic18ConfigBytes] = {0x00, 0x05, 0x1F, 0x1F, 0x00, 0x83, 0x85,
                                                    0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr uint8_t k2420Config[kPic18ConfigBytes] = {0x00, 0xCF, 0x1F, 0x1F, 0x00, 0x87, 0xC5,
                                                    0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr uint8_t k2420Erased[kPic18ConfigBytes] = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x83, 0x85,
                                                    0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr uint8_t k2520Config[kPic18ConfigBytes] = {0x00, 0xCF, 0x1F, 0x1F, 0x00, 0x87, 0xC5,
                                                    0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr uint8_t k2520Erased[kPic18ConfigBytes] = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x83, 0x85,
                                                    0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr uint8_t k1220Config[kPic18ConfigBytes] = {0x00, 0xCF, 0x0F, 0x1F, 0x00, 0x80, 0x85,
                                                    0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};

constexpr int kNone = kNoDeviceId;
// The 18F2420/2520/4420/4520 keep bit 4 of the device ID for the part (the 18Fxx23 set it).
constexpr int kRev4 = 0x0F;
constexpr uint32_t kBoot = 0x800, kBlock = 0x2000;
constexpr double kP10 = 0.1;

// Families 5 to 7. Times are the least the part takes; where sources differ, the safe value.
// latch config2 calibration CP CPD load-config-latched config-ms timed-ms bulk-ms
constexpr FlashFacts k62xA = {1, 0, 0, 0x2000, 0x0100, false, 0, 0, 0};
constexpr FlashFacts k683 = {4, 0, 0x2008, 0x0040, 0x0080, true, 0, 3, 0};
constexpr FlashFacts k88x4 = {4, 0x0700, 0x2009, 0x0040, 0x0080, true, 5, 3, 0};
constexpr FlashFacts k88x8 = {8, 0x0700, 0x2009, 0x0040, 0x0080, true, 5, 3, 0};
constexpr FlashFacts k87xA = {8, 0, 0, 0x2000, 0x0100, true, 0, 1, 10};
constexpr FlashFacts k87 = {4, 0x0003, 0, 0x2000, 0x0100, true, 0, 1, 10};
constexpr FlashFacts k81x = {4, 0, 0, 0x2000, 0x0100, true, 0, 1, 2};

// name family program eeprom implemented fixed-ones device-id program eeprom erase minimum
// wipes-data calibrated configuration-bytes [erased-configuration revision-bits boot-block
// code-block P10]
constexpr ChipType kTypes[] = {
    // Family 1: erase and program in one cycle, internally timed.
    {"16f83", 1, 0x200, 0x40, 0x3FFF, 0x0000, kNone, 10, 20, 10, 4.0, true, false, nullptr},
    {"16f84", 1, 0x400, 0x40, 0x3FFF, 0x0000, kNone, 10, 20, 10, 4.0, true, false, nullptr},
    {"16f84a", 1, 0x400, 0x40, 0x3FFF, 0x0000, 0x0560, 8, 8, 10, 4.0, true, false, nullptr},
    {"16f627", 1, 0x400, 0x80, 0x3DFF, 0x0200, 0x07A0, 13, 13, 13, 3.0, false, false, nullptr},
    {"16f628", 1, 0x800, 0x80, 0x3DFF, 0x0200, 0x07C0, 13, 13, 13, 3.0, false, false, nullptr},
    {"16f870", 1, 0x800, 0x40, 0x3BFF, 0x0400, 0x0D00, 8, 8, 8, 4.0, true, false, nullptr},
    {"16f871", 1, 0x800, 0x40, 0x3BFF, 0x0400, 0x0D20, 8, 8, 8, 4.0, true, false, nullptr},
    {"16f872", 1, 0x800, 0x40, 0x3BFF, 0x0400, 0x08E0, 8, 8, 8, 4.0, true, false, nullptr},
    {"16f873", 1, 0x1000, 0x80, 0x3BFF, 0x0400, 0x0960, 8, 8, 8, 4.0, true, false, nullptr},
    {"16f874", 1, 0x1000, 0x80, 0x3BFF, 0x0400, 0x0920, 8, 8, 8, 4.0, true, false, nullptr},
    {"16f876", 1, 0x2000, 0x100, 0x3BFF, 0x0400, 0x09E0, 8, 8, 8, 4.0, true, false, nullptr},
    {"16f877", 1, 0x2000, 0x100, 0x3BFF, 0x0400, 0x09A0, 8, 8, 8, 4.0, true, false, nullptr},
    // Family 2: program only, externally timed; no data memory.
    {"16f72", 2, 0x800, 0, 0x005F, 0x3FA0, 0x00A0, 3, 0, 30, 4.0, false, false, nullptr},
    {"16f73", 2, 0x1000, 0, 0x005F, 0x3FA0, 0x0600, 1, 0, 30, 4.0, false, false, nullptr},
    {"16f74", 2, 0x1000, 0, 0x005F, 0x3FA0, 0x0620, 1, 0, 30, 4.0, false, false, nullptr},
    {"16f76", 2, 0x2000, 0, 0x005F, 0x3FA0, 0x0640, 1, 0, 30, 4.0, false, false, nullptr},
    {"16f77", 2, 0x2000, 0, 0x005F, 0x3FA0, 0x0660, 1, 0, 30, 4.0, false, false, nullptr},
    // Family 4: factory calibration word and bandgap bits.
    {"12f629", 4, 0x400, 0x80, 0x31FF, 0x0000, 0x0F80, 3, 6, 10, 2.0, false, true, nullptr},
    {"12f675", 4, 0x400, 0x80, 0x31FF, 0x0000, 0x0FC0, 3, 6, 10, 2.0, false, true, nullptr},
    {"16f630", 4, 0x400, 0x80, 0x31FF, 0x0000, 0x10C0, 3, 6, 10, 2.0, false, true, nullptr},
    {"16f676", 4, 0x400, 0x80, 0x31FF, 0x0000, 0x10E0, 3, 6, 10, 2.0, false, true, nullptr},
    // Family 5: bulk erases 9 and 11 after Load Configuration, program-only writes; the
    // 12F683 group and 16F88x also have row latches, row erase 17 and command 24 ended by 10.
    {"16f627a", 5, 0x400, 0x80, 0x21FF, 0x1E00, 0x1040, 4, 6, 6, 3.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k62xA},
    {"16f628a", 5, 0x800, 0x80, 0x21FF, 0x1E00, 0x1060, 4, 6, 6, 3.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k62xA},
    {"16f648a", 5, 0x1000, 0x100, 0x21FF, 0x1E00, 0x1100, 4, 6, 6, 3.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k62xA},
    {"12f683", 5, 0x800, 0x100, 0x0FFF, 0x3000, 0x0460, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k683},
    {"16f684", 5, 0x800, 0x100, 0x0FFF, 0x3000, 0x1080, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k683},
    {"16f688", 5, 0x1000, 0x100, 0x0FFF, 0x3000, 0x1180, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k683},
    {"16f882", 5, 0x800, 0x80, 0x3FFF, 0x0000, 0x2000, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k88x4},
    {"16f883", 5, 0x1000, 0x100, 0x3FFF, 0x0000, 0x2020, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k88x4},
    {"16f884", 5, 0x1000, 0x100, 0x3FFF, 0x0000, 0x2040, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k88x4},
    {"16f886", 5, 0x2000, 0x100, 0x3FFF, 0x0000, 0x2060, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k88x8},
    {"16f887", 5, 0x2000, 0x100, 0x3FFF, 0x0000, 0x2080, 3, 6, 6, 2.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k88x8},
    // Family 6: 8-word rows, 8 erases and programs (internally timed), 24 programs only
    // (ended by 23), chip erase 31.
    {"16f873a", 6, 0x1000, 0x80, 0x2FCF, 0x1030, 0x0E40, 10, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k87xA},
    {"16f874a", 6, 0x1000, 0x80, 0x2FCF, 0x1030, 0x0E60, 10, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k87xA},
    {"16f876a", 6, 0x2000, 0x100, 0x2FCF, 0x1030, 0x0E00, 10, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k87xA},
    {"16f877a", 6, 0x2000, 0x100, 0x2FCF, 0x1030, 0x0E20, 10, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k87xA},
    // Family 7: as family 6 with 4-word rows, but 8 too is ended by 23.
    {"16f87", 7, 0x1000, 0x100, 0x3FFF, 0x0000, 0x0720, 1, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k87},
    {"16f88", 7, 0x1000, 0x100, 0x3FFF, 0x0000, 0x0760, 1, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k87},
    {"16f818", 7, 0x400, 0x80, 0x3FFF, 0x0000, 0x04C0, 1, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k81x},
    {"16f819", 7, 0x800, 0x100, 0x3FFF, 0x0000, 0x04E0, 1, 10, 10, 4.0, false, false, nullptr, nullptr, 0x1F, 0, 0, 0, &k81x},
    // PIC18 (family 3).
    {"18f242", 3, 0x4000, 0x100, 0, 0, 0x0480, 1, 4, 10, 4.0, false, false, k16KbConfig},
    {"18f248", 3, 0x4000, 0x100, 0, 0, 0x0800, 1, 4, 10, 4.0, false, false, k16KbCanConfig},
    {"18f252", 3, 0x8000, 0x100, 0, 0, 0x0400, 1, 4, 10, 4.0, false, false, k32KbConfig},
    {"18f258", 3, 0x8000, 0x100, 0, 0, 0x0840, 1, 4, 10, 4.0, false, false, k32KbCanConfig},
    {"18f442", 3, 0x4000, 0x100, 0, 0, 0x04A0, 1, 4, 10, 4.0, false, false, k16KbConfig},
    {"18f448", 3, 0x4000, 0x100, 0, 0, 0x0820, 1, 4, 10, 4.0, false, false, k16KbCanConfig},
    {"18f452", 3, 0x8000, 0x100, 0, 0, 0x0420, 1, 4, 10, 4.0, false, false, k32KbConfig},
    {"18f458", 3, 0x8000, 0x100, 0, 0, 0x0860, 1, 4, 10, 4.0, false, false, k32KbCanConfig},
    // 18-pin PIC18 (family 3); erased configuration reads the implemented bits. Boot block
    // 0x000-0x1FF, then two blocks of half the memory each.
    {"18f1220", 3, 0x1000, 0x100, 0, 0, 0x07E0, 1, 4, 10, 4.0, false, false, k1220Config, nullptr, 0x1F, 0x200, 0x800},
    {"18f1320", 3, 0x2000, 0x100, 0, 0, 0x07C0, 1, 4, 10, 4.0, false, false, k1220Config, nullptr, 0x1F, 0x200, 0x1000},
    // Family 8: P9 1 ms, EEPROM write 4 ms, P11 5 ms, P10 0.1 ms; erased configuration at fixed defaults.
    {"18f2455", 8, 0x6000, 0x100, 0, 0, 0x1260, 1, 4, 5, 4.0, false, false, k2455Config, k2455Erased, 0x1F, kBoot, kBlock, kP10},
    {"18f2550", 8, 0x8000, 0x100, 0, 0, 0x1240, 1, 4, 5, 4.0, false, false, k2550Config, k2550Erased, 0x1F, kBoot, kBlock, kP10},
    {"18f4455", 8, 0x6000, 0x100, 0, 0, 0x1220, 1, 4, 5, 4.0, false, false, k2455Config, k2455Erased, 0x1F, kBoot, kBlock, kP10},
    {"18f4550", 8, 0x8000, 0x100, 0, 0, 0x1200, 1, 4, 5, 4.0, false, false, k2550Config, k2550Erased, 0x1F, kBoot, kBlock, kP10},
    {"18f2420", 8, 0x4000, 0x100, 0, 0, 0x1140, 1, 4, 5, 4.0, false, false, k2420Config, k2420Erased, kRev4, kBoot, kBlock, kP10},
    {"18f2520", 8, 0x8000, 0x100, 0, 0, 0x1100, 1, 4, 5, 4.0, false, false, k2520Config, k2520Erased, kRev4, kBoot, kBlock, kP10},
    {"18f4420", 8, 0x4000, 0x100, 0, 0, 0x10C0, 1, 4, 5, 4.0, false, false, k2420Config, k2420Erased, kRev4, kBoot, kBlock, kP10},
    {"18f4520", 8, 0x8000, 0x100, 0, 0, 0x1080, 1, 4, 5, 4.0, false, false, k2520Config, k2520Erased, kRev4, kBoot, kBlock, kP10},
};

}  // namespace

const ChipType* findChipType(const std::string& name) {
    for (const ChipType& type : kTypes)
        if (name == type.name) return &type;
    return nullptr;
}

std::span<const ChipType> chipTypes() { return kTypes; }
