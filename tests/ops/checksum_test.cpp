// The checksums of blank chips as the parts' programming specifications publish them, and a
// written chip read back giving its file's checksum.
#include <gtest/gtest.h>

#include <strings.h>

#include <memory>
#include <string>

#include "config/ConfigFiles.h"
#include "image/HexLoader.h"
#include "ops/Checksum.h"
#include "ops/algorithms/Registry.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

struct Blank {
    const char* chip;
    int checksum;
};

class Checksums : public ::testing::Test {
protected:
    Checksums() {
        const std::string dir = std::string(TOLBRUN_BUILD_DIR) + "/";
        loaded = loadConfiguration(dir.c_str(), settings, table, coreOfFamily);
        images->clear();
    }
    const ChipDefinition* find(const char* name) const {
        for (int i = 1; i <= table.count; ++i)
            if (strcasecmp(name, table.slot[i].name) == 0) return &table.slot[i];
        return nullptr;
    }

    bool loaded = false;
    ProgrammerSettings settings;
    ChipTable table;
    std::unique_ptr<MemoryImages> images = std::make_unique<MemoryImages>();
};

TEST_F(Checksums, BlankChipsAsPublished) {
    ASSERT_TRUE(loaded);
    const Blank blanks[] = {{"16F84A", 0x3BFF}, {"16F628", 0x35FF}, {"16F877", 0x1BFF}, {"12F629", 0xBE00},
                            {"12F675", 0xBE00}, {"18F252", 0x82D8}, {"18F452", 0x82D8}};
    for (const Blank& b : blanks) {
        const ChipDefinition* chip = find(b.chip);
        ASSERT_NE(chip, nullptr) << b.chip;
        EXPECT_EQ(imageChecksum(*chip, algorithmFor(chip->family), *images), b.checksum) << b.chip;
    }
}

// One word changed from erased: the sum moves by the difference; a word of the calibration
// cell does not count; a configuration bit outside the mask does not count.
TEST_F(Checksums, FileWordsCountAsTheChipWouldHoldThem) {
    ASSERT_TRUE(loaded);
    const ChipDefinition& f84 = *find("16F84A");
    images->put(images->program, 0, {1, 0x10, 0x3FFE});
    EXPECT_EQ(imageChecksum(f84, algorithmFor(f84.family), *images), 0x3BFE);
    const ChipDefinition& f675 = *find("12F675");
    images->clear();
    images->put(images->program, 0, {1, f675.program, 0x3430});
    images->put(images->config, 0, {1, f675.config, 0x31FF});
    EXPECT_EQ(imageChecksum(f675, algorithmFor(f675.family), *images), 0xBE00);
}

// A family-8 part's configuration bytes a file leaves out count at their erased values, as the
// chip then holds them: the same sum as a file that gives those values.
TEST_F(Checksums, LeftOutConfigurationCountsAsErased) {
    ASSERT_TRUE(loaded);
    for (const char* name : {"18F4550", "18F2420"}) {
        const ChipDefinition& chip = *find(name);
        images->clear();
        const int leftOut = imageChecksum(chip, algorithmFor(chip.family), *images);
        for (int j = 0; j < 14; ++j) images->put(images->config, j, {1, 0x300000 + j, chip.erased[j]});
        EXPECT_EQ(leftOut, imageChecksum(chip, algorithmFor(chip.family), *images)) << name;
        images->put(images->config, 1, {1, 0x300001, 0xFF});
        EXPECT_NE(leftOut, imageChecksum(chip, algorithmFor(chip.family), *images)) << name;
    }
}

TEST_F(Checksums, ShippedExampleFile) {
    ASSERT_TRUE(loaded);
    const ChipDefinition& f84 = *find("16F84A");
    const std::string path = testing_support::fixture("blink84").string();
    ASSERT_TRUE(loadHexFile(path.c_str(), f84, *images));
    // Worked out from blink84.hex: its words summed, the 1024 - n words it leaves out as
    // 0x3FFF, the configuration word under 0x3FFF.
    const testing_support::HexBytes bytes = testing_support::readHexFile(path);
    unsigned sum = 0;
    for (int w = 0; w <= f84.program; ++w) {
        const int word = testing_support::hexWord(bytes, w);
        sum += static_cast<unsigned>(word < 0 ? 0x3FFF : word);
    }
    const int config = testing_support::hexWord(bytes, 0x2007);
    sum += static_cast<unsigned>(config < 0 ? 0x3FFF : config) & 0x3FFF;
    EXPECT_EQ(imageChecksum(f84, algorithmFor(f84.family), *images), static_cast<int>(sum & 0xFFFF));
}

}  // namespace
