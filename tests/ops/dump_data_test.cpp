// D: data EEPROM dumps of a written 16F84A and 18F452, a chip without EEPROM and an empty
// socket.
#include <gtest/gtest.h>

#include <utility>

#include "ops/dd_support.h"

namespace {

using dd::cells;
using dd::expectDumps;

// One full row of erased EEPROM cells, without its address label.
const std::string kFF8 = cells(8, "FF ");

TEST(DataDump, FourteenBitSpansContinuationAndWrap) {
    dd::Bench bench("16f84a");
    bench.useFixture("dd_84");
    // The default span on this chip is 32 bytes, four rows of eight.
    const std::string first32 =
        "\n0000: 00 11 22 33 FF A5 5A 80 \n0008: 01 FF FF FF FF FF FF FF \n0010: " + kFF8 +
        "\n0018: " + kFF8;
    // The order matters, because a bare d goes on where the dump before it ended: at 0x20, then at
    // 0x40. Rows break at multiples of eight, so d7 shows one cell, three full rows and seven
    // cells, 32 in all, up to 0x26. In d3c,43 four cells lie below the end at 0x40 and four come
    // from 0. A last address below the first, as in d5,4, shows nothing.
    expectDumps(bench, "16f84a",
                {
                    {"d", first32},
                    {"d", "\n0020: " + kFF8 + "\n0028: " + kFF8 + "\n0030: " + kFF8 + "\n0038: " + kFF8},
                    // Continues at 0x40, which is 0 again.
                    {"d", first32},
                    {"d,", first32},
                    {"d3c,43", "\n003C: FF FF FF FF \n0000: 00 11 22 33 "},
                    {"d7", "\n0007: 80 \n0008: 01 FF FF FF FF FF FF FF \n0010: " + kFF8 +
                               "\n0018: " + kFF8 + "\n0020: " + cells(7, "FF ")},
                    {"d5,4", ""},
                    {"d,2", "\n0000: 00 11 22 "},
                });
}

TEST(DataDump, Pic18SpanIsDoubledAndWraps) {
    dd::Bench bench("18f452");
    bench.useFixture("dd_452");
    std::string first64 = "\n0000: 5A A5 FF 00 11 FF FF FF ";
    // Seven more rows after the first make 64 bytes, twice the span of the 14-bit chip.
    for (int row = 8; row < 64; row += 8) first64 += dd::row(row) + kFF8;
    expectDumps(bench, "18f452",
                {
                    {"d", first64},
                    {"dfc,103", "\n00FC: FF FF FF FF \n0000: 5A A5 FF 00 "},
                });
}

// An 18F452 entry whose EEPROM reaches 0x3FF: the dump reaches 0xFF and says so when the
// span goes beyond.
TEST(DataDump, Pic18EepromAboveFFWrapsAtFFWithANote) {
    dd::Bench bench("18f452");
    bench.useFixture("dd_452");
    // The chip is written under its normal type first; the session below then reads the same
    // simulated chip through the larger entry.
    bench.run("18f452", "w\nq\n");
    const auto outputs = bench.session("18f452e", "dfc,103\nd0,4\nd100\nq\n", 3);
    const std::string note = "\nOnly EEPROM 0000 to 00FF can be dumped, higher addresses wrap to 0000";
    // The note comes once, ahead of the rows. It depends on the span: d0,4 stays below 0x100 and
    // gets none, while d100 starts beyond it, so it gets the note and shows the bytes from 0.
    EXPECT_EQ(outputs[0], note + "\n00FC: FF FF FF FF \n0000: 5A A5 FF 00 \n");
    EXPECT_EQ(outputs[1], "\n0000: 5A A5 FF 00 11 \n");
    std::string from100 = note + "\n0000: 5A A5 FF 00 11 FF FF FF ";
    for (int row = 8; row < 64; row += 8) from100 += dd::row(row) + kFF8;
    EXPECT_EQ(outputs[2], from100 + "\n");
    bench.expectNoViolation();
}

TEST(DataDump, ChipWithoutEepromRefusesWhateverTheAddresses) {
    dd::Bench bench("16f73");
    bench.useFixture("dd_84");
    // A bare command, a comma alone, a range and a single address must all get the same answer.
    const auto outputs = bench.session("16f73", "d\nd,\nd10,20\nd5\nq\n", 4);
    for (const std::string& out : outputs) EXPECT_EQ(out, "\r\n\a16f73 don't have EEPROM!\r\n");
    // The chip was never powered for them.
    EXPECT_EQ(testing_support::readFile(bench.inst / "simboard.log").find("power on"), std::string::npos);
}

TEST(DataDump, EmptySocketShowsFF) {
    for (const auto& [type, file] : {std::pair{"16f84a", "dd_84"}, std::pair{"18f452", "dd_452"}}) {
        // A fresh bench for each type, so that nothing carries over from one to the other. With no
        // chip the data reads as all ones, hence FF in both families.
        dd::Bench bench("none");
        bench.useFixture(file);
        EXPECT_EQ(bench.session(type, "d0,7\nq\n", 1)[0], "\n0000: " + kFF8 + "\n") << type;
    }
}

}  // namespace
