// The chip's state file, and the faults the board can inject.
#include <gtest/gtest.h>

#include "Bench.h"
#include "HexText.h"
#include "support/Harness.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Every config made here names the same chip.hex, so two boards built from one TempDir share a
// state file and the second starts from what the first one saved.
SimConfig withState(const TempDir& dir, const std::string& text) {
    SimConfig config = configFrom(text);
    config.state = dir / "chip.hex";
    return config;
}

TEST(SimState, MemoriesSurviveASecondRun) {
    TempDir dir;
    {
        SimBoard board(withState(dir, "chip=16f84a"));
        LineDriver lines(board);
        lines.writeControl(3);
        lines.potentiometer(146);
        lines.powerOn();
        // Command 6 steps the chip from word 0 to word 1. Word 0 is therefore never programmed and
        // must still read 0x3FFF in the second run.
        lines.command14(6);
        lines.load14(2, 0x0ABC);
        lines.command14(8);
        LineDriver::wait(9);
        lines.powerOff();  // power leaving writes the state file
        // Read while the board still exists, so these bytes show the save at power-off and not the
        // one at close. Word 1 fills bytes 2 and 3, low byte first: 0x0ABC gives BC, then 0A.
        auto bytes = hexBytes(readFile(dir / "chip.hex"));
        EXPECT_EQ(bytes[2], 0xBC);
        EXPECT_EQ(bytes[3], 0x0A);
        board.chip()->setCell(0x2107, 0x99);  // seeded after the last power-off: saved at close
    }
    // The inner block has destroyed the first board by now. That matters because 0x99 reaches the
    // file only when that board closes.
    SimBoard again(withState(dir, "chip=16f84a"));
    EXPECT_EQ(again.chip()->cell(1), 0x0ABC);
    EXPECT_EQ(again.chip()->cell(0x2107), 0x99);
    EXPECT_EQ(again.chip()->cell(0), 0x3FFF);
    EXPECT_EQ(again.chip()->cell(0x2006), 0x0560);
}

