// PIC18 chips on the simulated board, driven line by line from their protocol.
#include <gtest/gtest.h>

#include "Bench.h"

namespace {

// Four-bit commands: each is clocked out ahead of a 16-bit payload. Core makes the chip execute
// that payload as an instruction, and the table writes take it as data.
enum { Core = 0, ShiftOutTablat = 2, TableRead = 9, TableWrite = 12, TableWriteInc = 13, TableWriteStart = 15 };

// Powers the chip up on construction, so cells set through board.chip() afterwards change a chip
// that is already running. The extra settings follow the defaults, and the tests for other parts
// count on a second chip= line replacing 18f452.
struct Pic18Bench : Bench {
    Pic18Bench(const std::string& extra = "") : Bench("chip=18f452\nwiring=2\n" + extra) { lines.powerOn(2); }
    // Clears the panel-write mode register at 0x3C0006 before EECON1 is pointed at program memory.
    // The table pointer is left at 0x3C0006, so the target address must be loaded after this call,
    // as writeBlock does.
    void selectFlash() {
        lines.tablePointer(0x3C0006);
        lines.command18(TableWrite, 0);
        lines.core(0x8EA6);  // BSF EECON1, EEPGD
        lines.core(0x9CA6);  // BCF EECON1, CFGS
    }
    void selectConfig() {
        lines.core(0x8EA6);
        lines.core(0x8CA6);  // BSF EECON1, CFGS
    }
    void selectEeprom() {
        lines.core(0x9EA6);
        lines.core(0x9CA6);
    }
    // Programs eight bytes, the low byte of each word first: 0x2211 at 0x0010 puts 0x11 there and
    // 0x22 at 0x0011. Three writes advance the pointer and the fourth starts programming, which
    // lasts while the NOP's clock stays high for hold ms. The memory has to be selected
    // beforehand.
    void writeBlock(uint32_t address, const uint16_t (&words)[4], double hold) {
        lines.tablePointer(address);
        for (int i = 0; i < 3; ++i) lines.command18(TableWriteInc, words[i]);
        lines.command18(TableWriteStart, words[3]);
        lines.nopWithHold(true, hold);
    }
    std::vector<int> tableRead(uint32_t address, int count) { return lines.tableRead18(address, count); }
    // Loads EEADR and EEDATA through W. Address and value are ORed into the MOVLW opcode, so both
    // must stay within 0..0xFF: 0x100 would turn 0x0E00 into 0x0F00, another instruction. Call
    // selectEeprom first, since EECON1's memory selection is not touched here.
    void eepromWrite(int address, int value, bool unlock = true) {
        lines.core(0x0E00 | address);
        lines.core(0x6EA9);
        lines.core(0x0E00 | value);
        lines.core(0x6EA8);
        lines.core(0x84A6);  // WREN
        // The 0x55, 0xAA pair goes to EECON2 directly before WR is set; without it the write is
        // refused and logged as eeprom-write-locked.
        if (unlock) {
            lines.core(0x0E55);
            lines.core(0x6EA7);
            lines.core(0x0EAA);
            lines.core(0x6EA7);
        }
        lines.core(0x82A6);  // WR
        lines.core(0x0000);
        // Waits out the write with the clock low instead of polling WR, and only then clears WREN.
        lines.nopWithHold(false, 5);
        lines.core(0x94A6);
    }
    int eepromRead(int address) { return lines.eepromRead18(address); }
    // The erase begins when the fourth clock of the second NOP falls, and the clock then idles for
    // ms. Clocking again too early spoils the erase. Leaves the table pointer at 0x3C0004.
    void bulkErase(int code, double ms) {
        lines.tablePointer(0x3C0004);
        lines.command18(TableWrite, code);
        lines.core(0x0000);
        lines.nopWithHold(false, ms);
    }
};

// Erased configuration reads the implemented bits of each part: two code panels on the 16 KB
// parts, no CCP2MX bit on the CAN parts.
TEST(SimPic18, ConfigurationBitsAndDeviceIdPerType) {
    struct Case {
        const char* chip;
        std::vector<int> implemented;
        int deviceId;
    } cases[] = {
        {"18f242", {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40}, 0x0480},
        {"18f248", {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x00, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40}, 0x0800},
        {"18f252", {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40}, 0x0400},
        {"18f258", {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x00, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40}, 0x0840},
        {"18f442", {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40}, 0x04A0},
        {"18f458", {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x00, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40}, 0x0860},
    };
    for (const auto& c : cases) {
        Pic18Bench bench(std::string("chip=") + c.chip);
        EXPECT_EQ(bench.tableRead(0x300000, 14), c.implemented) << c.chip;
        // The ID is stored low byte first: 0x0480 reads as 0x80, 0x04.
        EXPECT_EQ(bench.tableRead(0x3FFFFE, 2), (std::vector<int>{c.deviceId & 0xFF, c.deviceId >> 8})) << c.chip;
        SimChip& chip = *bench.board.chip();
        // Setting all bits must leave only the implemented ones. These two bytes tell the parts
        // apart: byte 5 is 0x01 or 0x00, byte 12 is 0x03 or 0x0F.
        chip.setCell(0x300005, 0xFF);
        chip.setCell(0x30000C, 0xFF);
        EXPECT_EQ(chip.cell(0x300005), c.implemented[5]) << c.chip;
        EXPECT_EQ(chip.cell(0x30000C), c.implemented[12]) << c.chip;
        EXPECT_TRUE(bench.board.violations().empty()) << c.chip;
    }
}

// A 16 KB part has panels 0 and 1 only: erasing panel 2 or writing beyond 0x3FFF is logged.
TEST(SimPic18, SixteenKilobytePartEndsAfterTwoPanels) {
    Pic18Bench bench("chip=18f242");
    SimChip& chip = *bench.board.chip();
    chip.setCell(0x2000, 0x12);
    chip.setCell(0x3FFF, 0x34);
    // -1 marks an address with no memory behind it, unlike 0xFF for an erased cell.
    EXPECT_EQ(chip.cell(0x4000), -1);
    bench.bulkErase(0x8A, 11);
    EXPECT_EQ(bench.violations("erase-outside-memory"), 1);
    EXPECT_EQ(chip.cell(0x2000), 0x12);
    // 0x89 erases panel 1, 0x2000 to 0x3FFF, so both of its end cells come back.
    bench.bulkErase(0x89, 11);
    EXPECT_EQ(chip.cell(0x2000), 0xFF);
    EXPECT_EQ(chip.cell(0x3FFF), 0xFF);
    bench.selectFlash();
    bench.writeBlock(0x4000, {0xFF11, 0xFFFF, 0xFFFF, 0xFFFF}, 1.5);
    EXPECT_EQ(bench.violations("write-outside-memory"), 1);
    EXPECT_EQ(bench.tableRead(0x4000, 1), std::vector<int>{0xFF});
    // The read at 0x4000 gives 0xFF without being logged, which leaves just the erase and the
    // write.
    EXPECT_EQ(bench.board.violations().size(), 2u);
}

TEST(SimPic18, BlockWrittenWithTheClockHeldHighAndReadBack) {
    Pic18Bench bench;
    bench.selectFlash();
    bench.writeBlock(0x0010, {0x2211, 0x4433, 0x6655, 0x8877}, 1.5);
    // Reads one byte beyond each end to show that the neighbours stay erased.
    EXPECT_EQ(bench.tableRead(0x000F, 10), (std::vector<int>{0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xFF}));
    EXPECT_TRUE(bench.board.violations().empty());
    // The total counts bytes on these parts: four 16-bit words give 8.
    EXPECT_EQ(bench.board.totals().wordsProgrammed, 8u);
}

TEST(SimPic18, ShortHoldWritesNothing) {
    Pic18Bench bench("timescale=10");  // P9 of 10 ms: a busy machine cannot stretch the hold that far
    bench.selectFlash();
    bench.writeBlock(0x0000, {0x0000, 0x0000, 0x0000, 0x0000}, 0.2);
    EXPECT_EQ(bench.tableRead(0, 2), (std::vector<int>{0xFF, 0xFF}));
    EXPECT_EQ(bench.violations("program-hold-short"), 1);
}

TEST(SimPic18, FlashBitsOnlyGoFromOneToZero) {
    Pic18Bench bench;
    bench.board.chip()->setCell(0x100, 0x0F);
    bench.selectFlash();
    // The low byte 0xF0 meets the stored 0x0F, and 0x0F & 0xF0 leaves 0x00.
    bench.writeBlock(0x0100, {0xFFF0, 0xFFFF, 0xFFFF, 0xFFFF}, 1.5);
    EXPECT_EQ(bench.tableRead(0x100, 1), std::vector<int>{0x00});
}

TEST(SimPic18, IdLocationsAndDeviceId) {
    Pic18Bench bench;
    bench.selectFlash();
    bench.writeBlock(0x200000, {0x0201, 0x0403, 0x0605, 0x0807}, 1.5);
    EXPECT_EQ(bench.tableRead(0x200000, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(bench.tableRead(0x3FFFFE, 2), (std::vector<int>{0x20, 0x04}));
    EXPECT_EQ(bench.tableRead(0x280000, 1), std::vector<int>{0xFF});
}

TEST(SimPic18, ConfigurationByteAtEvenAndOddAddress) {
    Pic18Bench bench;
    EXPECT_EQ(bench.tableRead(0x300000, 4), (std::vector<int>{0x00, 0x27, 0x0F, 0x0F}));
    bench.selectConfig();
    bench.lines.tablePointer(0x300002);
    bench.lines.command18(TableWriteStart, 0x3305);  // even: the low byte
    bench.lines.nopWithHold(true, 1.5);
    // The write that starts programming does not advance the pointer, so it is stepped by hand
    // from 0x300002 to 0x300003.
    bench.lines.core(0x2AF6);                         // INCF TBLPTRL
    bench.lines.command18(TableWriteStart, 0x0900);  // odd: the high byte
    bench.lines.nopWithHold(true, 1.5);
    bench.selectFlash();
    EXPECT_EQ(bench.tableRead(0x300002, 2), (std::vector<int>{0x05, 0x09}));
    EXPECT_TRUE(bench.board.violations().empty());
}

TEST(SimPic18, ConfigurationLockedByWrtc) {
    Pic18Bench bench;
    // The erased value is 0xE0; 0xC0 clears bit 5, WRTC.
    bench.board.chip()->setCell(0x30000B, 0xC0);
    bench.selectConfig();
    bench.lines.tablePointer(0x300008);
    bench.lines.command18(TableWriteStart, 0x0000);
    bench.lines.nopWithHold(true, 1.5);
    EXPECT_EQ(bench.board.chip()->cell(0x300008), 0x0F);
    EXPECT_EQ(bench.violations("config-write-protected"), 1);
}

TEST(SimPic18, EepromByteThroughTheUnlockSequence) {
    Pic18Bench bench;
    bench.selectEeprom();
    bench.eepromWrite(0x21, 0x5A);
    EXPECT_EQ(bench.eepromRead(0x21), 0x5A);
    bench.eepromWrite(0x22, 0x33, false);
    EXPECT_EQ(bench.eepromRead(0x22), 0xFF);
    EXPECT_EQ(bench.violations("eeprom-write-locked"), 1);
    EXPECT_EQ(bench.board.violations().size(), 1u);
}

TEST(SimPic18, EepromWriteCutShortByARead) {
    Pic18Bench bench;
    bench.selectEeprom();
    // Spelled out because eepromWrite would wait 5 ms after WR. Here the read follows at once,
    // while the write is still running.
    bench.lines.core(0x0E05);
    bench.lines.core(0x6EA9);
    bench.lines.core(0x0E77);
    bench.lines.core(0x6EA8);
    bench.lines.core(0x84A6);
    bench.lines.core(0x0E55);
    bench.lines.core(0x6EA7);
    bench.lines.core(0x0EAA);
    bench.lines.core(0x6EA7);
    bench.lines.core(0x82A6);
    EXPECT_EQ(bench.eepromRead(0x05), 0xFF);
    EXPECT_EQ(bench.violations("eeprom-busy"), 1);
}

TEST(SimPic18, BulkEraseCodes) {
    struct Case {
        int code;
        int program, high, eeprom, config;
    } cases[] = {{0x80, 0xFF, 0xFF, 0xFF, 0x27}, {0x81, 0x00, 0x00, 0xFF, 0x20},
                 {0x83, 0xFF, 0x00, 0x00, 0x20}, {0x89, 0x00, 0xFF, 0x00, 0x20}};
    for (const Case& c : cases) {
        Pic18Bench bench;
        SimChip& chip = *bench.board.chip();
        chip.setCell(0x0100, 0);
        chip.setCell(0x2100, 0);
        chip.setCell(0xF00003, 0);
        // 0x20 lacks the three low implemented bits, so only a configuration erase can bring back
        // 0x27.
        chip.setCell(0x300001, 0x20);
        bench.bulkErase(c.code, 11);
        EXPECT_EQ(chip.cell(0x0100), c.program) << c.code;
        EXPECT_EQ(chip.cell(0x2100), c.high) << c.code;
        EXPECT_EQ(chip.cell(0xF00003), c.eeprom) << c.code;
        EXPECT_EQ(chip.cell(0x300001), c.config) << c.code;
        EXPECT_TRUE(bench.board.violations().empty()) << c.code;
    }
}

TEST(SimPic18, EraseCutShortByTheClock) {
    Pic18Bench bench("timescale=10");  // P11 of 100 ms: a busy machine cannot stretch the short wait that far
    bench.board.chip()->setCell(0, 0);
    // The clock resumes after 3 ms of the 100 ms needed, and the cell keeps its 0.
    bench.bulkErase(0x80, 3);
    EXPECT_EQ(bench.board.chip()->cell(0), 0);
    EXPECT_EQ(bench.violations("clock-during-erase"), 1);
}

// Power leaving with the clock idle since the erase began: done once P11 (here 100 ms) has passed.
TEST(SimPic18, PowerLeavingEndsTheEraseByItsTime) {
    struct Case {
        double idleMs;
        int cell;
        int violations;
    } cases[] = {{101, 0xFF, 0}, {3, 0x00, 1}};
    for (const Case& c : cases) {
        Pic18Bench bench("timescale=10");
        bench.board.chip()->setCell(0, 0);
        bench.lines.tablePointer(0x3C0004);
        bench.lines.command18(TableWrite, 0x80);
        bench.lines.core(0x0000);
        // Only the four command clocks are sent. bulkErase would go on to clock the NOP's payload,
        // and the clock would no longer be idle when power leaves.
        bench.lines.bits(Core, 4);  // the second NOP: the erase starts as its 4th clock falls
        LineDriver::wait(c.idleMs);
        bench.lines.powerOff();
        EXPECT_EQ(bench.board.chip()->cell(0), c.cell) << c.idleMs;
        EXPECT_EQ(bench.violations("power-during-erase"), c.violations) << c.idleMs;
        EXPECT_EQ(bench.board.violations().size(), static_cast<size_t>(c.violations)) << c.idleMs;
    }
}

TEST(SimPic18, UnknownInstructionIsLoggedAndIgnored) {
    Pic18Bench bench;
    bench.lines.core(0x0E12);
    bench.lines.core(0x6E80);  // MOVWF to a register the programming sequences never use
    bench.lines.core(0x6EF5);
    // W must still hold 0x12 after the ignored instruction for TABLAT to receive it.
    EXPECT_EQ(bench.lines.read18(ShiftOutTablat), 0x12);
    EXPECT_EQ(bench.violations("unknown-instruction"), 1);
}

TEST(SimPic18, ReadsGoWrongBelowFourVolts) {
    for (int potentiometer : {117, 110}) {
        // Plain Bench, because Pic18Bench has no way to pass the potentiometer setting that fixes
        // the supply voltage.
        Bench bench("chip=18f252\nwiring=2", potentiometer);
        bench.board.chip()->setCell(0x40, 0xA4);
        bench.lines.powerOn(2);
        bench.lines.tablePointer(0x40);
        // At 117 the byte reads true; at 110 the supply is under 4 V and bit 0 comes back wrong,
        // 0xA4 as 0xA5.
        EXPECT_EQ(bench.lines.read18(TableRead), potentiometer == 117 ? 0xA4 : 0xA5);
    }
}

}  // namespace
