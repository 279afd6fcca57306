// The command-line parser on a table of argument lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "model/ChipDefinition.h"

namespace {

// What one call gave: its return value, the text it printed, and the fields it filled in.
struct Parsed {
    bool found;
    std::string output;
    CommandLine line;
};

// Parses args (the program name put in front) against a table of three chip types.
Parsed parse(std::vector<std::string> args) {
    // Slots count from 1, and 0 in selectedChip means no chip. Slots 1 and 3 share a name on
    // purpose: "/16f84" then prints its selection line twice and the last match, 3, stays
    // selected.
    ChipTable table;
    table.count = 3;
    snprintf(table.slot[1].name, kNameLength, "16f84");
    snprintf(table.slot[2].name, kNameLength, "pic16");
    snprintf(table.slot[3].name, kNameLength, "16f84");
    // Value-initialised, so a field that the parser does not touch has a defined value in the
    // comparisons.
    Parsed result{};
    args.insert(args.begin(), "tolbrun");
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args must not change from here to the end of
    // the call. The null pointer added behind them is not counted in argc, as with main().
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    result.found = parseCommandLine(static_cast<int>(args.size()), argv.data(), table, result.line);
    // Text still in the stdio buffer has to go out before the capture ends.
    fflush(stdout);
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

// The expected result for one list; chip is a slot number of the table in parse().
struct Case {
    std::vector<std::string> args;
    const char* fileName;  // "" = none found
    const char* output;
    int chip;
    bool write;
    bool verify;
};

TEST(CommandLine, ArgumentLists) {
    // With ".hex" added this makes 128 characters, one more than the 127 allowed.
    const std::string longName(124, 'n');
    // A dot in a directory name is no extension: "../lib.old/prog" still gets ".hex", while
    // ".profile" stays as it is. An argument that starts with a slash can be a path, as
    // "/home/dev/prog" shows, but "/nochip" is passed over silently. "/PIC16" selects slot 2 and,
    // beginning with P, also sets the write flag. A name that is too long still counts as the
    // first, so a "b" after it is reported as a second name and not used.
    const Case cases[] = {
        {{}, "", "No HEX-File to load\n", 0, false, false},
        {{"prog"}, "prog.hex", "", 0, false, false},
        {{"prog.bin"}, "prog.bin", "", 0, false, false},
        {{"..\\lib.old\\prog"}, "..\\lib.old\\prog.hex", "", 0, false, false},
        {{"../lib.old/prog"}, "../lib.old/prog.hex", "", 0, false, false},
        {{"examples/blink84"}, "examples/blink84.hex", "", 0, false, false},
        {{"dir.v2/prog.hex"}, "dir.v2/prog.hex", "", 0, false, false},
        {{".profile"}, ".profile", "", 0, false, false},
        {{"/home/dev/prog", "/16f84"}, "/home/dev/prog.hex", "16f84 is select\n16f84 is select\n", 3,
         false, false},
        {{"/proj/x.hex", "/v"}, "/proj/x.hex", "", 0, false, true},
        {{"a.hex", "b.hex"}, "a.hex", "Multiple FileName Specifications\n", 0, false, false},
        {{"", "x"}, "x.hex", "", 0, false, false},
        {{"x", "/PIC16"}, "x.hex", "pic16 is select\n", 2, true, false},
        {{"/16F84", "x"}, "x.hex", "16f84 is select\n16f84 is select\n", 3, false, false},
        {{"/16f84"}, "", "16f84 is select\n16f84 is select\nNo HEX-File to load\n", 3, false, false},
        {{"x", "/nochip"}, "x.hex", "", 0, false, false},
        {{"x", "/16f8"}, "x.hex", "", 0, false, false},
        {{"/Pxyz", "x"}, "x.hex", "", 0, true, false},
        {{"x", "/p", "/V"}, "x.hex", "", 0, true, true},
        {{"x", "/v"}, "x.hex", "", 0, false, true},
        {{"/?", "x"}, "x.hex", "", 0, false, false},
        {{"a", "/16f84", "/P", "/V", "b"}, "a.hex", "16f84 is select\n16f84 is select\nMultiple FileName Specifications\n",
         3, true, true},
        {{"a", "/16f84", "/E", "/P", "/V", "/OSCCAL=3450", "/b", "c"}, "", "No HEX-File to load\n", 0, false, false},
        {{"/P"}, "", "No HEX-File to load\n", 0, true, false},
        {{longName}, "",
         "File name too long (at most 127 characters with extension)!\nNo HEX-File to load\n", 0,
         false, false},
        {{longName + ".bin"}, "", "File name too long (at most 127 characters with extension)!\n"
                                  "No HEX-File to load\n", 0, false, false},
        {{longName, "b"}, "",
         "File name too long (at most 127 characters with extension)!\nMultiple FileName "
         "Specifications\nNo HEX-File to load\n", 0, false, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Cut to 20 characters to keep the long names from flooding a failure message.
        for (const auto& a : c.args) shown += "'" + a.substr(0, 20) + "' ";
        SCOPED_TRACE(shown);
        Parsed result = parse(c.args);
        // An empty expected name stands for a return value of false, so the table needs no column
        // for it.
        EXPECT_EQ(result.found, *c.fileName != '\0');
        EXPECT_STREQ(result.line.hexFileName, c.fileName);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.line.selectedChip, c.chip);
        EXPECT_EQ(result.line.batchWrite, c.write);
        EXPECT_EQ(result.line.batchVerify, c.verify);
    }
}

TEST(CommandLine, LongestNamesThatFit) {
    // 123 characters and ".hex" make exactly 127, the longest name accepted; the second call
    // reaches the same length with an extension of its own.
    Parsed added = parse({std::string(123, 'n')});
    EXPECT_TRUE(added.found);
    EXPECT_EQ(std::string(added.line.hexFileName), std::string(123, 'n') + ".hex");
    Parsed kept = parse({std::string(123, 'n') + ".bin"});
    EXPECT_TRUE(kept.found);
    EXPECT_EQ(std::string(kept.line.hexFileName), std::string(123, 'n') + ".bin");
    EXPECT_EQ(kept.output, "");
}

}  // namespace
