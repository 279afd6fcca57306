// I and C on written chips: the 14-bit configuration area and word, the 12F675's calibration
// word and bandgap bits, the 18F452's ID locations, configuration bytes and device ID.
#include <gtest/gtest.h>

#include <cstdio>

#include "ops/dd_support.h"

namespace {

// Four upper-case digits with leading zeros, the form of the words in the C display: 0x563 becomes
// 0563.
std::string hex4(int value) {
    char text[16];
    snprintf(text, sizeof text, "%04X", value);
    return text;
}

TEST(Display, FourteenBitConfigurationAreaAndWord) {
    dd::Bench bench("16f84a");
    bench.useFixture("dd_84");
    const auto outputs = bench.session("16f84a", "w\nc\ni\nq\n", 3);
    const int deviceId = bench.chipWord(0x2006);
    // The mask drops the low five bits, which hold the revision. The expected row below therefore
    // takes the whole word from the simulated chip instead of a fixed number.
    EXPECT_EQ(deviceId & 0x3FE0, 0x0560);
    // outputs[0] belongs to w, so C is at index 1. Words 2004 and 2005 are erased and show as
    // dots. The configuration word 3FF2 appears twice, as the last cell of the row and with its
    // bits.
    EXPECT_EQ(outputs[1], "\n2000: 0001 000A 0002 000B .... .... " + hex4(deviceId) +
                              " 3FF2 \n\nConfig word (3FF2): 11'1111'1111'0010'\b \n");
    // I shows nothing on a 14-bit chip.
    EXPECT_EQ(outputs[2], "");
    bench.expectNoViolation();
}

TEST(Display, Family4CalibrationWordAndBandgapBits) {
    dd::Bench bench("12f675");
    bench.useFixture("dd_675");
    const auto outputs = bench.session("12f675", "w\nc\nq\n", 2);
    // The write keeps the chip's bandgap bits (0x1000) and calibration word (0x3438).
    ASSERT_EQ(bench.chipWord(0x2007), 0x11C4);
    // These two words are asserted because the expected text below contains them: after a failure
    // here a mismatch in the display would say nothing about C.
    ASSERT_EQ(bench.chipWord(0x3FF), 0x3438);
    const int deviceId = bench.chipWord(0x2006);
    EXPECT_EQ(deviceId & 0x3FE0, 0x0FC0);
    // The word 0x11C4 is shown twice under different masks. The first line keeps bits 8 to 0
    // (1'1100'0100) and dashes out the rest; the BANDGAP line keeps only bits 13 and 12, which are
    // 01 for 0x1000.
    EXPECT_EQ(outputs[1], "\n2000: 0009 0008 0007 0006 .... .... " + hex4(deviceId) +
                              " 11C4 \n\nConfig word (11C4): 0\b-1\b-'0\b-0\b-0\b-1'1100'0100'\b "
                              "\n\nOSCCAL : 3438"
                              "\nBANDGAP: 01'0\b-0\b-0\b-1\b-'1\b-1\b-0\b-0\b-'0\b-1\b-0\b-0\b-'\b \n");
    bench.expectNoViolation();
}

TEST(Display, Pic18IdLocationsConfigurationBytesAndDeviceId) {
    dd::Bench bench("18f452");
    bench.useFixture("dd_452");
    const auto outputs = bench.session("18f452", "w\ni\nc\nq\n", 3);
    EXPECT_EQ(outputs[1],
              "ID location:\r\n"
              "200000: 05 0101'\b b\r\n"
              "200001: 0a 1010'\b b\r\n"
              "200002: ff 1111'\b b\r\n"
              "200003: ff 1111'\b b\r\n"
              "200004: ff 1111'\b b\r\n"
              "200005: ff 1111'\b b\r\n"
              "200006: ff 1111'\b b\r\n"
              "200007: 03 0011'\b b\r\n"
              "\n");
    // Device ID bytes as the simulated chip holds them.
    const auto bytes = bench.chipBytes();
    // Both bytes must be present before at() reads them, since it throws for a missing key.
    ASSERT_TRUE(bytes.count(0x3FFFFE) && bytes.count(0x3FFFFF));
    const int devid1 = bytes.at(0x3FFFFE), devid2 = bytes.at(0x3FFFFF);
    // The low byte comes first, at 0x3FFFFE. The mask again leaves out the five revision bits, so
    // 0x0423 would pass as 0x0420.
    EXPECT_EQ((devid2 << 8 | devid1) & 0xFFE0, 0x0420);
    // Builds the digits independently of printBits, so an error there can't hide in the expected
    // text. A separator follows bit 4 and bit 0: 0x04 gives 0000'0100' and then the backspace and
    // space.
    auto bitsOf = [](int v) {
        std::string text;
        for (int bit = 7; bit >= 0; --bit) {
            text += (v >> bit) & 1 ? '1' : '0';
            if (bit == 4 || bit == 0) text += '\'';
        }
        return text + "\b ";
    };
    // Each line takes 25 characters (8 of label, 2 hex digits, a space, 12 from bitsOf and the
    // line end), so both fit with room to spare; snprintf would cut a longer text short.
    char devLines[96];
    snprintf(devLines, sizeof devLines, "DevID1: %02x %s\r\nDevID2: %02x %s\r\n", devid1,
             bitsOf(devid1).c_str(), devid2, bitsOf(devid2).c_str());
    // The hex column shows the whole byte and the digits only its implemented bits. For 300006 the
    // value 81 keeps bits 7, 2 and 0, which a console shows as 1---'-0-1. The device ID lines have
    // no dashes.
    EXPECT_EQ(outputs[2],
              std::string("Configuration bits:\r\n"
                          "300000: 00 0\b-0\b-0\b-0\b-'0\b-0\b-0\b-0\b-'\b \r\n"
                          "300001: 22 0\b-0\b-10\b-'0\b-010'\b \r\n"
                          "300002: 0c 0\b-0\b-0\b-0\b-'1100'\b \r\n"
                          "300003: 0e 0\b-0\b-0\b-0\b-'1110'\b \r\n"
                          "300004: 00 0\b-0\b-0\b-0\b-'0\b-0\b-0\b-0\b-'\b \r\n"
                          "300005: 01 0\b-0\b-0\b-0\b-'0\b-0\b-0\b-1'\b \r\n"
                          "300006: 81 10\b-0\b-0\b-'0\b-00\b-1'\b \r\n"
                          "300007: 00 0\b-0\b-0\b-0\b-'0\b-0\b-0\b-0\b-'\b \r\n"
                          "300008: 0f 0\b-0\b-0\b-0\b-'1111'\b \r\n"
                          "300009: c0 110\b-0\b-'0\b-0\b-0\b-0\b-'\b \r\n"
                          "30000A: 0f 0\b-0\b-0\b-0\b-'1111'\b \r\n"
                          "30000B: e0 1110\b-'0\b-0\b-0\b-0\b-'\b \r\n"
                          "30000C: 0f 0\b-0\b-0\b-0\b-'1111'\b \r\n"
                          "30000D: 40 0\b-10\b-0\b-'0\b-0\b-0\b-0\b-'\b \r\n"
                          "\n") +
                  devLines + "\n");
    bench.expectNoViolation();
}

// A family code outside 1 to 4: C only powers the chip up and down.
TEST(Display, UnknownFamilyShowsNothing) {
    dd::Bench bench("16f84a");
    bench.useFixture("dd_84");
    EXPECT_EQ(bench.session("family9", "c\nq\n", 1)[0], "");
    const std::string log = testing_support::readFile(bench.inst / "simboard.log");
    // An empty output alone would also fit a command that did nothing; the board log proves that C
    // reached the chip and switched it off again.
    EXPECT_NE(log.find("power on"), std::string::npos) << log;
    EXPECT_NE(log.find("power off"), std::string::npos) << log;
    bench.expectNoViolation();
}

}  // namespace
