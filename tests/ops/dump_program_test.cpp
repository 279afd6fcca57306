// R: program memory dumps of a written 16F84A and 18F452 and of an empty socket.
#include <gtest/gtest.h>

#include "ops/dd_support.h"

namespace {

using dd::cells;
using dd::Dump;
using dd::kMovingPointer;

const std::string kErased8 = cells(8, ".... ");

// Words 0..0x1F of the 16F84A after writing dd_84.
const std::string kRows0To1F = "\n0000: 2805 .... .... .... 0009 1683 0186 1283 "
                               "\n0008: 3055 0086 3AFF 2809 .... .... .... .... "
                               "\n0010: " + kErased8 + "\n0018: " + kErased8;
// Words 0x3F0..0x3FF, then 0..0xF: the default span from 0x3F0 wraps.
const std::string kRows3F0To00F = "\n03F0: " + kErased8 +
                                  "\n03F8: .... .... .... .... .... .... 303C 2805 " +
                                  kRows0To1F.substr(0, kRows0To1F.find("\n0010"));

TEST(ProgramDump, FourteenBitSpansContinuationWrapAndErasedMarks) {
    dd::Bench bench("16f84a");
    bench.useFixture("dd_84");
    const std::vector<Dump> dumps = {
        // First bare R: the default span from 0; the next one continues.
        {"r", kRows0To1F},
        {"r", "\n0020: " + kErased8 + "\n0028: " + kErased8 + "\n0030: " + kErased8 +
                  "\n0038: " + kErased8},
        // A comma alone starts again at 0, as does 0 alone.
        {"r,", kRows0To1F},
        {"r0", kRows0To1F},
        // A last address alone: from 0 to it.
        {"r,0", "\n0000: 2805 "},
        {"r0,2", "\n0000: 2805 .... .... "},
        // The first row starts at the first address and is shorter.
        {"r3,a", "\n0003: .... 0009 1683 0186 1283 \n0008: 3055 0086 3AFF "},
        // Addresses wrap at the last one.
        {"r3fe,401", "\n03FE: 303C 2805 \n0000: 2805 .... "},
        // An empty span shows no cell; the next bare R starts at its first address.
        {"r5,4", ""},
        {"r", "\n0005: 1683 0186 1283 \n0008: 3055 0086 3AFF 2809 .... .... .... .... "
              "\n0010: " + kErased8 + "\n0018: " + kErased8 + "\n0020: " + cells(5, ".... ")},
        // A last address far below the first shows nothing.
        {"r9,2", ""},
        {"r,3", "\n0000: 2805 .... .... .... "},
        // A single address: the default span from it, wrapping past the end.
        {"r3f0", kRows3F0To00F},
        // A far start is reached through the masked address, at once; its default span
        // runs past the largest address without overflow.
        {"r7ffffff0,7ffffff3", "\n03F0: .... .... .... .... "},
        {"r7ffffff0", kRows3F0To00F},
    };
    dd::expectDumps(bench, "16f84a", dumps, kMovingPointer);
}

TEST(ProgramDump, Pic18SpanIsDoubledAndWrapsToTheBytesAtZero) {
    dd::Bench bench("18f452");
    bench.useFixture("dd_452");
    const std::string erased16 = cells(16, ".. ");
    const std::vector<Dump> dumps = {
        {"r", "\n0000: 02 EF 00 F0 93 6A 81 0E 8A 6E FE D7 .. .. .. .. \n0010: " + erased16 +
                  "\n0020: " + erased16 + "\n0030: " + erased16},
        {"r7ff8,8007", "\n7FF8: .. .. .. .. 12 34 56 78 \n0000: 02 EF 00 F0 93 6A 81 0E "},
        // Continues after the wrap.
        {"r", "\n0008: 8A 6E FE D7 .. .. .. .. \n0010: " + erased16 + "\n0020: " + erased16 +
                  "\n0030: " + erased16 + "\n0040: " + cells(8, ".. ")},
    };
    dd::expectDumps(bench, "18f452", dumps);
}

// With no chip in the socket every read gives all ones.
TEST(ProgramDump, EmptySocketShowsErasedCells) {
    struct Case {
        const char* type;
        const char* fixture;
        const char* command;
        std::string shown;
    };
    const Case cases[] = {
        {"16f84a", "dd_84", "r0,7", std::string(kMovingPointer) + "\n0000: " + kErased8 + "\n"},
        {"18f452", "dd_452", "r0,f", "\n0000: " + cells(16, ".. ") + "\n"},
    };
    for (const Case& c : cases) {
        dd::Bench bench("none");
        bench.useFixture(c.fixture);
        EXPECT_EQ(bench.session(c.type, std::string(c.command) + "\nq\n", 1)[0], c.shown) << c.type;
    }
}

}  // namespace
