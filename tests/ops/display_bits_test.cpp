// Bit patterns of the ID and configuration displays.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ops/Operations.h"

namespace {

// Returns the exact bytes print wrote to stdout, backspaces included. Google Test allows only one
// stdout capture at a time, so print must not call captured itself.
template <class Print>
std::string captured(Print print) {
    testing::internal::CaptureStdout();
    print();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// What a console shows for text with backspaces: each character overwrites the cell under
// the cursor, a backspace moves the cursor one cell back.
std::string rendered(const std::string& text) {
    std::string screen;
    size_t cursor = 0;
    for (char c : text) {
        if (c == '\b') {
            if (cursor > 0) --cursor;
            continue;
        }
        // The cursor is at most one past the last character, so appending puts c in the cell under
        // it. For "0\b-" the 0 fills cell 0, the backspace returns to it and the dash replaces it.
        if (cursor < screen.size())
            screen[cursor] = c;
        else
            screen += c;
        ++cursor;
    }
    return screen;
}

// The backspace and the space after the last digit wipe out the trailing separator on a console.
// With 14 digits the short group comes first: 11, then three groups of four.
TEST(PrintBits, SeparatorsCountFromTheLowEndAndTheLastOneIsBlanked) {
    EXPECT_EQ(captured([] { printBits(0xA5, 8); }), "1010'0101'\b ");
    EXPECT_EQ(captured([] { printBits(0x0B, 4); }), "1011'\b ");
    EXPECT_EQ(captured([] { printBits(0x10, 5); }), "10000'\b ");
    EXPECT_EQ(captured([] { printBits(0x3FF2, 14); }), "11'1111'1111'0010'\b ");
}

// Mask 0x27 has bits 5, 2, 1 and 0 set, so those digits of 0x22 stay as 1 and 010. The other four
// are printed first, then backed over and replaced by a dash.
TEST(PrintMaskedBits, UnimplementedDigitsAreOverwrittenByDashes) {
    EXPECT_EQ(captured([] { printMaskedBits(0x22, 8, 0x27); }),
              "0\b-0\b-10\b-'0\b-010'\b ");
}

struct Pattern {
    int value, n, mask;
    const char* shown;
};

TEST(PrintMaskedBits, ConsoleShowsThePattern) {
    const Pattern cases[] = {
        {0x22, 8, 0x27, "--1-'-010 "},
        {0x5A, 4, 0xFF, "1010 "},
        {0xFF, 8, 0x00, "----'---- "},
        {0x00, 8, 0xFF, "0000'0000 "},
        {0x3FF2, 14, 0x3FFF, "11'1111'1111'0010 "},
        {0x3FF2, 14, 0x3000, "11'----'----'---- "},
        {0x1FFF, 14, 0x3000, "01'----'----'---- "},
        {0x10, 5, 0x1F, "10000 "},
    };
    // Bits of value at or above n must not show: 0x5A with n = 4 gives 1010, the low half only.
    for (const Pattern& p : cases) {
        EXPECT_EQ(rendered(captured([&] { printMaskedBits(p.value, p.n, p.mask); })), p.shown)
            << std::hex << p.value << " n=" << p.n << " mask=" << p.mask;
    }
}

TEST(PrintBits, EqualsMaskedPrintWithEveryBitImplemented) {
    for (int value : {0x00, 0x5A, 0xA5, 0xFF})
        EXPECT_EQ(captured([&] { printBits(value, 8); }),
                  captured([&] { printMaskedBits(value, 8, 0xFF); }));
}

}  // namespace
