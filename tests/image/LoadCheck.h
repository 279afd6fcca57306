// Helpers of the loader tests: a chip to load for, a run of loadHexFile, the images as text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/Startup.h"
#include "image/MemoryImage.h"

namespace loadcheck {

struct Chip {
    const char* name;
    int family;
    int program;
    int eeprom;
};

inline const Chip pic16f84a{"16f84a", 1, 0x3FF, 0x3F};
inline const Chip pic16f877{"16f877", 1, 0x1FFF, 0xFF};
inline const Chip pic16f73{"16f73", 2, 0xFFF, 0};
inline const Chip pic18f452{"18f452", 3, 0x7FFF, 0xFF};

// Puts the chip into slot 1 and selects it.
inline void select(const Chip& c) {
    ChipTable[1] = {};
    std::snprintf(ChipTable[1].name, sizeof ChipTable[1].name, "%s", c.name);
    ChipTable[1].family = c.family;
    ChipTable[1].program = c.program;
    ChipTable[1].eeprom = c.eeprom;
    chipCount = 1;
    selectedChip = 1;
    programLastAddress = c.program;
    eepromLastAddress = c.eeprom;
}

struct Load {
    bool result;
    std::string output;
};

// Loads the named file and returns the result and what was printed.
inline Load load(const std::string& name) {
    std::snprintf(hexFileName, sizeof hexFileName, "%s", name.c_str());
    testing::internal::CaptureStdout();
    const bool result = loadHexFile();
    std::fflush(stdout);
    return {result, testing::internal::GetCapturedStdout()};
}

// One image as "name a=v a=v"; empty text for an empty image. Fails the test on a cell
// that is neither filled nor truly empty, on a gap in a compacted image, and on a PIC18
// program cell that does not stand at its own address.
inline std::string imageText(const char* name, const MemoryCell* cells, int count, bool byAddress) {
    std::string text;
    bool ended = false;
    char item[40];
    for (int i = 0; i < count; ++i) {
        const MemoryCell& c = cells[i];
        if (!c.present) {
            EXPECT_TRUE(c.address == 0 && c.value == 0xFFFF) << name << " cell " << i << " not emptied";
            ended = true;
            continue;
        }
        EXPECT_EQ(c.present, 1) << name << " cell " << i;
        if (byAddress) EXPECT_EQ(c.address, i) << name << " cell " << i << " off its address";
        else EXPECT_FALSE(ended) << name << " cell " << i << " after an empty cell";
        std::snprintf(item, sizeof item, " %X=%X", c.address, c.value);
        text += item;
    }
    return text.empty() ? text : name + text;
}

// All four images, the non-empty ones joined by " | ".
inline std::string imagesText() {
    const bool pic18 = chip().family == 3;
    std::string parts[] = {imageText("program", programImage, kProgramCells, pic18),
                           imageText("id", idImage, kIdCells, false),
                           imageText("config", configImage, kConfigCells, false),
                           imageText("eeprom", eepromImage, kEepromCells, false)};
    std::string text;
    for (const std::string& p : parts)
        if (!p.empty()) text += (text.empty() ? "" : " | ") + p;
    return text;
}

}  // namespace loadcheck
