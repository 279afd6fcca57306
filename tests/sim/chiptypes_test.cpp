// The simulated board's table of chip types, against itself and the shipped pic.cfg.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/ChipTypes.h"
#include "support/Harness.h"

namespace {

bool powerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The 14-bit memories are addressed by the low bits of the counter, so their sizes are powers
// of two; PIC18 program memory comes in whole 4 KB, split into protection blocks.
TEST(SimChipTypes, SizesAndFamilyValues) {
    std::set<std::string> names;
    for (const ChipType& type : chipTypes()) {
        SCOPED_TRACE(type.name);
        EXPECT_TRUE(names.insert(type.name).second);
        EXPECT_EQ(findChipType(type.name), &type);
        if (type.pic18()) EXPECT_EQ(type.programSize % 0x1000, 0u);
        else EXPECT_TRUE(powerOfTwo(type.programSize));
        EXPECT_TRUE(type.eepromSize == 0 || powerOfTwo(type.eepromSize));
        EXPECT_EQ(type.pic18(), type.configBytes != nullptr);
        EXPECT_TRUE(type.pic18() || (!type.configErased && !type.bootBlock && type.lowHoldMs == 0));
        for (int i = 0; type.configErased && i < kPic18ConfigBytes; ++i)
            EXPECT_EQ(type.configErased[i] & ~type.configBytes[i], 0) << i;  // unimplemented bits read 0
        if (type.bootBlock) {
            EXPECT_LT(type.bootBlock, type.codeBlock);
            EXPECT_EQ(type.programSize % type.codeBlock, 0u);
            EXPECT_LE(type.programSize / type.codeBlock, 4u);  // CP0..CP3
        }
        EXPECT_EQ(type.buffered18(), type.lowHoldMs > 0);
        EXPECT_EQ(type.calibrated, type.family == 4);
        EXPECT_EQ(type.family == 2, type.eepromSize == 0);
        EXPECT_EQ(type.configImplemented & type.configFixedOnes, 0);
        EXPECT_EQ(type.family >= 5 && type.family <= 7, type.flash != nullptr);
        if (!type.flash) continue;
        // The row latch lies in one aligned row; the two words after the configuration word
        // are the second configuration word (0x2008) and the calibration word.
        EXPECT_TRUE(powerOfTwo(static_cast<uint32_t>(type.flash->latchWords)) && type.flash->latchWords <= 8);
        EXPECT_TRUE(type.flash->calibration == 0 || type.flash->calibration == (type.flash->config2Implemented ? 0x2009u : 0x2008u));
        EXPECT_EQ(type.flash->codeProtect & type.configImplemented, type.flash->codeProtect);
        EXPECT_EQ(type.flash->dataProtect & type.configImplemented, type.flash->dataProtect);
        EXPECT_EQ(type.configImplemented | type.configFixedOnes, 0x3FFF);
        EXPECT_EQ(type.flash->timedMs > 0, type.family != 5 || type.flash->latchWords > 1);
        EXPECT_EQ(type.flash->bulkMs > 0, type.family != 5);
    }
    EXPECT_EQ(findChipType("16f628b"), nullptr);
}

// The board holds every chip type the program is shipped with.
TEST(SimChipTypes, EveryShippedTypeCanSitInTheSocket) {
    const std::string cfg = testing_support::readFile(std::string(TOLBRUN_SOURCE_DIR) + "/examples/pic.cfg");
    std::set<std::string> shipped;
    for (size_t at = cfg.find("\n["); at != std::string::npos; at = cfg.find("\n[", at + 1)) {
        std::string name = cfg.substr(at + 2, cfg.find(']', at) - at - 2);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        shipped.insert(name);
    }
    std::set<std::string> simulated;
    for (const ChipType& type : chipTypes()) simulated.insert(type.name);
    EXPECT_EQ(shipped, simulated);
    EXPECT_EQ(shipped.size(), 58u);
}

}  // namespace
