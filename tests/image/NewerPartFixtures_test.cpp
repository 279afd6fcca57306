// The gpasm programs of the 14-bit parts of families 5 to 7 load, for the type the shipped
// pic.cfg gives, into the cells their sources define; the file holds them where gpasm puts
// them (configuration word at byte 0x400E, the second one at 0x4010, EEPROM from 0x4200).
#include <cstdio>
#include <memory>
#include <string>

#include "LoadCheck.h"
#include "config/ConfigFiles.h"
#include "ops/algorithms/Registry.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

using namespace loadcheck;

struct Part {
    const char* name;
    int outreg;   // the port the program counts on
    int config;   // configuration word as gpasm writes it (unimplemented bits 1)
    int config2;  // second configuration word, -1 = none
};

void PrintTo(const Part& p, std::ostream* out) { *out << p.name; }

const Part kParts[] = {
    {"16f627a", 0x06, 0x3F70, -1}, {"16f628a", 0x06, 0x3F70, -1}, {"16f648a", 0x06, 0x3F70, -1},
    {"12f683", 0x05, 0x33E4, -1},  {"16f684", 0x07, 0x33E4, -1},  {"16f688", 0x07, 0x33E4, -1},
    {"16f882", 0x06, 0x23E4, 0x3EFF}, {"16f883", 0x06, 0x23E4, 0x3EFF}, {"16f884", 0x06, 0x23E4, 0x3EFF},
    {"16f886", 0x06, 0x23E4, 0x3EFF}, {"16f887", 0x06, 0x23E4, 0x3EFF},
    {"16f873a", 0x06, 0x3F72, -1}, {"16f874a", 0x06, 0x3F72, -1}, {"16f876a", 0x06, 0x3F72, -1},
    {"16f877a", 0x06, 0x3F72, -1},
    {"16f87", 0x06, 0x3F70, 0x3FFC}, {"16f88", 0x06, 0x3F70, 0x3FFC}, {"16f818", 0x06, 0x3F70, -1},
    {"16f819", 0x06, 0x3F70, -1},
};

// The section of that name of the shipped pic.cfg.
ChipDefinition shippedType(const std::string& name) {
    auto table = std::make_unique<ChipTable>();
    FILE* file = std::fopen((std::string(TOLBRUN_SOURCE_DIR) + "/examples/pic.cfg").c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    readChipTable(file, *table, coreOfFamily);
    std::fclose(file);
    for (int slot = 1; slot <= table->count; ++slot)
        if (name == table->slot[slot].name) return table->slot[slot];
    ADD_FAILURE() << "no section " << name;
    return {};
}

std::string hex(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The images the source defines: the counting loop at 0, the table at the top of program
// memory returning the part number, the ID words 6 and its digits, the configuration, the
// EEPROM bytes A5 5A and the number's low byte.
std::string expectedImages(const Part& part, const ChipDefinition& chip) {
    std::string digits;
    for (const char* c = part.name + 3; *c >= '0' && *c <= '9'; ++c) digits += *c;
    const int number = std::stoi(digits, nullptr, 16);
    const int table = chip.program - 1;
    const int words[] = {0x1683, 0x0180 | part.outreg, 0x1283, 0x3000 | table >> 8, 0x008A, 0x2000 | (table & 0x7FF),
                         0x018A, 0x0080 | part.outreg, 0x0A80 | part.outreg, 0x2808};
    std::string text = "program";
    for (int i = 0; i < 10; ++i) text += hex(" %X=", i) + hex("%X", words[i]);
    text += hex(" %X=", table) + hex("%X", 0x3400 | number >> 8) + hex(" %X=", chip.program) + hex("%X", 0x3400 | (number & 0xFF));
    text += hex(" | config 2000=%X", 6) + hex(" 2001=%X", number >> 8 & 0xF) + hex(" 2002=%X", number >> 4 & 0xF) +
            hex(" 2003=%X", number & 0xF) + hex(" 2007=%X", part.config);
    if (part.config2 >= 0) text += hex(" 2008=%X", part.config2);
    return text + hex(" | eeprom 2100=A5 2101=5A 2102=%X", number & 0xFF);
}

class NewerPartFixture : public testing::TestWithParam<Part> {};

TEST_P(NewerPartFixture, LoadsForItsShippedType) {
    const Part& part = GetParam();
    Loader loader;
    loader.chip = shippedType(part.name);
    const auto file = testing_support::fixture(std::string("part_") + part.name);
    const Load got = loader.load(file.string());
    EXPECT_EQ(got.output, "Loading file - OK\n");
    EXPECT_TRUE(got.result);
    EXPECT_EQ(loader.imagesText(), expectedImages(part, loader.chip));

    const auto bytes = testing_support::readHexFile(file);
    EXPECT_EQ(bytes.at(0x400E) | bytes.at(0x400F) << 8, part.config);
    EXPECT_EQ(bytes.count(0x4010) ? bytes.at(0x4010) | bytes.at(0x4011) << 8 : -1, part.config2);
    EXPECT_EQ(bytes.count(0x4012), 0u);  // the calibration word is never in a gpasm file
    EXPECT_EQ(bytes.at(0x4200), 0xA5);
    EXPECT_EQ(bytes.at(0x4202), 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Parts, NewerPartFixture, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part>& info) { return std::string("pic") + info.param.name; });

}  // namespace
