// The 18F1220/1320 and the parts with the two-register erase on the simulated board, driven
// line by line from their protocol.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Bench.h"
#include "support/Harness.h"

namespace {

enum { Core = 0, ShiftOutTablat = 2, TableRead = 9, TableWrite = 12, TableWriteInc = 13, TableWriteStart = 15 };

using Bytes = std::vector<int>;

struct PartBench : Bench {
    explicit PartBench(const std::string& chip, const std::string& extra = "")
        : Bench("chip=" + chip + "\nwiring=2\n" + extra) {
        lines.powerOn(2);
    }
    SimChip& chip() { return *board.chip(); }
    // The log holds that one violation (nullptr: none at all).
    bool onlyViolation(const char* code) const {
        return board.violations().size() == (code ? 1u : 0u) && (!code || violations(code) == 1);
    }
    void select(bool flash, bool config) {
        lines.core(flash ? 0x8EA6 : 0x9EA6);   // EEPGD
        lines.core(config ? 0x8CA6 : 0x9CA6);  // CFGS
    }
    // A NOP whose 4th clock stays high for highMs, then low for lowMs.
    void nopHold(double highMs, double lowMs) {
        lines.dataLine(false);
        for (int i = 0; i < 3; ++i) lines.bitCell(0);
        lines.clock(true);
        LineDriver::wait(highMs);
        lines.clock(false);
        LineDriver::wait(lowMs);
        lines.bits(0, 16);
    }
    // A row of words from address: increments, the last one starts programming.
    void writeRow(uint32_t address, const std::vector<uint16_t>& words, double highMs = 1.5, double lowMs = 0.2) {
        lines.tablePointer(address);
        for (size_t i = 0; i + 1 < words.size(); ++i) lines.command18(TableWriteInc, words[i]);
        lines.command18(TableWriteStart, words.back());
        nopHold(highMs, lowMs);
    }
    void writeConfig(uint32_t address, int value) {
        select(true, true);
        lines.tablePointer(address);
        lines.command18(TableWriteStart, value << 8 | value);
        nopHold(1.5, 0.2);
    }
    Bytes tableRead(uint32_t address, int count) { return lines.tableRead18(address, count); }
    // EEPROM write without the unlock sequence; the WR bit polled until the write is done.
    // Gives the number of polls that read WR set.
    int eepromWritePolled(int address, int value) {
        select(false, false);
        lines.core(0x0E00 | address);
        lines.core(0x6EA9);  // EEADR
        if (chip().type().buffered18()) {
            lines.core(0x0E00);
            lines.core(0x6EAA);  // EEADRH
        }
        lines.core(0x0E00 | value);
        lines.core(0x6EA8);  // EEDATA
        lines.core(0x84A6);  // WREN
        lines.core(0x82A6);  // WR
        lines.core(0x0000);
        int busy = 0;
        for (;;) {
            lines.core(0x50A6);  // MOVF EECON1, W
            lines.core(0x6EF5);  // MOVWF TABLAT
            lines.core(0x0000);
            if (!(lines.read18(ShiftOutTablat) & 0x02)) break;
            ++busy;
            LineDriver::wait(0.5);
        }
        nopHold(0, 0.2);
        lines.core(0x94A6);
        return busy;
    }
    int eepromRead(int address) {
        select(false, false);
        return lines.eepromRead18(address);
    }
    // 0x3C0005 takes the code's high byte, 0x3C0004 its low byte; then the NOP, and a NOP whose
    // 4th clock falls and idles for ms.
    void twoRegisterErase(int code, double ms) {
        lines.tablePointer(0x3C0005);
        lines.command18(TableWrite, (code >> 8) * 0x0101);
        lines.tablePointer(0x3C0004);
        lines.command18(TableWrite, (code & 0xFF) * 0x0101);
        lines.core(0x0000);
        nopHold(0, ms);
    }
    void oneRegisterErase(int code, double ms) {
        lines.tablePointer(0x3C0004);
        lines.command18(TableWrite, code);
        lines.core(0x0000);
        nopHold(0, ms);
    }
};

std::string hex(int value) {
    char text[16];
    snprintf(text, sizeof text, "%X", value);
    return text;
}

// The settings are understood and the board takes the chip.
bool boardOpens(const std::string& text) {
    SimConfig config;
    std::string error;
    if (!SimConfig::parse(text, {}, config, error)) return false;
    SimBoard board(config);
    return board.open();
}

struct Part {
    const char* chip;
    uint32_t programSize;
    int deviceId;
    int revisionBits;
    Bytes erased;  // configuration bytes 0x300000..0x30000D as erased
};

const Bytes k2455 = {0x00, 0x05, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x07, 0xC0, 0x07, 0xE0, 0x07, 0x40};
const Bytes k2550 = {0x00, 0x05, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
const Bytes k2420 = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
const Bytes k2520 = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
const Bytes k1220 = {0x00, 0xCF, 0x0F, 0x1F, 0x00, 0x80, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};

const Part kParts[] = {
    {"18f2455", 0x6000, 0x1260, 0x1F, k2455}, {"18f2550", 0x8000, 0x1240, 0x1F, k2550},
    {"18f4455", 0x6000, 0x1220, 0x1F, k2455}, {"18f4550", 0x8000, 0x1200, 0x1F, k2550},
    {"18f2420", 0x4000, 0x1140, 0x0F, k2420}, {"18f2520", 0x8000, 0x1100, 0x0F, k2520},
    {"18f4420", 0x4000, 0x10C0, 0x0F, k2420}, {"18f4520", 0x8000, 0x1080, 0x0F, k2520},
    {"18f1220", 0x1000, 0x07E0, 0x1F, k1220}, {"18f1320", 0x2000, 0x07C0, 0x1F, k1220},
};

// A new chip reads its erased configuration (fixed defaults, or the implemented bits on the
// 1220/1320), its device ID with the revision the board gives, and ends at its size.
TEST(SimPic18Parts, ErasedConfigurationDeviceIdAndSize) {
    for (const Part& part : kParts) {
        SCOPED_TRACE(part.chip);
        for (int revision : {0, part.revisionBits}) {
            PartBench bench(part.chip, "revision=" + hex(revision));
            const int id = part.deviceId | revision;
            EXPECT_EQ(bench.tableRead(0x300000, 14), part.erased);
            EXPECT_EQ(bench.tableRead(0x3FFFFE, 2), (Bytes{id & 0xFF, id >> 8}));
            EXPECT_EQ(bench.tableRead(part.programSize - 1, 2), (Bytes{0xFF, 0xFF}));
            EXPECT_GE(bench.chip().cell(part.programSize - 1), 0);
            EXPECT_EQ(bench.chip().cell(part.programSize), -1);
            EXPECT_TRUE(bench.board.violations().empty());
        }
        EXPECT_FALSE(boardOpens(std::string("chip=") + part.chip + "\nrevision=" + hex(part.revisionBits + 1)));
    }
}

// A state file of the 18F2423 (REV4 set) does not load into an 18F2420; one of another
// revision of the 18F2420 does.
TEST(SimPic18Parts, StateOfAnotherPartIsRefused) {
    testing_support::TempDir dir;
    const auto file = dir / "chip.hex";
    struct Case {
        int devid;
        bool loads;
    } cases[] = {{0x1150, false}, {0x1147, true}, {0x1140, true}};
    for (const Case& c : cases) {
        SimChip writer(*findChipType("18f2420"), FactoryValues{0, 0, c.devid});
        writer.setCell(0x10, 0x42);
        ASSERT_TRUE(writer.saveState(file));
        SimChip reader(*findChipType("18f2420"), FactoryValues{});
        std::string why;
        EXPECT_EQ(reader.loadState(file, why), c.loads) << std::hex << c.devid << " " << why;
        EXPECT_EQ(reader.cell(0x10), c.loads ? 0x42 : 0xFF) << std::hex << c.devid;
    }
}

const char* const kBuffered[] = {"18f2455", "18f4550", "18f2420", "18f4520"};

// Sixteen words from a 32-byte boundary, programmed at once.
TEST(SimPic18Parts, ThirtyTwoByteRow) {
    for (const char* chip : kBuffered) {
        SCOPED_TRACE(chip);
        PartBench bench(chip);
        bench.select(true, false);
        std::vector<uint16_t> words;
        Bytes expected = {0xFF};
        for (int i = 0; i < 16; ++i) {
            words.push_back(static_cast<uint16_t>((2 * i + 1) << 8 | 2 * i));
            expected.push_back(2 * i);
            expected.push_back(2 * i + 1);
        }
        expected.push_back(0xFF);
        bench.writeRow(0x1020, words);
        EXPECT_EQ(bench.tableRead(0x101F, 34), expected);
        EXPECT_EQ(bench.board.totals().wordsProgrammed, 32u);
        EXPECT_TRUE(bench.board.violations().empty());
    }
}

// P9 (clock high) and P10 (clock low after it), at timescale 10: 10 ms and 1 ms.
TEST(SimPic18Parts, ProgrammingHolds) {
    struct Case {
        double highMs, lowMs;
        const char* violation;
    } cases[] = {{12, 1.5, nullptr}, {3, 1.5, "program-hold-short"}, {12, 0, "program-low-short"}};
    for (const char* chip : kBuffered) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(chip) + " " + (c.violation ? c.violation : "good"));
            PartBench bench(chip, "timescale=10");
            bench.select(true, false);
            bench.writeRow(0x0040, {0x3412, 0x7856}, c.highMs, c.lowMs);
            EXPECT_EQ(bench.tableRead(0x0040, 2), c.violation ? (Bytes{0xFF, 0xFF}) : (Bytes{0x12, 0x34}));
            EXPECT_TRUE(bench.onlyViolation(c.violation)) << testing::PrintToString(bench.board.violations());
        }
    }
}

