// Hand-made HEX files through loadHexFile: what lands in the images and what is printed.
#include <filesystem>
#include <string>
#include <vector>

#include "LoadCheck.h"
#include "support/Harness.h"

namespace {

using namespace loadcheck;
using testing_support::TempDir;
using testing_support::writeFile;

// A sound record line with its checksum.
std::string rec(int type, int offset, std::vector<int> data) {
    std::vector<int> bytes = {static_cast<int>(data.size()), offset >> 8, offset & 0xFF, type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::string line = ":";
    int sum = 0;
    char pair[3];
    for (int b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
        sum += b;
    }
    std::snprintf(pair, sizeof pair, "%02X", -sum & 0xFF);
    return line + pair + "\n";
}
std::string data(int offset, std::vector<int> bytes) { return rec(0, offset, bytes); }
std::string linear(int upper) { return rec(4, 0, {upper >> 8, upper & 0xFF}); }
const std::string eof = ":00000001FF\n";

std::vector<int> run(int count, int first) {
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back((first + i) & 0xFF);
    return bytes;
}
std::string repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

const std::string OK = "Loading file - OK\n";
std::string refused(int line, const std::string& what) {
    return "Loading file -\nprog.hex:" + std::to_string(line) + ": " + what + "\n";
}
std::string cutShort(int line) { return refused(line, "no end-of-file record (the file may be cut short)"); }
const std::string noData = "Loading file -\nFile \"prog.hex\" holds no data\n";

struct Case {
    const char* name;
    const Chip* chip;
    std::string file;
    std::string output;
    std::string images;  // empty on every refusal: nothing of the file is kept
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
    const Chip* f84 = &pic16f84a;
    const Chip* f877 = &pic16f877;
    const Chip* f73 = &pic16f73;
    const Chip* p18 = &pic18f452;
    static const Chip big18{"big18", 3, 0x1FFFF, 0xFF};
    return {
        // As the files usually come.
        {"ConfigWordLowByteFirst", f84, ":02400E00F23F7F\n" + eof, OK, "config 2007=3FF2"},
        {"OddByteCountIsHalfAWord", f84, data(0, {0x01, 0x28, 0x55}) + eof,
         "Loading file -\nprog.hex:1: half a word at 0x0001\n", ""},
        {"UsualOrder14Bit", f84,
         linear(0) + data(0, {0x83, 0x16, 0x00, 0x30}) + data(0x4000, {1, 0, 2, 0}) +
             data(0x400E, {0xF1, 0x3F}) + data(0x4200, {0x11, 0, 0x22, 0}) + eof,
         OK, "program 0=1683 1=3000 | config 2000=1 2001=2 2007=3FF1 | eeprom 2100=11 2101=22"},
        {"Pic18Gaps", p18, data(0, {1, 2, 3, 4}) + data(8, {9, 10}) + eof, OK,
         "program 0=1 1=2 2=3 3=4 8=9 9=A"},
        {"Pic18LinearAddressSwitchesRegion", p18,
         linear(0xF0) + data(0, {0x42}) + linear(0x30) + data(1, {0x22}) + linear(0x20) + data(0, {7}) + eof,
         OK, "id 200000=7 | config 300001=22 | eeprom F00000=42"},

        // Files that give no cell, or end without the end-of-file record: nothing is kept.
        {"OnlyEndRecord", f84, eof, noData, ""},
        {"EmptyFile", f84, "", noData, ""},
        {"BlankLinesOnly", f84, "\r\n\n", noData, ""},
        {"AddressRecordsOnly", p18, linear(0x30) + linear(0) + eof, noData, ""},
        {"EmptyDataRecord", f84, data(0, {}) + eof, noData, ""},
        {"CutAfterADataRecord", f84, linear(0) + data(0, {1, 0}), cutShort(2), ""},
        {"CutWithBlankLinesAtTheEnd", f84, data(0, {1, 0}) + "\n\r\n", cutShort(3), ""},
        {"CutNoDataNoEnd", f84, linear(0), noData, ""},
        {"CutInsideARecord", f84, data(0, {1, 0}) + ":0200", refused(2, "byte count 0x02 needs 14 digits, the record has 4"), ""},
        {"CutPic18", p18, data(0, {1, 2}) + linear(0xF0) + data(0, {7}), cutShort(3), ""},

        {"BlankLinesCrLfAndNoFinalLineEnd", f84, "\r\n" + data(0, {1, 0}) + "  \n\n:00000001FF", OK,
         "program 0=1"},
        {"LowerCaseDigits", f84, ":02000000ab0c47\n:00000001ff\n", OK, "program 0=CAB"},
        // A later record of an address wins: its cell takes the later value, in its place.
        {"SameAddressTwiceKeepsLater", f84, data(0, {1, 0, 5, 0}) + data(0, {2, 0}) + eof, OK, "program 0=2 1=5"},
        {"SameAddressTwicePic18KeepsLater", p18, data(4, {1}) + data(4, {2}) + eof, OK, "program 4=2"},
        {"SameEepromCellTwiceKeepsLater", f84,
         data(0x4200, {0x11, 0, 0x22, 0}) + data(0, {1, 0}) + data(0x4202, {0x33, 0}) + eof, OK,
         "program 0=1 | eeprom 2100=11 2101=33"},
        {"SameConfigAndIdTwiceKeepLater", f84, data(0x400E, {0xF1, 0x3F}) + data(0x4000, {1, 0}) +
             data(0x400E, {0xF2, 0x3F}) + data(0x4000, {3, 0}) + eof, OK, "config 2007=3FF2 2000=3"},
        {"SameCellsTwicePic18KeepLater", p18,
         linear(0x20) + data(0, {1, 2}) + data(1, {3}) + linear(0x30) + data(1, {4}) + data(1, {5}) + linear(0xF0) +
             data(0, {6, 7}) + data(0, {8}) + eof,
         OK, "id 200000=1 200001=3 | config 300001=5 | eeprom F00000=8 F00001=7"},
        {"EepromCellsGivenManyTimes14Bit", f877, repeat(data(0x4200, run(16, 0)), 34) + eof, OK, [] {
             std::string t = "eeprom";
             char item[16];
             for (int i = 0; i < 8; ++i) t += (std::snprintf(item, sizeof item, " %X=%X", 0x2100 + i, (2 * i + 1) << 8 | 2 * i), item);
             return t;
         }()},
        {"RecordOf255BytesLoadsWhole", p18, data(0x100, run(255, 0)) + eof, OK, [] {
             std::string t = "program";
             char item[16];
             for (int i = 0; i < 255; ++i) t += (std::snprintf(item, sizeof item, " %X=%X", 0x100 + i, i), item);
             return t;
         }()},
        {"StartAddressRecordsSkipped", f84, rec(3, 0, {0, 0, 0, 0}) + rec(5, 0, {0, 0, 0, 0}) + data(2, {5, 0}) + eof,
         OK, "program 1=5"},
        {"SegmentAddressTimesSixteen", f877, rec(2, 0, {0x01, 0x00}) + data(4, {0x34, 0x12}) + eof, OK, "program 802=1234"},
        {"EndRecordEndsReading", f84, data(0, {1, 0}) + eof + data(2, {2, 0}) + "garbage\n", OK, "program 0=1"},

        // Damaged records stop the load and keep nothing.
        {"BadChecksum", f84, data(0, {1, 0}) + ":02400E00F23F7E\n", refused(2, "bad checksum 0x7E, expected 0x7F"), ""},
        {"BadDigit", f84, ":02400G00F23F7F\n", refused(1, "bad hexadecimal digit in column 7"), ""},
        {"BlankInsideRecord", f84, ":02 400E00F23F7F\n", refused(1, "bad hexadecimal digit in column 4"), ""},
        {"ShortRecord", f84, ":04000000010002\n",
         refused(1, "byte count 0x04 needs 18 digits, the record has 14"), ""},
        {"LongRecord", f84, ":0100000001000000FE\n",
         refused(1, "byte count 0x01 needs 12 digits, the record has 18"), ""},
        {"ColonAlone", f84, ":\n", refused(1, "record too short"), ""},
        {"TextLine", f84, data(0, {1, 0}) + "\n; comment\n", refused(3, "record does not begin with ':'"), ""},
        {"UnknownType", f84, rec(6, 0, {}), refused(1, "unknown record type 0x06"), ""},
        {"LinearAddressOfOneByte", p18, rec(4, 0, {0x30}), refused(1, "record type 0x04 needs 2 data bytes, has 1"), ""},
        {"LineTooLong", f84, ":" + std::string(1100, '0') + "\n", refused(1, "line longer than 1024 characters"), ""},

        // Regions in any order: every record goes by its own address.
        {"ProgramAfterConfigAndEeprom14Bit", f84,
         data(0x400E, {0xF1, 0x3F}) + data(0x4200, {0x11, 0}) + data(0, {1, 0}) + data(0x4202, {0x22, 0}) +
             data(2, {2, 0}) + eof,
         OK, "program 0=1 1=2 | config 2007=3FF1 | eeprom 2100=11 2101=22"},
        {"Pic18ProgramAfterIdAndEeprom", p18,
         linear(0x20) + data(0, {7}) + linear(0) + data(0x100, {0xAA}) + linear(0xF0) + data(0, {0x42}) +
             linear(0) + data(0x102, {0xBB}) + eof,
         OK, "program 100=AA 102=BB | id 200000=7 | eeprom F00000=42"},

        // Nothing beyond what the images hold or the chip has.
        {"ConfigImageFull14Bit", f84, data(0x4000, run(94, 0)) + data(0x40BE, {2, 0}),
         refused(2, "address 0x205F: no room in the configuration image (47 cells)"), ""},
        {"ProgramImageEndPic18", &big18, data(0xFFFE, {1, 2}),
         refused(1, "address 0xFFFF: no room in the program image (65535 cells)"), ""},
        {"BeyondProgram14Bit", f84, data(0x7FE, {1, 0, 2, 0}),
         refused(1, "address 0x400 beyond the last program address 0x3FF"), ""},
        {"BeyondEeprom14Bit", f84, data(0x427E, {1, 0, 2, 0}),
         refused(1, "address 0x2140 beyond the last EEPROM address 0x213F"), ""},
        {"EepromOnChipWithout", f73, data(0x4200, {1, 0}), refused(1, "address 0x2100: the chip has no EEPROM"), ""},
        {"BeyondProgramPic18", p18, data(0x7FFF, {1, 2}),
         refused(1, "address 0x8000 beyond the last program address 0x7FFF"), ""},
        {"BeyondIdPic18", p18, linear(0x20) + data(4, run(5, 0)),
         refused(2, "address 0x200008 beyond the last ID address 0x200007"), ""},
        {"BeyondConfigPic18", p18, linear(0x30) + data(0xC, {1, 2, 3}),
         refused(2, "address 0x30000E beyond the last configuration address 0x30000D"), ""},
        {"DeviceIdPic18", p18, linear(0x3F) + data(0xFFFE, {1, 2}),
         refused(2, "address 0x3FFFFE beyond the last configuration address 0x30000D"), ""},
        {"BeyondEepromPic18", p18, linear(0xF0) + data(0xFF, {1, 2}),
         refused(2, "address 0xF00100 beyond the last EEPROM address 0xF000FF"), ""},
        {"TopOfAddressSpacePic18", p18, linear(0xFFFF) + data(0xFFFF, {1, 2}),
         refused(2, "address 0xFFFFFFFF beyond the last EEPROM address 0xF000FF"), ""},
    };
}

class HexLoaderTable : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    TempDir dir;
    std::filesystem::path previous;
    Loader loader;
};

TEST_P(HexLoaderTable, LoadsOrRefuses) {
    const Case& c = GetParam();
    loader.select(*c.chip);
    writeFile(dir / "prog.hex", c.file);
    const Load got = loader.load("prog.hex");
    const bool ok = c.output == OK;
    EXPECT_EQ(got.output, c.output);
    EXPECT_EQ(got.result, ok);
    EXPECT_EQ(loader.dataLoaded, ok);
    EXPECT_EQ(loader.imagesText(), c.images);
}

INSTANTIATE_TEST_SUITE_P(Files, HexLoaderTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class HexLoader : public HexLoaderTable {};

TEST_F(HexLoader, MissingFileKeepsNothing) {
    loader.select(pic16f84a);
    writeFile(dir / "prog.hex", data(0, {1, 0}) + eof);
    ASSERT_TRUE(loader.load("prog.hex").result);
    const Load got = loader.load("other.hex");
    EXPECT_EQ(got.output, "File \"other.hex\" not found\n");
    EXPECT_FALSE(got.result);
    EXPECT_FALSE(loader.dataLoaded);
    EXPECT_EQ(loader.imagesText(), "");
}

TEST_F(HexLoader, EmptiesImagesFirst) {
    loader.select(pic18f452);
    // The highest program cell, not the number filled, bounds what the next load empties.
    writeFile(dir / "a.hex", data(0, {1, 2, 3}) + data(0x7FFE, {4}) + linear(0x30) + data(1, {5}) + eof);
    ASSERT_TRUE(loader.load("a.hex").result);
    writeFile(dir / "b.hex", data(1, {9}) + eof);
    ASSERT_TRUE(loader.load("b.hex").result);
    EXPECT_EQ(loader.imagesText(), "program 1=9");
}

TEST_F(HexLoader, RefusalAfterGoodFileKeepsNothing) {
    loader.select(pic16f84a);
    writeFile(dir / "good.hex", data(0, {1, 0}) + data(0x4200, {7, 0}) + eof);
    ASSERT_TRUE(loader.load("good.hex").result);
    writeFile(dir / "prog.hex", data(2, {3, 0}) + ":00000001FE\n");
    EXPECT_EQ(loader.load("prog.hex").output, refused(2, "bad checksum 0xFE, expected 0xFF"));
    EXPECT_FALSE(loader.dataLoaded);
    EXPECT_EQ(loader.imagesText(), "");
}

}  // namespace
