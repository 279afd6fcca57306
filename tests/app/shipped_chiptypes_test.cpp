// The shipped pic.cfg as the program reads it: every section finds a slot, and the devid
// lines change nothing in the table but the device IDs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigFiles.h"
#include "ops/algorithms/Registry.h"
#include "sim/ChipTypes.h"
#include "support/Harness.h"

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const std::string kShipped = readFile(std::string(TOLBRUN_SOURCE_DIR) + "/examples/pic.cfg");

// Loads the pic.cfg text from scratch; gives the table as it was left and what was printed.
ChipTable tableOf(const std::string& pic, std::string& printed) {
    TempDir dir;
    writeFile(dir / "fenwax.cfg", "vddvar=58,73,88,102,117,131,146,160\r\n");
    writeFile(dir / "pic.cfg", pic);
    const std::string directory = dir.path().string() + "/";
    ProgrammerSettings settings;
    ChipTable table;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(loadConfiguration(directory.c_str(), settings, table, coreOfFamily));
    printed = testing::internal::GetCapturedStdout();
    return table;
}

// The same for a text that must load without a word.
ChipTable tableOf(const std::string& pic) {
    std::string printed;
    ChipTable table = tableOf(pic, printed);
    EXPECT_EQ(printed, "");
    return table;
}

// The record without its device ID.
ChipDefinition withoutDevid(ChipDefinition c) {
    c.devid = c.devidMask = 0;
    return c;
}

// The section names of a pic.cfg text, lower case, in file order.
std::vector<std::string> sectionNames(const std::string& pic) {
    std::vector<std::string> names;
    std::istringstream in(pic);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '[') continue;
        std::string name = line.substr(1, line.find(']') - 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

std::string withoutDevidLines(const std::string& pic) {
    std::string out;
    std::istringstream in(pic);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("devid=", 0) != 0) out += line + "\n";
    return out;
}

TEST(ShippedChipTypes, EverySectionHasItsSlot) {
    const auto names = sectionNames(kShipped);
    ASSERT_GE(names.size(), 48u);
    const auto table = tableOf(kShipped);
    EXPECT_EQ(table.count, static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_STREQ(table.slot[i + 1].name, names[i].c_str());
    // The nine types shipped before keep their menu numbers.
    const char* const first[] = {"16f84a", "16f628", "16f877", "16f73", "16f77", "12f629", "12f675", "18f252", "18f452"};
    for (int slot = 1; slot <= 9; ++slot) EXPECT_STREQ(table.slot[slot].name, first[slot - 1]);
    // The 14-bit parts of families 5 to 7 follow the 29 types of families 1 to 4.
    EXPECT_STREQ(table.slot[29].name, "18f458");
    EXPECT_STREQ(table.slot[30].name, "16f627a");
    EXPECT_STREQ(table.slot[48].name, "16f819");
}

// The keys of families 5 to 7 as the program holds them.
TEST(ShippedChipTypes, NewerPartsKeys) {
    struct Case {
        const char* name;
        int family;
        int delay[kDelayCount];
        int config2, mask2, calib, latch, devid, devidMask;
    } cases[] = {
        {"16f628a", 5, {4, 6, 10, 0}, 0, 0, 0, 1, 0x1060, 0x3FE0},
        {"12f683", 5, {3, 6, 10, 0}, 0, 0, 0x2008, 4, 0x0460, 0x3FE0},
        {"16f884", 5, {3, 6, 10, 5}, 0x2008, 0x0700, 0x2009, 4, 0x2040, 0x3FE0},
        {"16f887", 5, {3, 6, 10, 5}, 0x2008, 0x0700, 0x2009, 8, 0x2080, 0x3FE0},
        {"16f877a", 6, {2, 10, 15, 10}, 0, 0, 0, 8, 0x0E20, 0x3FE0},
        {"16f88", 7, {2, 10, 15, 0}, 0x2008, 0x0003, 0, 4, 0x0760, 0x3FE0},
        {"16f819", 7, {2, 10, 15, 0}, 0, 0, 0, 4, 0x04E0, 0x3FE0},
        {"16f877", 1, {10, 10, 10, 0}, 0, 0, 0, 1, 0x09A0, 0},
    };
    const auto table = tableOf(kShipped);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChipDefinition* found = nullptr;
        for (int slot = 1; slot <= table.count; ++slot)
            if (std::string(table.slot[slot].name) == c.name) found = &table.slot[slot];
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(familyCode(found->family), c.family);
        for (int i = 0; i < kDelayCount; ++i) EXPECT_EQ(found->delay[i], c.delay[i]) << i;
        EXPECT_EQ(found->config2, c.config2);
        EXPECT_EQ(found->mask2, c.mask2);
        EXPECT_EQ(found->calib, c.calib);
        EXPECT_EQ(found->latch, c.latch);
        EXPECT_EQ(found->devid, c.devid);
        EXPECT_EQ(found->devidMask, c.devidMask);
        EXPECT_EQ(found->config, 0x2007);
        EXPECT_EQ(found->count, 0x2003);
    }
}

// The menu offers every shipped type, four to a line, by its slot number.
TEST(ShippedChipTypes, MenuShowsEveryTypeFourToALine) {
    const auto names = sectionNames(kShipped);
    std::string menu = "\nSelect and insert PIC chip:\n";
    for (size_t i = 0; i < names.size(); ++i) {
        char entry[32];
        snprintf(entry, sizeof entry, "%2zu - %-8s", i + 1, names[i].c_str());
        menu += entry;
        if ((i + 1) % 4 == 0) menu += "\n";
    }
    menu += "\n";
    testing_support::Installation inst;
    const auto r = inst.run({}, std::to_string(names.size()) + "\nq\n");
    EXPECT_NE(r.output.find(menu + names.back() + " is select\n"), std::string::npos) << r.output;
}