// ID bytes through the buffer, configuration bytes one at a time; a configuration byte with
// unimplemented bits reads them 0.
TEST(SimPic18Parts, IdAndConfigurationBytes) {
    for (const char* chip : kBuffered) {
        SCOPED_TRACE(chip);
        PartBench bench(chip);
        bench.select(true, false);
        bench.writeRow(0x200000, {0x0201, 0x0403, 0x0605, 0x0807});
        bench.writeConfig(0x300001, 0xFF);
        bench.writeConfig(0x300006, 0xA5);
        EXPECT_EQ(bench.tableRead(0x200000, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(bench.tableRead(0x300001, 1), Bytes{0xCF});
        EXPECT_EQ(bench.tableRead(0x300006, 1), Bytes{0xA5 & findChipType(chip)->configBytes[6]});
        EXPECT_TRUE(bench.board.violations().empty());
    }
}

// Erase codes written to 0x3C0005:0x3C0004: what each takes; any other code, and the single
// register of the first generation, erase nothing.
TEST(SimPic18Parts, TwoRegisterEraseCodes) {
    struct Case {
        int code;
        int boot, block0, block1, eeprom, id, config;
        const char* violation;
    } cases[] = {
        {0x3F8F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, nullptr},
        {0x0084, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, nullptr},
        {0x0081, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, nullptr},
        {0x0180, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, nullptr},
        {0x0280, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, nullptr},
        {0x0082, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, nullptr},
        {0x0F87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, "erase-code-unknown"},
        {0x0080, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, "erase-code-unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PartBench bench("18f4550");
        SimChip& chip = bench.chip();
        for (uint32_t address : {0x0100u, 0x0900u, 0x2100u, 0xF00003u, 0x200002u, 0x300001u}) chip.setCell(address, 0);
        if (c.code == 0x0080) bench.oneRegisterErase(0x80, 11);
        else bench.twoRegisterErase(c.code, 11);
        EXPECT_EQ(chip.cell(0x0100), c.boot);
        EXPECT_EQ(chip.cell(0x0900), c.block0);
        EXPECT_EQ(chip.cell(0x2100), c.block1);
        EXPECT_EQ(chip.cell(0xF00003), c.eeprom);
        EXPECT_EQ(chip.cell(0x200002), c.id);
        EXPECT_EQ(chip.cell(0x300001), c.config);
        EXPECT_TRUE(bench.onlyViolation(c.violation)) << testing::PrintToString(bench.board.violations());
    }
}

// P11 + P10 of idle clock after the erase starts (at timescale 10: 51 ms); a 24 KB part has
// no block 3.
TEST(SimPic18Parts, EraseTimeAndBlocksBeyondTheChip) {
    struct Case {
        const char* chip;
        int code;
        double ms;
        int cell;
        const char* violation;
    } cases[] = {{"18f2550", 0x3F8F, 53, 0xFF, nullptr},
                 {"18f2550", 0x3F8F, 49, 0x00, "clock-during-erase"},
                 {"18f2455", 0x0880, 53, 0x00, "erase-outside-memory"},
                 {"18f2550", 0x0880, 53, 0xFF, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.ms));
        PartBench bench(c.chip, "timescale=10");
        bench.chip().setCell(0x5FFF, 0);
        bench.chip().setCell(0x6000, 0);
        bench.twoRegisterErase(c.code, c.ms);
        const uint32_t at = findChipType(c.chip)->programSize > 0x6000 ? 0x6000 : 0x5FFF;
        EXPECT_EQ(bench.chip().cell(at), c.cell);
        EXPECT_TRUE(bench.onlyViolation(c.violation)) << testing::PrintToString(bench.board.violations());
    }
}

// EEPROM writes need no unlock on the buffered parts (WR polled until done); the 1220/1320
// still want 0x55, 0xAA.
TEST(SimPic18Parts, EepromWithoutUnlock) {
    struct Case {
        const char* chip;
        int reads;
        const char* violation;
    } cases[] = {{"18f2550", 0x5A, nullptr}, {"18f4520", 0x5A, nullptr}, {"18f1320", 0xFF, "eeprom-write-locked"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        PartBench bench(c.chip);
        const int busy = bench.eepromWritePolled(0x21, 0x5A);
        EXPECT_EQ(bench.eepromRead(0x21), c.reads);
        EXPECT_EQ(busy > 0, !c.violation);  // WR reads 1 for the 4 ms of the write
        EXPECT_TRUE(bench.onlyViolation(c.violation)) << testing::PrintToString(bench.board.violations());
    }
}

// No panel-write mode register on the buffered parts.
TEST(SimPic18Parts, NoPanelWriteModeRegister) {
    for (const char* chip : {"18f2520", "18f1220"}) {
        PartBench bench(chip);
        bench.lines.tablePointer(0x3C0006);
        bench.lines.command18(TableWrite, 0);
        EXPECT_EQ(bench.violations("table-write-unsupported"), std::string(chip) == "18f2520" ? 1 : 0) << chip;
    }
}

// A code-protected block reads 0, the others, IDs and configuration as they are; CPD makes
// the EEPROM read 0. A protection bit comes back only with the erase of its block.
TEST(SimPic18Parts, CodeProtection) {
    struct Case {
        const char* chip;
        uint32_t inBlock0, inBlock1, inBoot;
        int eraseBlock0;  // the code that erases block 0
        bool twoRegisters;
    } cases[] = {{"18f4550", 0x0900, 0x2000, 0x07FF, 0x0180, true},
                 {"18f2420", 0x1FFF, 0x3FFF, 0x0000, 0x0180, true},
                 {"18f1320", 0x0200, 0x1000, 0x01FF, 0x88, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        PartBench bench(c.chip);
        SimChip& chip = bench.chip();
        for (uint32_t address : {c.inBlock0, c.inBlock1, c.inBoot}) chip.setCell(address, 0x5A);
        chip.setCell(0xF00000, 0x77);
        chip.setCell(0x200000, 0x11);
        bench.writeConfig(0x300008, 0xFE);  // CP0
        bench.writeConfig(0x300009, 0x40);  // CPD
        EXPECT_EQ(bench.tableRead(c.inBlock0, 1), Bytes{0x00});
        EXPECT_EQ(bench.tableRead(c.inBlock1, 1), Bytes{0x5A});
        EXPECT_EQ(bench.tableRead(c.inBoot, 1), Bytes{0x5A});
        EXPECT_EQ(bench.tableRead(0x200000, 1), Bytes{0x11});
        EXPECT_EQ(bench.tableRead(0x300009, 1), Bytes{0x40});
        EXPECT_EQ(bench.eepromRead(0), 0x00);
        bench.writeConfig(0x300008, 0xFF);
        EXPECT_EQ(bench.tableRead(c.inBlock0, 1), Bytes{0x00});
        if (c.twoRegisters) bench.twoRegisterErase(c.eraseBlock0, 11);
        else bench.oneRegisterErase(c.eraseBlock0, 11);
        EXPECT_EQ(bench.tableRead(c.inBlock0, 1), Bytes{0xFF});
        EXPECT_EQ(bench.tableRead(c.inBoot, 1), Bytes{0x5A});
        EXPECT_EQ(chip.cell(0x300008) & 1, 1);
        EXPECT_EQ(bench.eepromRead(0), 0x00);
        EXPECT_TRUE(bench.board.violations().empty());
    }
}

}  // namespace
