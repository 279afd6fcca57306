// HEX files that gpasm makes from the fixture sources load into the cells those sources define.
#include <string>

#include "LoadCheck.h"
#include "support/Harness.h"

namespace {

using namespace loadcheck;

struct Fixture {
    const char* name;
    const Chip* chip;
    const char* images;
};

void PrintTo(const Fixture& f, std::ostream* out) { *out << f.name; }

class GpasmFixture : public testing::TestWithParam<Fixture> {};

TEST_P(GpasmFixture, LoadsWhatTheSourceDefines) {
    const Fixture& f = GetParam();
    Loader loader;
    loader.select(*f.chip);
    const std::string file = testing_support::fixture(f.name).string();
    const Load got = loader.load(file);
    EXPECT_EQ(got.output, "Loading file - OK\n");
    EXPECT_TRUE(got.result);
    EXPECT_TRUE(loader.dataLoaded);
    EXPECT_EQ(loader.imagesText(), f.images);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GpasmFixture,
    testing::Values(
        Fixture{"hex_f84a", &pic16f84a,
                "program 0=2805 5=3055 6=8C 7=63 3FF=347E"
                " | config 2000=1 2001=2 2002=3 2003=4 2007=3FF1"
                " | eeprom 2100=11 2101=22 2102=33"},
        Fixture{"hex_f877", &pic16f877,
                "program 0=0 1=2800 800=3401 1000=3402 1FFF=3403"
                " | config 2007=3F72"
                " | eeprom 2100=A5 2101=5A"},
        Fixture{"hex_18f452", &pic18f452,
                "program 0=20 1=EF 2=0 3=F0 40=55 41=E 42=3 43=0 7FFE=EF 7FFF=BE"
                " | id 200000=1 200001=2 200002=3 200003=4 200004=5 200005=6 200006=7 200007=8"
                " | config 300001=22 300002=C 300003=E 300005=1 300006=80 300008=7 300009=40"
                " 30000A=E 30000B=E0 30000C=F 30000D=0"
                " | eeprom F00000=10 F00001=20 F00002=30 F00003=40"}),
    [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// The 16F84A program on a chip with less memory is refused, not cut.
TEST(GpasmFixtureLimits, ProgramTooBigForChipIsRefused) {
    Loader loader;
    loader.select({"small", 1, 0x1FF, 0x3F});
    const std::string file = testing_support::fixture("hex_f84a").string();
    const Load got = loader.load(file);
    EXPECT_EQ(got.output, "Loading file -\n" + file + ":4: address 0x3FF beyond the last program address 0x1FF\n");
    EXPECT_FALSE(got.result);
    EXPECT_EQ(loader.imagesText(), "");
}

}  // namespace
