// The gpasm programs of the 18F1220/1320, 18F2455/2550/4455/4550 and 18F2420/2520/4420/4520
// load for their type of the shipped pic.cfg: every byte of the file lands in its image at its
// own address, from both ends of program memory, the ID bytes, configuration and EEPROM.
#include <cstdio>
#include <string>

#include "LoadCheck.h"
#include "config/ConfigFiles.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

// The type of that name in the shipped pic.cfg.
ChipDefinition shippedType(const std::string& name) {
    const std::string path = std::string(TOLBRUN_SOURCE_DIR) + "/examples/pic.cfg";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (!file) return {};
    static ChipTable table;  // too large for the stack
    testing::internal::CaptureStdout();
    readChipTable(file, table, coreOfFamily);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::fclose(file);
    for (int slot = 1; slot <= table.count; ++slot)
        if (name == table.slot[slot].name) return table.slot[slot];
    ADD_FAILURE() << name << " not in pic.cfg";
    return {};
}

void collect(const MemoryCell* cells, int count, testing_support::HexBytes& bytes) {
    for (int i = 0; i < count; ++i)
        if (cells[i].present) bytes[cells[i].address] = cells[i].value;
}

class Pic18PartFixture : public testing::TestWithParam<const char*> {};

TEST_P(Pic18PartFixture, LoadsEveryByteForItsType) {
    const std::string name = GetParam();
    loadcheck::Loader loader;
    loader.chip = shippedType(name);
    ASSERT_EQ(loader.chip.core, Core::pic18);
    const std::string file = testing_support::fixture("part_" + name).string();
    const loadcheck::Load got = loader.load(file);
    EXPECT_EQ(got.output, "Loading file - OK\n");
    ASSERT_TRUE(got.result);

    const testing_support::HexBytes inFile = testing_support::readHexFile(file);
    for (long address : {0L, static_cast<long>(loader.chip.program), 0x200000L, 0x300001L, 0xF00000L, 0xF00002L})
        EXPECT_TRUE(inFile.count(address)) << std::hex << "the program leaves out 0x" << address;
    testing_support::HexBytes loaded;
    collect(loader.images->program, kProgramCells, loaded);
    collect(loader.images->id, kIdCells, loaded);
    collect(loader.images->config, kConfigCells, loaded);
    collect(loader.images->eeprom, kEepromCells, loaded);
    EXPECT_EQ(loaded, inFile);
}

INSTANTIATE_TEST_SUITE_P(Parts, Pic18PartFixture,
                         testing::Values("18f1220", "18f1320", "18f2455", "18f2550", "18f4455", "18f4550",
                                         "18f2420", "18f2520", "18f4420", "18f4520"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
