// 14-bit-core chips on the simulated board, driven line by line from their protocol.
#include <gtest/gtest.h>

#include "Bench.h"

namespace {

// Drives simulated 14-bit chips through the serial commands numbered here and compares what they
// read back, what their cells hold and which violations the board logs. Each test builds a Bench
// from configuration text, powers the lines up, sends commands through LineDriver and then
// inspects the chip directly. Program, data and configuration accesses share one address counter,
// so a test reaches an address by counting up from 0 after power-up or from 0x2000 after
// LoadConfig. Begin and the erase commands need a wait before the next command; several tests cut
// that wait short on purpose.
enum { LoadConfig = 0, Setup1 = 1, LoadProgram = 2, LoadData = 3, ReadProgram = 4, ReadData = 5, Increment = 6,
       Setup2 = 7, Begin = 8, EraseProgram = 9, EraseData = 11, EndProgramming = 14 };

void step(LineDriver& lines, int count) {
    for (int i = 0; i < count; ++i) lines.command14(Increment);
}

TEST(SimPic14, WordLoadedProgrammedAndReadBack) {
    Bench bench("chip=16f84a");
    LineDriver& lines = bench.lines;
    lines.powerOn();
    // The counter now stands at 5 for both memories: the program word lands in cell 5 and the data
    // byte in cell 0x2105.
    step(lines, 5);
    lines.load14(LoadProgram, 0x2A5C);
    lines.command14(Begin);
    // The wait in milliseconds has to outlast the chip's programming time, because the read that
    // follows clocks the chip.
    LineDriver::wait(9);
    EXPECT_EQ(lines.read14(ReadProgram), 0x2A5C);
    lines.load14(LoadData, 0x1C3);  // only the low byte goes to data memory
    lines.command14(Begin);
    LineDriver::wait(9);
    EXPECT_EQ(lines.read14(ReadData), 0xC3);
    lines.powerOff();
    EXPECT_EQ(bench.board.chip()->cell(5), 0x2A5C);
    EXPECT_EQ(bench.board.chip()->cell(0x2105), 0xC3);
    EXPECT_TRUE(bench.board.violations().empty());
    EXPECT_EQ(bench.board.totals().wordsProgrammed, 2u);
}

TEST(SimPic14, PowerUpResetsTheAddressCounter) {
    Bench bench("chip=16f84a");
    // The two cells hold different values, so the word read tells which address the counter stood
    // at: 2 after the steps, 0 after the power cycle.
    bench.board.chip()->setCell(0, 0x0111);
    bench.board.chip()->setCell(2, 0x0222);
    bench.lines.powerOn();
    step(bench.lines, 2);
    EXPECT_EQ(bench.lines.read14(ReadProgram), 0x0222);
    bench.lines.powerOff();
    bench.lines.powerOn();
    EXPECT_EQ(bench.lines.read14(ReadProgram), 0x0111);
}

TEST(SimPic14, ConfigurationSpaceAndFixedBits) {
    // Writing 0 shows which configuration bits cannot be cleared: bit 9 (0x0200) stays 1 on the
    // 16F628 and bit 10 (0x0400) on the 16F877, while the 16F84A clears completely.
    struct Case {
        const char* chip;
        int written;
        int readBack;
        int deviceId;
    } cases[] = {{"16f84a", 0x0000, 0x0000, 0x0560}, {"16f628", 0x0000, 0x0200, 0x07C0},
                 {"16f877", 0x0000, 0x0400, 0x09A0}};
    for (const Case& c : cases) {
        Bench bench(std::string("chip=") + c.chip);
        LineDriver& lines = bench.lines;
        lines.powerOn();
        // LoadConfig moves the counter to 0x2000. Its data word is not programmed, as no Begin
        // follows before the read, so the ID word still reads erased.
        lines.load14(LoadConfig, 0x1234);
        EXPECT_EQ(lines.read14(ReadProgram), 0x3FFF) << c.chip;  // ID word 0x2000, erased
        step(lines, 6);
        EXPECT_EQ(lines.read14(ReadProgram), c.deviceId) << c.chip;
        step(lines, 1);
        lines.load14(LoadProgram, c.written);
        lines.command14(Begin);
        LineDriver::wait(14);
        EXPECT_EQ(lines.read14(ReadProgram), c.readBack) << c.chip;
        // 0x2007 plus 0x1FF9 steps would be 0x4000.
        step(lines, 0x2000 - 7);  // wraps back to 0x2000 inside configuration space
        EXPECT_EQ(lines.read14(ReadProgram), 0x3FFF) << c.chip;
        EXPECT_TRUE(bench.board.violations().empty()) << c.chip;
    }
}

// The 16F83 and 16F84 have no device ID: 0x2006 reads what the board says (erased by default)
// and cannot be programmed; the setting also gives a part another revision.
TEST(SimPic14, DeviceIdWordReadsTheTypeOrTheBoardsSetting) {
    struct Case {
        const char* config;
        int reads;
    } cases[] = {{"chip=16f83", 0x3FFF}, {"chip=16f84", 0x3FFF}, {"chip=16f84\ndevid=0560", 0x0560},
                 {"chip=16f84a\ndevid=0563", 0x0563}, {"chip=16f627", 0x07A0}, {"chip=16f676", 0x10E0}};
    for (const Case& c : cases) {
        Bench bench(c.config);
        LineDriver& lines = bench.lines;
        lines.powerOn();
        lines.load14(LoadConfig, 0);
        step(lines, 6);
        EXPECT_EQ(lines.read14(ReadProgram), c.reads) << c.config;
        // Programming 0 would clear every writable bit, so an unchanged word shows that the
        // attempt had no effect. It is not logged as a violation either.
        lines.load14(LoadProgram, 0x0000);
        lines.command14(Begin);
        // One wait serves all the types in the table, so it has to outlast the slowest of them.
        LineDriver::wait(21);
        EXPECT_EQ(lines.read14(ReadProgram), c.reads) << c.config;
        lines.powerOff();
        EXPECT_EQ(bench.board.chip()->cell(0x2006), c.reads) << c.config;
        EXPECT_TRUE(bench.board.violations().empty()) << c.config;
    }
}

// Program and data memory are addressed by the low bits of the counter: one step past the
// last word lands on word 0 and EEPROM byte 0.
TEST(SimPic14, SmallMemoriesAliasTheAddressCounter) {
    struct Case {
        const char* chip;
        int words;
        uint32_t eepromBytes;
    } cases[] = {{"16f83", 0x200, 0x40}, {"16f627", 0x400, 0x80}, {"16f870", 0x800, 0x40}, {"16f873", 0x1000, 0x80}};
    for (const Case& c : cases) {
        Bench bench(std::string("chip=") + c.chip);
        SimChip& chip = *bench.board.chip();
        // cell gives -1 for an address the part does not have, which pins the size of each memory
        // from both sides of its end.
        EXPECT_EQ(chip.cell(c.words - 1), 0x3FFF) << c.chip;
        EXPECT_EQ(chip.cell(c.words), -1) << c.chip;
        EXPECT_EQ(chip.cell(0x2100 + c.eepromBytes - 1), 0xFF) << c.chip;
        EXPECT_EQ(chip.cell(0x2100 + c.eepromBytes), -1) << c.chip;
        LineDriver& lines = bench.lines;
        lines.powerOn();
        // On the 16F83 the counter reaches 0x200: its low 9 bits, which select among 0x200 words,
        // are 0, and so are the low 6 bits that select among 0x40 EEPROM bytes. Both writes below
        // therefore land at the start of their memory.
        step(lines, c.words);
        lines.load14(LoadProgram, 0x1234);
        lines.command14(Begin);
        LineDriver::wait(21);
        lines.load14(LoadData, 0x5A);
        lines.command14(Begin);
        LineDriver::wait(21);
        lines.powerOff();
        EXPECT_EQ(chip.cell(0), 0x1234) << c.chip;
        EXPECT_EQ(chip.cell(0x2100), 0x5A) << c.chip;
        EXPECT_TRUE(bench.board.violations().empty()) << c.chip;
    }
}

// The chip's time is stretched tenfold, so a busy machine cannot make the short wait long enough.
TEST(SimPic14, ProgrammingWaitCutShortLeavesTheWord) {
    Bench bench("chip=16f84a\ntimescale=10");
    bench.lines.powerOn();
    bench.lines.load14(LoadProgram, 0x0055);
    bench.lines.command14(Begin);
    LineDriver::wait(2);
    // The read itself sends clocks while the chip is still programming. That abandons the write,
    // so the word reads erased, one violation is logged and the programmed count stays 0.
    EXPECT_EQ(bench.lines.read14(ReadProgram), 0x3FFF);
    EXPECT_EQ(bench.violations("clock-during-program"), 1);
    EXPECT_EQ(bench.board.totals().wordsProgrammed, 0u);
}

TEST(SimPic14, TimescaleShortensTheChipsTimes) {
    Bench bench("chip=16f84a\ntimescale=0.1");
    bench.lines.powerOn();
    bench.lines.load14(LoadProgram, 0x0055);
    bench.lines.command14(Begin);
    // At a tenth of the chip's time 1 ms is enough, where the unscaled tests wait 9 ms for the
    // same part.
    LineDriver::wait(1);
    EXPECT_EQ(bench.lines.read14(ReadProgram), 0x0055);
    EXPECT_TRUE(bench.board.violations().empty());
}

TEST(SimPic14, PowerLeavingDuringProgrammingAbortsIt) {
    Bench bench("chip=16f84a");
    bench.lines.powerOn();
    bench.lines.load14(LoadProgram, 0x0055);
    bench.lines.command14(Begin);
    // No wait after Begin: power goes while the word is still being programmed, so the cell keeps
    // its erased value.
    bench.lines.powerOff();
    EXPECT_EQ(bench.board.chip()->cell(0), 0x3FFF);
    EXPECT_EQ(bench.violations("power-during-program"), 1);
}

TEST(SimPic14, DataChangeWhileClockHighIsAViolation) {
    Bench bench("chip=16f84a");
    bench.lines.powerOn();
    // The clock is driven by hand because the data line has to change between its rising and
    // falling edge, which a proper command does not do.
    bench.lines.clock(true);
    bench.lines.dataLine(true);
    bench.lines.clock(false);
    EXPECT_EQ(bench.violations("data-while-clock-high"), 1);
}

TEST(SimPic14, ProgrammingBelowTheSupplyRangeChangesNothing) {
    Bench bench("chip=16f84a", 131);  // 4.5 V is still allowed
    bench.lines.powerOn();
    bench.lines.load14(LoadProgram, 0x0001);
    bench.lines.command14(Begin);
    LineDriver::wait(9);
    bench.lines.powerOff();
    // The supply is changed with the power off. The next power-up puts the counter back to 0,
    // hence the Increment to aim the second word at address 1.
    bench.lines.potentiometer(117);  // 4.0 V
    bench.lines.powerOn();
    bench.lines.command14(Increment);
    bench.lines.load14(LoadProgram, 0x0002);
    bench.lines.command14(Begin);
    LineDriver::wait(9);
    bench.lines.powerOff();
    // The word written at 4.5 V survives, the one tried at 4.0 V leaves its cell erased, and only
    // the second attempt counts as a violation.
    EXPECT_EQ(bench.board.chip()->cell(0), 0x0001);
    EXPECT_EQ(bench.board.chip()->cell(1), 0x3FFF);
    EXPECT_EQ(bench.violations("supply-out-of-range"), 1);
}

// Family 1 bulk erase: load, 1, 7, 8, wait, 1, 7.
void family1Erase(LineDriver& lines, int load, double ms) {
    // With the counter in program memory, the kind of load picks what is erased: LoadProgram the
    // program words, LoadData the data memory.
    lines.load14(load, 0x3FFF);
    lines.command14(Setup1);
    lines.command14(Setup2);
    lines.command14(Begin);
    LineDriver::wait(ms);
    // The second Setup1 and Setup2 pair closes the erase; a different command in its place is
    // logged as erase-not-closed.
    lines.command14(Setup1);
    lines.command14(Setup2);
}

void fill(SimChip& chip) {
    // One cell in each area (program, ID, configuration word, EEPROM) gets a value other than the
    // erased 0x3FFF or 0xFF, so the erase tests can tell what was wiped from what was kept.
    chip.setCell(0x10, 0x0123);
    chip.setCell(0x2000, 0x0007);
    chip.setCell(0x2007, 0x0001);
    chip.setCell(0x2101, 0x42);
}

TEST(SimPic14, Family1EraseByLatch) {
    // The columns after load are the values expected from fill's four cells. Each row changes one
    // of them, and the ID and configuration words stay in both.
    struct Case {
        int load;
        int program, id, config, data;
    } cases[] = {{LoadProgram, 0x3FFF, 0x0007, 0x0001, 0x42}, {LoadData, 0x0123, 0x0007, 0x0001, 0xFF}};
    for (const Case& c : cases) {
        Bench bench("chip=16f84a");
        fill(*bench.board.chip());
        bench.lines.powerOn();
        family1Erase(bench.lines, c.load, 11);
        bench.lines.powerOff();
        SimChip& chip = *bench.board.chip();
        EXPECT_EQ(chip.cell(0x10), c.program);
        EXPECT_EQ(chip.cell(0x2000), c.id);
        EXPECT_EQ(chip.cell(0x2007), c.config);
        EXPECT_EQ(chip.cell(0x2101), c.data);
        EXPECT_TRUE(bench.board.violations().empty());
        EXPECT_EQ(bench.board.totals().erases, 1u);
    }
}

TEST(SimPic14, Family1EraseByCounterAtTheConfigurationWord) {
    struct Case {
        const char* chip;
        int data;  // the 16F628 keeps its data memory
        int config;
    } cases[] = {{"16f84a", 0xFF, 0x3FFF}, {"16f877", 0xFF, 0x3FFF}, {"16f628", 0x42, 0x3FFF}};
    for (const Case& c : cases) {
        Bench bench(std::string("chip=") + c.chip);
        fill(*bench.board.chip());
        LineDriver& lines = bench.lines;
        lines.powerOn();
        // family1Erase does not fit here, since the steps to 0x2007 have to come between the load
        // and the setup commands. With the counter at the configuration word, the erase takes
        // program, ID and configuration words together, and data memory too except on the 16F628.
        lines.load14(LoadConfig, 0x3FFF);
        step(lines, 7);
        lines.command14(Setup1);
        lines.command14(Setup2);
        lines.command14(Begin);
        LineDriver::wait(14);
        lines.command14(Setup1);
        lines.command14(Setup2);
        lines.powerOff();
        SimChip& chip = *bench.board.chip();
        EXPECT_EQ(chip.cell(0x10), 0x3FFF) << c.chip;
        EXPECT_EQ(chip.cell(0x2000), 0x3FFF) << c.chip;
        EXPECT_EQ(chip.cell(0x2007), c.config) << c.chip;
        EXPECT_EQ(chip.cell(0x2101), c.data) << c.chip;
        EXPECT_TRUE(bench.board.violations().empty()) << c.chip;
    }
}

TEST(SimPic14, Family1EraseMustBeClosedAndWaitedFor) {
    Bench bench("chip=16f84a\ntimescale=10");  // a busy machine cannot stretch the short wait that far
    fill(*bench.board.chip());
    bench.lines.powerOn();
    bench.lines.load14(LoadProgram, 0x3FFF);
    bench.lines.command14(Setup1);
    bench.lines.command14(Setup2);
    bench.lines.command14(Begin);
    LineDriver::wait(3);
    // This one command breaks two rules: it clocks the chip before the stretched erase time is
    // over, and it stands where the closing Setup1 should be. The erase is dropped and the cell
    // filled beforehand survives.
    bench.lines.command14(Increment);
    bench.lines.powerOff();
    EXPECT_EQ(bench.board.chip()->cell(0x10), 0x0123);
    EXPECT_EQ(bench.violations("clock-during-erase"), 1);
    EXPECT_EQ(bench.violations("erase-not-closed"), 1);
}

// Family 2: program only, two-word latch, End Programming at least 1 ms after Begin.
TEST(SimPic14, Family2EndProgrammingRule) {
    // Times scaled by 5 (End Programming at least 5 ms after Begin), so that a busy machine
    // cannot turn the command sent at once into one sent late enough.
    Bench bench("chip=16f77\nwiring=2\ntimescale=5");
    SimChip& chip = *bench.board.chip();
    // Preset for the last write: 0x3F0F already has zeros that programming 0x30F3 cannot turn back
    // into ones, so the cell ends as 0x3F0F & 0x30F3 = 0x3003.
    chip.setCell(3, 0x3F0F);
    LineDriver& lines = bench.lines;
    // The argument matches wiring=2 in the configuration.
    lines.powerOn(2);
    lines.load14(LoadProgram, 0x1111);  // address 0, End Programming after 6 ms: written
    lines.command14(Begin);
    LineDriver::wait(6);
    lines.command14(EndProgramming);
    step(lines, 1);
    lines.load14(LoadProgram, 0x2222);  // address 1, End Programming too early: not written
    lines.command14(Begin);
    lines.command14(EndProgramming);
    step(lines, 1);
    lines.load14(LoadProgram, 0x3333);  // address 2, another command first: not written
    lines.command14(Begin);
    LineDriver::wait(6);
    // The wait was long enough, so the missing End Programming alone loses the word. The Increment
    // still counts, which puts the next load at address 3.
    step(lines, 1);
    lines.load14(LoadProgram, 0x30F3);  // address 3: bits only go from 1 to 0
    lines.command14(Begin);
    LineDriver::wait(6);
    lines.command14(EndProgramming);
    lines.powerOff();
    EXPECT_EQ(chip.cell(0), 0x1111);
    EXPECT_EQ(chip.cell(1), 0x3FFF);
    EXPECT_EQ(chip.cell(2), 0x3FFF);
    EXPECT_EQ(chip.cell(3), 0x3003);
    EXPECT_EQ(bench.violations("end-programming-early"), 1);
    EXPECT_EQ(bench.violations("end-programming-missing"), 1);
    // The total proves that the two correct writes, at addresses 0 and 3, logged nothing.
    EXPECT_EQ(bench.board.violations().size(), 2u);
}

// The 16F72 needs 3 ms from Begin to End Programming, the 16F73 1 ms (both stretched fivefold).
TEST(SimPic14, Family2ProgrammingTimeIsThePartsOwn) {
    // Stretched fivefold, the 16F72 needs 15 ms, so 8 ms is too early and 17 ms enough; the 1 ms
    // parts need 5 ms, so the same 8 ms succeeds.
    struct Case {
        const char* chip;
        double waitMs;
        bool written;
    } cases[] = {{"16f72", 8, false}, {"16f72", 17, true}, {"16f73", 8, true}, {"16f74", 8, true}};
    for (const Case& c : cases) {
        Bench bench(std::string("chip=") + c.chip + "\nwiring=2\ntimescale=5");
        LineDriver& lines = bench.lines;
        lines.powerOn(2);
        lines.load14(LoadProgram, 0x1111);
        lines.command14(Begin);
        LineDriver::wait(c.waitMs);
        lines.command14(EndProgramming);
        lines.powerOff();
        EXPECT_EQ(bench.board.chip()->cell(0), c.written ? 0x1111 : 0x3FFF) << c.chip << " " << c.waitMs;
        EXPECT_EQ(bench.violations("end-programming-early"), c.written ? 0 : 1) << c.chip << " " << c.waitMs;
    }
}

TEST(SimPic14, Family2BulkEraseAndConfigurationBits) {
    Bench bench("chip=16f73\nwiring=2");
    SimChip& chip = *bench.board.chip();
    // Both cells are cleared beforehand so that the erase has something to undo in program memory
    // and in the ID words.
    chip.setCell(0x20, 0x0000);
    chip.setCell(0x2001, 0x0000);
    LineDriver& lines = bench.lines;
    lines.powerOn(2);
    lines.load14(LoadConfig, 0);
    step(lines, 7);
    lines.load14(LoadProgram, 0x0000);
    lines.command14(Begin);
    LineDriver::wait(1.5);
    lines.command14(EndProgramming);
    // The existing bits make the mask 0x5F; writing 0 clears just those, and 0x3FFF less 0x5F is
    // 0x3FA0.
    EXPECT_EQ(lines.read14(ReadProgram), 0x3FA0);  // only bits 6 and 4..0 exist
    // Sent with the counter at 0x2007, so it takes the configuration and ID words along with
    // program memory. The device ID at 0x2006 keeps 0x0600.
    lines.command14(EraseProgram);
    LineDriver::wait(31);
    EXPECT_EQ(lines.read14(ReadProgram), 0x3FFF);
    lines.command14(ReadData);  // no data memory on this part
    lines.powerOff();
    EXPECT_EQ(chip.cell(0x20), 0x3FFF);
    EXPECT_EQ(chip.cell(0x2001), 0x3FFF);
    EXPECT_EQ(chip.cell(0x2006), 0x0600);
    EXPECT_EQ(bench.violations("unknown-command"), 1);
    EXPECT_EQ(bench.board.violations().size(), 1u);
}

TEST(SimPic14, Family4BulkEraseWipesTheCalibrationValues) {
    Bench bench("chip=12f675\nosccal=3454\nbandgap=1000");
    SimChip& chip = *bench.board.chip();
    // The board's settings fill in the calibration: osccal becomes the last program word, and
    // bandgap supplies the top bits of the configuration word, 0x1000 over the erased 0x01FF.
    EXPECT_EQ(chip.cell(0x3FF), 0x3454);
    EXPECT_EQ(chip.cell(0x2007), 0x11FF);
    EXPECT_EQ(chip.cell(0x2006), 0x0FC0);
    // The low bits of 0x2007 are 7, so ReadData at that counter returns EEPROM byte 7, which is
    // cell 0x2107.
    chip.setCell(0x2107, 0x42);  // read below with the counter at 0x2007
    LineDriver& lines = bench.lines;
    lines.powerOn();
    lines.command14(EraseProgram);  // counter in program memory: program memory only
    LineDriver::wait(11);
    // The erase left the counter at 0, so 0x3FF steps reach the word that held 0x3454; it now
    // reads erased.
    step(lines, 0x3FF);
    EXPECT_EQ(lines.read14(ReadProgram), 0x3FFF);
    lines.load14(LoadConfig, 0);
    step(lines, 7);
    EXPECT_EQ(lines.read14(ReadProgram), 0x11FF);
    lines.command14(EraseProgram);  // counter in configuration space: configuration word too
    LineDriver::wait(11);
    // Both bandgap bits (0x3000) are now 1. Programming can only clear bits, so the original
    // 0x1000 is still within reach after an erase.
    EXPECT_EQ(lines.read14(ReadProgram), 0x31FF);
    // 0x21F4 clears bit 12 of the bandgap pair and some of the low configuration bits in one
    // write.
    lines.load14(LoadProgram, 0x21F4);  // restoring the bandgap bits: program only
    lines.command14(Begin);
    LineDriver::wait(4);
    EXPECT_EQ(lines.read14(ReadProgram), 0x21F4);
    EXPECT_EQ(lines.read14(ReadData), 0x42);  // data memory stays until Bulk Erase Data
    lines.command14(EraseData);
    LineDriver::wait(11);
    EXPECT_EQ(lines.read14(ReadData), 0xFF);
    lines.powerOff();
    EXPECT_TRUE(bench.board.violations().empty());
    // Two EraseProgram commands and one EraseData.
    EXPECT_EQ(bench.board.totals().erases, 3u);
}

TEST(SimPic14, ReadsGoWrongBelowThePartsMinimumVoltage) {
    // Each part is tried on both sides of its own limit: the 16F84A reads correctly at setting 117
    // and wrongly at 110, the 12F675 correctly down at 58. A wrong read differs in bit 0, 0x1234
    // becoming 0x1235. The 16F84A still reads at 117, the setting at which programming is refused
    // above.
    struct Case {
        const char* chip;
        int potentiometer;
        int expected;
    } cases[] = {{"16f84a", 117, 0x1234}, {"16f84a", 110, 0x1235}, {"16f628", 88, 0x1234},
                 {"16f628", 80, 0x1235}, {"12f675", 58, 0x1234}, {"12f675", 50, 0x1235}};
    for (const Case& c : cases) {
        Bench bench(std::string("chip=") + c.chip, c.potentiometer);
        bench.board.chip()->setCell(0, 0x1234);
        bench.lines.powerOn();
        EXPECT_EQ(bench.lines.read14(ReadProgram), c.expected) << c.chip << " " << c.potentiometer;
    }
}

TEST(SimPic14, UnknownCommandsAreViolations) {
    Bench bench("chip=16f84a");
    bench.lines.powerOn();
    bench.lines.command14(EraseProgram);  // does nothing on this family
    bench.lines.command14(EndProgramming);
    bench.lines.command14(0x3F);
    // Three commands but two violations: EraseProgram is ignored without being logged, while
    // EndProgramming and 0x3F are unknown to this part.
    EXPECT_EQ(bench.violations("unknown-command"), 2);
}

}  // namespace