TEST(SimState, ConventionalHexAddressing) {
    // The address is in the chip's own units. On the 16F84A these are words, so word n starts at
    // file byte 2n (0x2007 gives 0x400E); on the 18F452 they are bytes, and the file address is
    // the same number.
    struct Case {
        const char* chip;
        uint32_t address;
        int value;
        uint32_t fileAddress;
        std::vector<int> fileBytes;
    } cases[] = {
        {"16f84a", 0x0003, 0x2A5C, 0x0006, {0x5C, 0x2A}},
        {"16f84a", 0x2007, 0x3FF1, 0x400E, {0xF1, 0x3F}},  // configuration word
        {"16f84a", 0x2001, 0x0005, 0x4002, {0x05, 0x00}},  // ID word
        {"16f84a", 0x2101, 0xA5, 0x4202, {0xA5, 0x00}},    // EEPROM byte n at 0x4200 + 2n
        {"18f452", 0x0101, 0x12, 0x000101, {0x12}},
        {"18f452", 0x200003, 0x34, 0x200003, {0x34}},
        {"18f452", 0x300001, 0x22, 0x300001, {0x22}},
        {"18f452", 0xF00007, 0x5A, 0xF00007, {0x5A}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SimBoard board(withState(dir, std::string("chip=") + c.chip));
        board.chip()->setCell(c.address, c.value);
        board.saveState();
        auto bytes = hexBytes(readFile(dir / "chip.hex"));
        for (size_t i = 0; i < c.fileBytes.size(); ++i)
            EXPECT_EQ(bytes[c.fileAddress + i], c.fileBytes[i]) << c.chip << " " << std::hex << c.fileAddress + i;
        // A second board on the same file checks the way back as well: what saveState wrote must
        // load into the same cell.
        SimBoard reread(withState(dir, std::string("chip=") + c.chip));
        EXPECT_EQ(reread.chip()->cell(c.address), c.value) << c.chip;
    }
}

TEST(SimState, MissingFileIsANewChipWithFactoryValues) {
    TempDir dir;
    SimBoard board(withState(dir, "chip=12f629\nosccal=3428\nbandgap=3000"));
    EXPECT_EQ(board.chip()->cell(0x3FF), 0x3428);
    // 0x31FF is the bandgap setting 0x3000 combined with the erased low bits 0x01FF.
    EXPECT_EQ(board.chip()->cell(0x2007), 0x31FF);
    EXPECT_EQ(board.chip()->cell(0x2006), 0x0F80);
    EXPECT_EQ(board.chip()->cell(0x2100), 0xFF);
    EXPECT_EQ(board.chip()->cell(0), 0x3FFF);
}

TEST(SimState, StateOfAnotherChipTypeGivesANewChip) {
    TempDir dir;
    // File byte 0x400C is word 0x2006, and its bytes 60 05 read low first as 0x0560. An erased
    // word 0 would read 0x3FFF, so the 0 in the second record shows whether a board took the file.
    writeFile(dir / "chip.hex", ":02400C0060054D\n:020000000000FE\n:00000001FF\n");  // 16F84A ID, word 0 = 0
    SimBoard same(withState(dir, "chip=16f84a"));
    EXPECT_EQ(same.chip()->cell(0), 0);
    SimBoard other(withState(dir, "chip=16f628"));
    EXPECT_EQ(other.chip()->cell(0), 0x3FFF);
    EXPECT_EQ(other.chip()->cell(0x2006), 0x07C0);
}

// devid: another revision of the part; the state file keeps its memories but not its ID.
TEST(SimState, DevidSettingGivesTheIdAStateFileCannotChange) {
    TempDir dir;
    writeFile(dir / "chip.hex", ":02400C0060054D\n:020000000000FE\n:00000001FF\n");  // 16F84A ID, word 0 = 0
    // 0563 differs from the file's 0560 only in its lowest bits, the revision, so word 0 is taken
    // from the file. 09a0 below names a different part, and word 0 stays erased.
    SimBoard revision(withState(dir, "chip=16f84a\ndevid=0563"));
    EXPECT_EQ(revision.chip()->cell(0x2006), 0x0563);
    EXPECT_EQ(revision.chip()->cell(0), 0);
    EXPECT_FALSE(revision.chip()->setCell(0x2006, 0x09A0));
    SimBoard otherPart(withState(dir, "chip=16f84a\ndevid=09a0"));
    EXPECT_EQ(otherPart.chip()->cell(0), 0x3FFF);
    // The 18F452 is addressed by bytes, so its ID 0x0423 appears as 0x23 at the lower address and
    // 0x04 at the next.
    SimBoard pic18(configFrom("chip=18f452\ndevid=0423"));
    EXPECT_EQ(pic18.chip()->cell(0x3FFFFE), 0x23);
    EXPECT_EQ(pic18.chip()->cell(0x3FFFFF), 0x04);
    // 0x4000 is one more than a 14-bit word can hold (0x3FFF), so open() must refuse the setting.
    SimBoard tooWide(configFrom("chip=16f84a\ndevid=4000"));
    EXPECT_FALSE(tooWide.open());
}

// A state file is taken when its device ID names the same part, whatever the revision; the
// chip's device ID comes from its type or the board all the same.
TEST(SimState, StateFileMustNameTheSamePart) {
    // The writer saves 0x12 in cell 0, and taken says whether the reader finds it there. The
    // readerId is expected in either case, since it does not come from the file.
    struct Case {
        const char* writer;
        const char* reader;
        bool taken;
        int readerId;
    } cases[] = {
        {"chip=16f84a", "chip=16f84", false, 0x3FFF},          // no ID word: 0x2006 reads erased
        {"chip=16f84", "chip=16f83", true, 0x3FFF},            // these two cannot be told apart
        {"chip=16f84a", "chip=16f84a\ndevid=0563", true, 0x0563},
        {"chip=16f84a\ndevid=0563", "chip=16f84a", true, 0x0560},
        {"chip=16f628", "chip=16f627", false, 0x07A0},
        {"chip=18f252", "chip=18f242", false, 0x0480},
        {"chip=18f242", "chip=18f442", false, 0x04A0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " then " + c.reader);
        TempDir dir;
        {
            SimBoard writer(withState(dir, c.writer));
            writer.chip()->setCell(0, 0x12);
            writer.saveState();
        }
        SimBoard reader(withState(dir, c.reader));
        // A refused file leaves an erased cell, which is 0xFF on a PIC18, where cells are bytes,
        // and 0x3FFF on the 14-bit chips.
        EXPECT_EQ(reader.chip()->cell(0), c.taken ? 0x12 : reader.chip()->pic18() ? 0xFF : 0x3FFF);
        EXPECT_EQ(reader.chip()->deviceId(), c.readerId);
    }
}

TEST(SimFaults, StuckWeakAndUnprogrammableCells) {
    // Each fault sits on its own word: word 0 refuses programming, word 1 always reads 0 and word
    // 2 depends on the supply. Potentiometer 146 gives 5.00 V, above the 4.8 V limit of word 2.
    Bench bench("chip=16f84a\nstuck=1:0000\nweak=2:4.8\nnoprogram=0", 146);
    SimChip& chip = *bench.board.chip();
    chip.setCell(2, 0x0100);
    LineDriver& lines = bench.lines;
    lines.powerOn();
    lines.load14(2, 0x0123);
    lines.command14(8);
    LineDriver::wait(9);
    EXPECT_EQ(lines.read14(4), 0x3FFF);  // cannot be programmed
    lines.command14(6);
    EXPECT_EQ(lines.read14(4), 0x0000);  // stuck
    lines.command14(6);
    EXPECT_EQ(lines.read14(4), 0x0100);  // weak, but 5 V is enough
    lines.powerOff();
    lines.potentiometer(138);            // about 4.7 V
    lines.powerOn();
    // Switching the power off and on has put the chip back at word 0, so two steps are needed to
    // reach word 2 again.
    lines.command14(6);
    lines.command14(6);
    // At 4.7 V the supply is under the 4.8 V limit, and the stored 0x0100 reads with bit 0 as a
    // one.
    EXPECT_EQ(lines.read14(4), 0x0101);
    EXPECT_TRUE(bench.board.violations().empty());
}

TEST(SimFaults, ChipPulledAfterProgrammingCycles) {
    Bench bench("chip=16f84a\npullafter=2");
    LineDriver& lines = bench.lines;
    lines.powerOn();
    // Word n is offered 0x0100 + n. The chip leaves after two programming cycles, so words 0 and 1
    // hold their values and 0x0102 never reaches word 2.
    for (int word = 0; word < 3; ++word) {
        lines.load14(2, 0x0100 + word);
        lines.command14(8);
        LineDriver::wait(9);
        lines.command14(6);
    }
    lines.powerOff();
    lines.powerOn();
    EXPECT_EQ(lines.read14(4), 0x3FFF);  // an empty socket answers with the loop-back
    EXPECT_FALSE(bench.board.chipPowered());
    // The chip object outlives its removal from the socket, so its memory can still be examined
    // here.
    EXPECT_EQ(bench.board.chip()->cell(0), 0x0100);
    EXPECT_EQ(bench.board.chip()->cell(1), 0x0101);
    EXPECT_EQ(bench.board.chip()->cell(2), 0x3FFF);
}

TEST(SimLog, FileHoldsEventsViolationsAndTotals) {
    TempDir dir;
    SimConfig config = configFrom("chip=16f84a");
    config.log = dir / "board.log";
    {
        SimBoard board(config);
        LineDriver lines(board);
        lines.writeControl(3);
        lines.potentiometer(146);
        lines.powerOn();
        lines.load14(2, 1);
        lines.command14(8);
        // No wait follows command 8, so this command is clocked while the chip is still
        // programming. That is the one violation in the totals, and it is why the word does not
        // count as programmed.
        lines.command14(6);
        lines.powerOff();
        board.close();
    }
    std::string log = readFile(dir / "board.log");
    // Texts that end in a space stop before a detail or count this test leaves open.
    for (const char* text : {"supply 5.00 V (potentiometer 146)", "power on (wiring 1, 5.00 V)",
                             "VIOLATION clock-during-program ", "power off",
                             "totals: port reads 0, port writes ", "words programmed 0, erases 0, violations 1"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

}  // namespace