TEST(ShippedChipTypes, DevidLinesChangeOnlyTheDeviceIds) {
    const std::string stripped = withoutDevidLines(kShipped);
    ASSERT_LT(stripped.size(), kShipped.size()) << "the shipped file has devid lines";
    const auto with = tableOf(kShipped);
    const auto without = tableOf(stripped);
    for (int slot = 0; slot < kChipSlots; ++slot) {
        const ChipDefinition a = withoutDevid(with.slot[slot]), b = without.slot[slot];
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(ChipDefinition)), 0) << with.slot[slot].name;
        EXPECT_EQ(without.slot[slot].devid, 0);
    }
    EXPECT_EQ(with.slot[1].devid, 0x0560);  // 16F84A
    EXPECT_EQ(with.slot[9].devid, 0x0420);  // 18F452
}

// Blanks and case do not matter to the program's keys; a devid line written so gives the
// device ID and names no other key.
TEST(ShippedChipTypes, DevidNamesNoOtherKey) {
    const std::string base = "[A]\r\nfamily=1\r\nprogram=3ff\r\ncount=2003\r\nmask=3fff\r\ncheck=5\r\ndelay=1,0,1\r\n";
    const auto plain = tableOf(base);
    for (const char* line : {"devid=0560\r\n", "DevID = 0 5 6 0\r\n"}) {
        SCOPED_TRACE(line);
        const auto read = tableOf(base + line);
        EXPECT_EQ(read.slot[1].devid, 0x0560);
        const ChipDefinition a = withoutDevid(read.slot[1]);
        EXPECT_EQ(std::memcmp(&plain.slot[1], &a, sizeof(ChipDefinition)), 0);
    }
}

// The PIC18 sections against the simulated parts, each written from the chips' facts on its
// own: sizes, device ID and revision bits, settable bits among the implemented ones, the
// erased configuration under the mask, the write buffer, the socket.
TEST(ShippedChipTypes, Pic18SectionsAgreeWithTheSimulatedParts) {
    const auto table = tableOf(kShipped);
    int checked = 0;
    for (int slot = 1; slot <= table.count; ++slot) {
        const ChipDefinition& c = table.slot[slot];
        if (c.core != Core::pic18) continue;
        SCOPED_TRACE(c.name);
        const ChipType* type = findChipType(c.name);
        ASSERT_NE(type, nullptr);
        ++checked;
        EXPECT_EQ(familyCode(c.family), type->family);
        EXPECT_EQ(static_cast<uint32_t>(c.program) + 1, type->programSize);
        EXPECT_EQ(static_cast<uint32_t>(c.eeprom) + 1, type->eepromSize);
        EXPECT_EQ(c.config, 0x300000);
        EXPECT_EQ(c.devid, type->deviceId);
        EXPECT_EQ(c.devidMask == 0 ? 0xFFE0 : c.devidMask, 0xFFFF & ~type->revisionBits);
        EXPECT_EQ(c.buffer == 0 ? 8 : c.buffer, type->buffered18() ? 32 : 8);
        EXPECT_EQ(c.pinout, type->programSize <= 0x2000 ? 1 : 2);  // the 18-pin parts hold 4 or 8 KB
        const uint8_t* erased = type->configErased ? type->configErased : type->configBytes;
        for (int i = 0; i < kPic18ConfigBytes; ++i) {
            EXPECT_EQ(c.mask[i] & ~type->configBytes[i], 0) << i;
            EXPECT_EQ(c.erased[i] & c.mask[i], erased[i] & c.mask[i]) << i;
        }
    }
    EXPECT_EQ(checked, 18);
}

// Erased values and buffer sizes no chip can have: a line naming the section and key, then
// as if absent.
TEST(ShippedChipTypes, ErasedAndBufferOutOfRangeAreRefused) {
    const std::string base = "[A]\r\nfamily=8\r\ndelay=2,5,10\r\nprogram=7fff\r\nmask=0,cf\r\n";
    struct Case {
        const char* lines;
        const char* warning;
        int erased1, buffer;
    } cases[] = {
        {"erased=0,7\r\nbuffer=32\r\n", "", 0x07, 32},
        {"erased=0,107\r\n", "pic.cfg [a]: erased=107 out of range for family 8, ignored\n", 0xFF, 0},
        {"erased=-1\r\n", "pic.cfg [a]: erased=FFFFFFFF out of range for family 8, ignored\n", 0xFF, 0},
        {"buffer=24\r\n", "pic.cfg [a]: buffer=24 out of range (1, 2, 4 ... 64), ignored\n", 0xFF, 0},
        {"buffer=128\r\n", "pic.cfg [a]: buffer=128 out of range (1, 2, 4 ... 64), ignored\n", 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string printed;
        const auto table = tableOf(base + c.lines, printed);
        EXPECT_EQ(printed, c.warning);
        EXPECT_EQ(table.slot[1].erased[0], c.erased1 == 0xFF ? 0xFF : 0x00);
        EXPECT_EQ(table.slot[1].erased[1], c.erased1);
        EXPECT_EQ(table.slot[1].buffer, c.buffer);
    }
    // A 14-bit configuration word erased as 3fff.
    std::string printed;
    const auto table = tableOf("[B]\r\nfamily=1\r\ndelay=1,1,1\r\nerased=3fff\r\n", printed);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(table.slot[1].erased[0], 0x3FFF);
}

}  // namespace
