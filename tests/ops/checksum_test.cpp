// The checksums of blank chips as the parts' programming specifications publish them, with
// and without code protection, from the chip types of the shipped pic.cfg.
#include <gtest/gtest.h>

#include <strings.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/ConfigFiles.h"
#include "model/AddressMap.h"
#include "ops/Checksum.h"
#include "ops/algorithms/Registry.h"

namespace {

struct Cell {
    int address;
    int value;
};

struct BlankChip {
    const char* type;
    std::vector<Cell> config;  // configuration and ID cells as the blank chip reads them
    ProgramRanges protectedRanges;
    int checksum;
    std::vector<Cell> program = {};  // program cells that do not read erased
};

void PrintTo(const BlankChip& c, std::ostream* out) {
    *out << c.type << " with " << c.protectedRanges.size() << " protected ranges";
}

const ChipTable& shippedTable() {
    static const std::unique_ptr<ChipTable> table = [] {
        auto t = std::make_unique<ChipTable>();
        ProgrammerSettings settings;
        const std::string dir = std::string(TOLBRUN_BUILD_DIR) + "/";
        if (!loadConfiguration(dir.c_str(), settings, *t, coreOfFamily)) throw std::runtime_error("no configuration");
        return t;
    }();
    return *table;
}

const ChipDefinition& chipNamed(const std::string& name) {
    const ChipTable& table = shippedTable();
    for (int i = 1; i <= table.count; ++i)
        if (strcasecmp(name.c_str(), table.slot[i].name) == 0) return table.slot[i];
    throw std::runtime_error("no chip type " + name + " in pic.cfg");
}

// The ID words hold the unprotected checksum, as the published tables assume: one nibble a
// word on the 14-bit parts (0x3BFF: 3, B, F, F); on the PIC18 the first four ID bytes hold its
// nibbles and the others 0.
std::vector<Cell> ids14(int checksum, int config) {
    std::vector<Cell> cells;
    for (int k = 0; k < 4; ++k) cells.push_back({map14::kConfigBase + k, (checksum >> (12 - 4 * k)) & 0xF});
    cells.push_back({0x2007, config});
    return cells;
}

// The 14 configuration bytes of a blank 18F252/452, CONFIG5L and CONFIG5H as given.
std::vector<Cell> config18(int config5l, int config5h, bool ids) {
    std::vector<Cell> cells;
    for (int j = 0; j < map18::kConfigBytes; ++j) cells.push_back({map18::kConfigBase + j, 0xFF});
    cells[8].value = config5l;
    cells[9].value = config5h;
    const int nibbles[map18::kIdBytes] = {0x8, 0x2, 0xD, 0x8, 0, 0, 0, 0};  // 0x82D8
    for (int k = 0; ids && k < map18::kIdBytes; ++k) cells.push_back({map18::kIdBase + k, nibbles[k]});
    return cells;
}

// A 12F629/675 as it leaves the factory: OSCCAL RETLW at the last word, bandgap bits set.
const std::vector<Cell> kOsccal = {{0x3FF, 0x3430}};

const BlankChip kBlankChips[] = {
    {"16F84A", {{0x2007, 0x3FFF}}, {}, 0x3BFF},
    {"16F84A", ids14(0x3BFF, 0x000F), {{0, 0x3FF}}, 0x3C0E},
    {"16F628", {{0x2007, 0x3FFF}}, {}, 0x35FF},
    {"16F628", ids14(0x35FF, 0x2BFF), {{0x400, 0x7FF}}, 0x5BFE},
    {"16F628", ids14(0x35FF, 0x17FF), {{0x200, 0x7FF}}, 0x49FE},
    {"16F628", ids14(0x35FF, 0x03FF), {{0, 0x7FF}}, 0x37FE},
    {"16F877", {{0x2007, 0x3FFF}}, {}, 0x1BFF},
    {"16F877", ids14(0x1BFF, 0x2FEF), {{0x1F00, 0x1FFF}}, 0x28EE},
    {"16F877", ids14(0x1BFF, 0x1FDF), {{0x1000, 0x1FFF}}, 0x27DE},
    {"16F877", ids14(0x1BFF, 0x0FCF), {{0, 0x1FFF}}, 0x27CE},
    {"12F629", {{0x2007, 0x2FFF}}, {}, 0xBE00, kOsccal},
    {"12F629", ids14(0xBE00, 0x2F7F), {{0, 0x3FE}}, 0xBF7F, kOsccal},
    {"12F675", {{0x2007, 0x2FFF}}, {}, 0xBE00, kOsccal},
    {"12F675", ids14(0xBE00, 0x2F7F), {{0, 0x3FE}}, 0xBF7F, kOsccal},
    {"18F252", config18(0xFF, 0xFF, false), {}, 0x82D8},
    {"18F452", config18(0xFF, 0xFF, false), {}, 0x82D8},
    {"18F452", config18(0xFF, 0xBF, true), {{0, 0x1FF}}, 0x84B7},
    {"18F452", config18(0xFC, 0xBF, true), {{0, 0x3FFF}}, 0xC2B4},
    {"18F452", config18(0xF0, 0xBF, true), {{0, 0x7FFF}}, 0x02A8},
    {"18F252", config18(0xF0, 0xBF, true), {{0, 0x7FFF}}, 0x02A8},
};

class BlankChipChecksum : public testing::TestWithParam<BlankChip> {};

TEST_P(BlankChipChecksum, IsThePublishedValue) {
    const BlankChip& c = GetParam();
    const ChipDefinition& chip = chipNamed(c.type);
    auto images = std::make_unique<MemoryImages>();
    images->clear();
    int program = 0;
    for (const Cell& cell : c.program) {
        const int index = chip.core == Core::pic18 ? cell.address : program++;
        images->put(images->program, index, {1, cell.address, cell.value});
    }
    int config = 0;
    int id = 0;
    for (const Cell& cell : c.config) {
        const bool idByte = chip.core == Core::pic18 && cell.address < map18::kConfigBase;
        if (idByte) images->put(images->id, id++, {1, cell.address, cell.value});
        else images->put(images->config, config++, {1, cell.address, cell.value});
    }
    const Algorithm& algorithm = algorithmFor(chip.family);
    EXPECT_EQ(algorithm.checksum(chip, *images, c.protectedRanges), c.checksum);
    const int direct = chip.core == Core::pic18 ? checksum18(chip, *images, c.protectedRanges)
                                                : checksum14(chip, *images, algorithm, c.protectedRanges);
    EXPECT_EQ(direct, c.checksum);
}

INSTANTIATE_TEST_SUITE_P(Published, BlankChipChecksum, testing::ValuesIn(kBlankChips));

// Erased cells count with their erased value whether the image leaves them out or holds
// them; a word above 14 bits counts with its 14 bits, as the chip holds it.
TEST(Checksum14, ImageCellsCountAsTheChipHoldsThem) {
    const ChipDefinition& chip = chipNamed("16F84A");
    const Algorithm& algorithm = algorithmFor(chip.family);
    auto images = std::make_unique<MemoryImages>();
    images->clear();
    const int blank = checksum14(chip, *images, algorithm, {});
    EXPECT_EQ(blank, 0x3BFF);
    images->put(images->program, 0, {1, 5, 0x3FFF});
    EXPECT_EQ(checksum14(chip, *images, algorithm, {}), blank);
    images->put(images->program, 1, {1, 6, 0xC000});  // 14 bits: 0
    EXPECT_EQ(checksum14(chip, *images, algorithm, {}), (blank - 0x3FFF) & 0xFFFF);
}

}  // namespace

// A family-8 part's configuration bytes a file leaves out count at their erased values, as the
// chip then holds them: the same sum as a file that gives those values.
TEST(Checksum18, LeftOutConfigurationCountsAsErased) {
    for (const char* name : {"18F4550", "18F2420"}) {
        const ChipDefinition& chip = chipNamed(name);
        auto images = std::make_unique<MemoryImages>();
        images->clear();
        const int leftOut = imageChecksum(chip, *images, algorithmFor(chip.family));
        for (int j = 0; j < 14; ++j) images->put(images->config, j, {1, 0x300000 + j, chip.erased[j]});
        EXPECT_EQ(leftOut, imageChecksum(chip, *images, algorithmFor(chip.family))) << name;
        images->put(images->config, 1, {1, 0x300001, 0xFF});
        EXPECT_NE(leftOut, imageChecksum(chip, *images, algorithmFor(chip.family))) << name;
    }
}
