// Helpers of the loader tests: a chip to load for, a run of loadHexFile, the images as text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/HexLoader.h"
#include "model/ChipDefinition.h"
#include "model/Family.h"
#include "model/MemoryImage.h"
#include "ops/algorithms/Registry.h"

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

struct Load {
    bool result;
    std::string output;
};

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

// A chip type to load for, the memory images a load fills, and whether the last load
// left data to work with (what the program keeps from loadHexFile's result).
class Loader {
public:
    Loader() : images(std::make_unique<MemoryImages>()) { images->clear(); }

    // Makes c the chip type the loads check addresses against.
    void select(const Chip& c) {
        chip = {};
        std::snprintf(chip.name, sizeof chip.name, "%s", c.name);
        chip.family = familyFromCode(c.family);
        chip.core = coreOfFamily(chip.family);
        chip.program = c.program;
        chip.eeprom = c.eeprom;
    }

    // Loads the named file and returns the result and what was printed.
    Load load(const std::string& name) {
        testing::internal::CaptureStdout();
        const bool result = loadHexFile(name.c_str(), chip, *images);
        std::fflush(stdout);
        dataLoaded = result;
        return {result, testing::internal::GetCapturedStdout()};
    }

    // All four images, the non-empty ones joined by " | ".
    std::string imagesText() const {
        const bool pic18 = chip.core == Core::pic18;
        std::string parts[] = {imageText("program", images->program, kProgramCells, pic18),
                               imageText("id", images->id, kIdCells, false),
                               imageText("config", images->config, kConfigCells, false),
                               imageText("eeprom", images->eeprom, kEepromCells, false)};
        std::string text;
        for (const std::string& p : parts)
            if (!p.empty()) text += (text.empty() ? "" : " | ") + p;
        return text;
    }

    ChipDefinition chip{};
    std::unique_ptr<MemoryImages> images;  // too large for the stack
    bool dataLoaded = false;
};

}  // namespace loadcheck
