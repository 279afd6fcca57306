// The simulated board's lines: loop-back, empty socket, power switching, potentiometer.
#include <gtest/gtest.h>

#include "Bench.h"

namespace {

TEST(SimBoardLines, LoopBackFollowsDataOutWithAndWithoutChip) {
    for (const char* chip : {"chip=none", "chip=16f84a"}) {
        Bench bench(chip);
        // The first round runs before powerOn, the second after it, so the same loop-back is
        // checked with the supply off and on.
        for (int round = 0; round < 2; ++round) {
            bench.lines.dataLine(true);
            EXPECT_FALSE(bench.lines.inputLow()) << chip;
            bench.lines.dataLine(false);
            EXPECT_TRUE(bench.lines.inputLow()) << chip;
            bench.lines.powerOn();  // a powered chip that does not drive leaves the loop-back
        }
        EXPECT_TRUE(bench.board.violations().empty()) << chip;
    }
}

TEST(SimBoardLines, RegistersReadBackAndOtherAddressesAreAnEmptyBus) {
    // The bench's own driver keeps its default base 0x378, which is off this board's port, so a
    // second driver is built on 0x278.
    Bench bench("chip=none\nport=278");
    LineDriver lines(bench.board, 0x278);
    lines.writeData(0x5A);
    lines.writeControl(0x0B);
    EXPECT_EQ(bench.board.readByte(0x278), 0x5A);
    EXPECT_EQ(bench.board.readByte(0x27A), 0x0B);
    EXPECT_EQ(bench.board.readByte(0x378), 0xFF);
    EXPECT_EQ(bench.board.readByte(0x3BC), 0xFF);
    EXPECT_EQ(bench.board.readByte(0x279) & 0x80, 0x80);  // data out low, looped back
}

TEST(SimBoardLines, AbsentChipAnswersNothing) {
    Bench bench("chip=none");
    bench.lines.powerOn();
    EXPECT_FALSE(bench.board.chipPowered());
    // read14 raises the data line before sampling, so sixteen ones come back; dropping the start
    // bit and masking leaves 0x3FFF.
    EXPECT_EQ(bench.lines.read14(4), 0x3FFF);  // every bit is the loop-back of the released line
}

TEST(SimBoardLines, PowerNeedsBothLinesOfTheChipsWiring) {
    Bench bench("chip=16f877\nwiring=2");
    // Wiring 1 raises data bits 0 and 2, while this chip needs bits 1 and 3, so it stays off.
    bench.lines.powerOn(1);
    EXPECT_FALSE(bench.board.chipPowered());
    bench.lines.powerOff();
    bench.lines.writeData(bench.lines.data | 0x02);  // group A only
    EXPECT_FALSE(bench.board.chipPowered());
    bench.lines.writeData(bench.lines.data | 0x08);
    EXPECT_TRUE(bench.board.chipPowered());
    bench.lines.writeData(bench.lines.data & ~0x08);
    EXPECT_FALSE(bench.board.chipPowered());
}

TEST(SimBoardLines, PotentiometerFrameSetsTheSupply) {
    struct Case {
        int value;
        double volts;
    } cases[] = {{146, 5.0}, {58, 2.0}, {160, 5.5}, {124, 4.25}, {0, 0.0}, {29, 1.0}};
    // The eight entries stand for 2.0 to 5.5 V in half-volt steps, with values between them
    // interpolated: 124 is midway between 117 (4.0 V) and 131 (4.5 V), so 4.25 V. Below the first
    // entry the line runs to zero, so 29, half of 58, gives 1.0 V.
    Bench bench("vdd=58,73,88,102,117,131,146,160");
    for (const Case& c : cases) {
        bench.lines.potentiometer(c.value);
        EXPECT_EQ(bench.board.potentiometer(), c.value);
        EXPECT_NEAR(bench.board.supplyVolts(), c.volts, 1e-9) << c.value;
    }
}

TEST(SimBoardLines, PotentiometerIgnoresOtherCommandsAndShortFrames) {
    Bench bench("");
    // One frame has a different command byte, the next stops after 15 of 16 bits. Neither may move
    // the 146 set by the Bench constructor, and each must leave its own log line.
    bench.lines.potentiometer(100, 0x12);
    bench.lines.potentiometer(100, 0x11, 15);
    EXPECT_EQ(bench.board.potentiometer(), 146);
    int ignored = 0;
    for (const std::string& line : bench.board.logLines()) ignored += line.find("ignored") != std::string::npos;
    EXPECT_EQ(ignored, 2);
}

TEST(SimBoardLines, NoChipAtZeroVolts) {
    Bench bench("chip=16f84a", 0);
    bench.lines.powerOn();
    EXPECT_FALSE(bench.board.chipPowered());
    // The switch lines are still on from powerOn, so raising the supply alone must power the chip.
    bench.lines.potentiometer(146);
    EXPECT_TRUE(bench.board.chipPowered());
}

TEST(SimBoardLines, PowerArrivingWithALineHighIsAViolation) {
    // Clock and data are inverted in control bits 0 and 1: 0x03 holds both low, 0x02 leaves the
    // clock high and 0x01 the data line high.
    for (uint8_t control : {0x03, 0x02, 0x01}) {
        Bench bench("chip=16f84a");
        bench.lines.writeControl(control);
        // Written directly because powerOn would first pull both lines low and hide the case. 0x05
        // turns on both switch lines at once; 0x40 keeps the potentiometer's select high, so no
        // frame starts.
        bench.lines.writeData(0x45);
        EXPECT_TRUE(bench.board.chipPowered());
        EXPECT_EQ(bench.violations("lines-high-at-power-up"), control == 0x03 ? 0 : 1) << int(control);
    }
}

TEST(SimBoardLines, ClockingAnUnpoweredChipIsAViolation) {
    Bench bench("chip=16f84a");
    // The command clocks six bits, yet the log must hold a single violation line for it, not one
    // per clock.
    bench.lines.command14(6);
    EXPECT_EQ(bench.violations("command-unpowered"), 1);
}

TEST(SimBoardConfig, KeysCommentsAndFaults) {
    SimConfig config;
    std::string error;
    // Covers upper-case keys and values, blanks around the equals sign, both comment signs and an
    // empty line. Port, ID, calibration and fault address values are read as hexadecimal without a
    // prefix, the vdd list as decimal.
    ASSERT_TRUE(SimConfig::parse("  CHIP = 12F675 ; the part\n# comment\n\nWiring=2\nport=278\n"
                                 "vdd=1,2,3,4,5,6,7,8\nosccal=3480\nbandgap=1000\ncalword=24f8\ndevid=0563\nstuck=10:3fff\n"
                                 "weak=2101:4.5\nnoprogram=2007\npullafter=3\nstate=chip.hex\n",
                                 "/tmp/base", config, error))
        << error;
    EXPECT_EQ(config.chip, "12f675");
    EXPECT_EQ(config.wiring, 2);
    EXPECT_EQ(config.port, 0x278);
    EXPECT_EQ(config.vdd[7], 8);
    EXPECT_EQ(config.osccal, 0x3480);
    EXPECT_EQ(config.bandgap, 0x1000);
    EXPECT_EQ(config.calword, 0x24F8);
    EXPECT_EQ(config.devid, 0x0563);
    EXPECT_EQ(config.pullafter, 3);
    // A relative state path is joined to the base directory given to parse.
    EXPECT_EQ(config.state, std::filesystem::path("/tmp/base/chip.hex"));
    // Faults of different kinds share one list and keep the order of their lines in the text.
    ASSERT_EQ(config.faults.size(), 3u);
    EXPECT_EQ(config.faults[0].kind, SimFault::Stuck);
    EXPECT_EQ(config.faults[0].value, 0x3FFF);
    EXPECT_EQ(config.faults[1].address, 0x2101u);
    EXPECT_DOUBLE_EQ(config.faults[1].volts, 4.5);
    EXPECT_EQ(config.faults[2].kind, SimFault::NoProgram);
}

TEST(SimBoardConfig, RefusesWhatItCannotUse) {
    for (const char* text : {"wiring=3", "vdd=1,2,3", "stuck=zz:1", "colour=red", "chip", "devid=10000", "devid=x",
                             "calword=4000", "calword=-1"}) {
        SimConfig config;
        std::string error;
        EXPECT_FALSE(SimConfig::parse(text, {}, config, error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
    // An unknown chip name passes parse, since configFrom expects success, and is refused only by
    // open.
    SimBoard unknown(configFrom("chip=16f999"));
    EXPECT_FALSE(unknown.open());
    EXPECT_STREQ(unknown.failureDetail(), "simulated board: unknown chip type '16f999'");
    // 0x4000 fits parse's 16-bit limit but needs 15 bits, so the refusal depends on the chip type
    // and comes from open; the same value is accepted for the PIC18 below.
    SimBoard wideId(configFrom("chip=16f84a\ndevid=4000"));
    EXPECT_FALSE(wideId.open());
    EXPECT_STREQ(wideId.failureDetail(), "simulated board: devid of a 14-bit chip holds 14 bits");
    SimBoard pic18(configFrom("chip=18f452\ndevid=4000"));
    EXPECT_TRUE(pic18.open()) << pic18.failureDetail();
}

}  // namespace
