// The real program writing and verifying every chip type on the simulated board through
// the port library: the chip must end up holding the file, with no violation logged.
#include <gtest/gtest.h>

#include "HexText.h"
#include "support/Harness.h"

namespace {

using testing_support::Installation;
using testing_support::readFile;
using testing_support::writeFile;

struct Chip {
    const char* name;
    int wiring;
    bool pic18;
    bool eeprom;
    int configMask;   // 14-bit: the settable bits compared
    bool calibrated;  // 12F6xx: OSCCAL word and bandgap bits must survive
};

const Chip kChips[] = {
    {"16f84a", 1, false, true, 0x3FFF, false}, {"16f628", 1, false, true, 0x3DFF, false},
    {"16f877", 2, false, true, 0x3BFF, false}, {"16f73", 2, false, false, 0x005F, false},
    {"16f77", 2, false, false, 0x005F, false}, {"12f629", 1, false, true, 0x01FF, true},
    {"12f675", 1, false, true, 0x01FF, true},  {"18f252", 2, true, true, 0, false},
    {"18f452", 2, true, true, 0, false},
};

const uint8_t kPic18Implemented[14] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85,
                                       0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};

// A small program in the conventional HEX addressing of the chip's family.
std::map<uint32_t, int> programFor(const Chip& chip) {
    std::map<uint32_t, int> bytes;
    auto word14 = [&](uint32_t address, int value) {
        bytes[2 * address] = value & 0xFF;
        bytes[2 * address + 1] = value >> 8;
    };
    if (chip.pic18) {
        const int code[] = {0x0E, 0x55, 0x6E, 0x81, 0xFF, 0xD7, 0x12, 0x00, 0x34, 0x12};
        for (int i = 0; i < 10; ++i) bytes[0x20 + i] = code[i];  // spans two 8-byte blocks
        for (int i = 0; i < 8; ++i) bytes[0x200000 + i] = 0x10 + i;
        const int config[] = {0x22, 0x0E, 0x0E, 0x01, 0x81, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
        const uint32_t where[] = {1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13};
        for (int i = 0; i < 11; ++i) bytes[0x300000 + where[i]] = config[i];
        for (int i = 0; i < 3; ++i) bytes[0xF00000 + i] = 0xA0 + i;
        return bytes;
    }
    const int code[] = {0x3055, 0x0086, 0x2802, 0x3412, 0x0008};
    for (int i = 0; i < 5; ++i) word14(i, code[i]);
    word14(0x2000, 0x0001);
    word14(0x2001, 0x0002);
    word14(0x2002, 0x0003);
    word14(0x2007, 0x3F00 | (chip.configMask & 0x00A5));
    if (chip.eeprom)
        for (int i = 0; i < 3; ++i) word14(0x2100 + i, 0xC0 + i);
    return bytes;
}

class EndToEnd : public testing::TestWithParam<Chip> {};

TEST_P(EndToEnd, WriteAndVerifyLeaveTheChipHoldingTheFile) {
    const Chip& chip = GetParam();
    Installation install;
    writeFile(install / "simboard.cfg",
              std::string("chip=") + chip.name + "\nwiring=" + std::to_string(chip.wiring) +
                  "\nvdd=58,73,88,102,117,131,146,160\n");
    std::map<uint32_t, int> file = programFor(chip);
    writeFile(install / "prog.hex", hexText(file));
    testing_support::RunResult run = install.run({"prog", std::string("/") + chip.name, "/P", "/V"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Using port 0x378\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

    std::string log = readFile(install / "simboard.log");
    EXPECT_EQ(log.find("VIOLATION"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("violations 0,"), std::string::npos) << log.substr(0, 4000);

    std::map<uint32_t, int> state = hexBytes(readFile(install / "simchip.hex"));
    for (const auto& [address, value] : file) {
        int mask = 0xFF;
        if (chip.pic18 && address >= 0x300000 && address < 0x30000E) mask = kPic18Implemented[address - 0x300000];
        if (!chip.pic18 && (address == 0x400E || address == 0x400F))
            mask = address == 0x400E ? chip.configMask & 0xFF : chip.configMask >> 8;
        EXPECT_EQ(state[address] & mask, value & mask) << chip.name << " at 0x" << std::hex << address;
    }
    if (chip.calibrated) {
        EXPECT_EQ(state[0x7FE] | state[0x7FF] << 8, 0x3430) << "calibration word";
        EXPECT_EQ(state[0x400F] & 0x30, 0x20) << "bandgap bits";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChip, EndToEnd, testing::ValuesIn(kChips),
                         [](const testing::TestParamInfo<Chip>& info) { return std::string("pic") + info.param.name; });

}  // namespace
