// Reading fenwax.cfg and pic.cfg: a table of lines and their effects.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "config/ConfigFiles.h"
#include "ops/algorithms/Registry.h"
#include "model/ChipDefinition.h"
#include "model/Settings.h"
#include "support/Harness.h"

using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Configuration text is written into a temporary directory, read by loadConfiguration, and judged
// by the settings, the chip table and the captured standard output. The load helper is the common
// path and returns all of these in one Loaded, built anew on each call so that no case inherits
// values. The table-driven tests keep one directory for all their cases and rely on each load
// overwriting both files. The last two tests go around the files and call normalizeLine and
// selectChip directly.
struct Loaded {
    bool ok;
    std::string output;
    ProgrammerSettings settings;
    ChipTable table;
};

// Writes the files that are given (nullptr: no such file) and loads them into fresh objects.
Loaded load(const TempDir& dir, const char* fenwax, const char* pic) {
    // A null argument writes nothing but also removes nothing: a file left by an earlier load in
    // the same directory would still be found. A test for a missing file therefore needs a new
    // TempDir.
    if (fenwax) writeFile(dir / "fenwax.cfg", fenwax);
    if (pic) writeFile(dir / "pic.cfg", pic);
    Loaded result{};
    // The directory is handed over with its closing slash, and the message for a missing file
    // prints it in that form.
    std::string directory = dir.path().string() + "/";
    testing::internal::CaptureStdout();
    result.ok = loadConfiguration(directory.c_str(), result.settings, result.table, coreOfFamily);
    // Moves text still waiting in the stdout buffer into the capture before it is taken.
    fflush(stdout);
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

// The text is a std::string because one case builds its line from a repeated character; the check
// is a std::function so that each row can carry its own lambda.
struct SettingsCase {
    std::string fenwax;
    std::function<void(const ProgrammerSettings&)> check;
};

// A value that is no number gives the default: maxerr 4, dumpsize 31, delay 2. dumpsize=16 is
// stored as 15, while INT_MIN is stored unchanged, since one less would overflow an int.
TEST(Settings, FenwaxLinesAndTheirEffects) {
    // port is read as hexadecimal and the other numbers as decimal, so port=278 gives 0x278 but
    // maxerr=7 gives 7. A semicolon hides a line only in the first column: with a blank before it
    // the line still takes effect.
    const SettingsCase cases[] = {
        {" ;port=278\r\n", [](const auto& settings) { EXPECT_EQ(settings.port, 0x278); }},
        {";port=278\r\n", [](const auto& settings) { EXPECT_EQ(settings.port, 0); }},
        {"Port = 3 7 8\r\n", [](const auto& settings) { EXPECT_EQ(settings.port, 0x378); }},
        {"lptport=0x278\r\n", [](const auto& settings) { EXPECT_EQ(settings.port, 0x278); }},
        {"port=278,maxerr=9\r\n", [](const auto& settings) {
             // Both keys on the line are recognised, and both take the value after the first
             // equals sign. So maxerr becomes 278, read as decimal, and the 9 is not used.
             EXPECT_EQ(settings.port, 0x278);
             EXPECT_EQ(settings.maxerr, 278);
         }},
        {"vddvar=1,2,3,4,5,6,7,255\r\n", [](const auto& settings) {
             // The eight codes go to indexes 1 to 8; index 0 is not part of the calibration and
             // stays 0.
             EXPECT_TRUE(settings.vddvarDefined);
             for (int i = 1; i <= 7; ++i) EXPECT_EQ(settings.vddvar[i], i);
             EXPECT_EQ(settings.vddvar[8], 255);
             EXPECT_EQ(settings.vddvar[0], 0);
         }},
        {"vddvar = 58, 73,88,102,117,131,146,160;5.5 V\r\nmaxerr=5\r\n", [](const auto& settings) {
             // Text after the eighth number, here from the semicolon on, does not make the line
             // invalid, and the next line is read as usual.
             EXPECT_TRUE(settings.vddvarDefined);
             EXPECT_EQ(settings.vddvar[8], 160);
             EXPECT_EQ(settings.maxerr, 5);
         }},
        {"port=378\r\n", [](const auto& settings) { EXPECT_FALSE(settings.vddvarDefined); }},
        {"maxerr=7\r\n", [](const auto& settings) { EXPECT_EQ(settings.maxerr, 7); }},
        {"maxerr=x\r\n", [](const auto& settings) { EXPECT_EQ(settings.maxerr, 4); }},
        {"dumpsize=16\r\n", [](const auto& settings) { EXPECT_EQ(settings.dumpsize, 15); }},
        {"dumpsize=x\r\n", [](const auto& settings) { EXPECT_EQ(settings.dumpsize, 31); }},
        {"dumpsize=-2147483648\r\n", [](const auto& settings) { EXPECT_EQ(settings.dumpsize, INT_MIN); }},
        {"", [](const auto& settings) { EXPECT_EQ(settings.dumpsize, 31); }},
        {"delay=9\r\n", [](const auto& settings) { EXPECT_EQ(settings.delay, 9); }},
        {"delay=x\r\n", [](const auto& settings) { EXPECT_EQ(settings.delay, 2); }},
        // A comment piece ends after 79 characters; the rest of the line is read as a line.
        {";" + std::string(78, 'x') + "maxerr=9\r\n", [](const auto& settings) { EXPECT_EQ(settings.maxerr, 9); }},
        {"access = library: My Board.so \r\n", [](const auto& settings) { EXPECT_STREQ(settings.access, "library: My Board.so"); }},
        {"Trace=/tmp/Run 1.vcd\n", [](const auto& settings) { EXPECT_STREQ(settings.trace, "/tmp/Run 1.vcd"); }},
        {"port=378\r\n", [](const auto& settings) {
             // Without their keys both texts are empty strings.
             EXPECT_STREQ(settings.access, "");
             EXPECT_STREQ(settings.trace, "");
         }},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fenwax);
        // The empty text creates an empty pic.cfg. A null pointer would leave the file out and the
        // load would fail.
        Loaded result = load(dir, c.fenwax.c_str(), "");
        EXPECT_TRUE(result.ok);
        // None of these lines causes a message, not even those whose value is no number.
        EXPECT_EQ(result.output, "");
        c.check(result.settings);
    }
}

// vddvar takes exactly eight codes, each 1 to 255, each above the one before; any other
// line is one warning and no calibration, whatever came before it.
TEST(Settings, VddvarThatIsNoCalibrationIsRefused) {
    const char* const cases[] = {
        "vddvar=58,73,88\r\n",                               // too few: the rest would be 0 V
        "vddvar=58,73,88,102,117,131,146,999\r\n",           // beyond a code
        "vddvar=0,73,88,102,117,131,146,160\r\n",            // code 0
        "vddvar=-58,73,88,102,117,131,146,160\r\n",          // negative
        "vddvar=58,73,88,102,117,131,160,146\r\n",           // falling
        "vddvar=58,73,88,88,117,131,146,160\r\n",            // the same code twice
        "vddvar=58,73,88,102,117,131,146,160,170\r\n",       // nine values
        "vddvar=58,73,,102,117,131,146,160\r\n",             // one missing
        "vddvar=x\r\n",                                      // none
        "vddvar=58,73,88,102,117,131,146,160\r\nvddvar=9\r\n",  // a later line is the file's word
        "vddvar=58,73,88,102,117,131,146,4294967456\r\n",    // 160 after a cut to 32 bits
    };
    TempDir dir;
    for (const char* fenwax : cases) {
        SCOPED_TRACE(fenwax);
        Loaded result = load(dir, fenwax, "");
        // A refused calibration does not make the load fail; the program goes on without one.
        EXPECT_TRUE(result.ok);
        // Comparing the whole output also proves that the warning comes once, including for the
        // case with two vddvar lines.
        EXPECT_EQ(result.output, "fenwax.cfg: vddvar needs eight rising values, each 1 to 255; no calibration used\n");
        // In the case with two lines the first is valid, so this also shows that the later line
        // takes an accepted calibration back.
        EXPECT_FALSE(result.settings.vddvarDefined);
    }
}

TEST(Settings, LongAccessValueIsJoinedFromItsPieces) {
    TempDir dir;
    // The path has 12 + 150 + 11 = 173 characters, 181 with "library:" in front. That is more than
    // two pieces of 79 characters, so the value has to be put together from three.
    std::string path = "/opt/boards/" + std::string(150, 'b') + "/libport.so";
    Loaded result = load(dir, ("access=library:" + path + "\r\nmaxerr=6\r\n").c_str(), "");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(std::string(result.settings.access), "library:" + path);
    // The line after the long one is read normally, so joining the pieces stops at the right line
    // end.
    EXPECT_EQ(result.settings.maxerr, 6);
}

TEST(Settings, AccessValueTooLongForTheFieldIsRefused) {
    TempDir dir;
    std::string path(300, 'p');
    Loaded result = load(dir, ("access=library:" + path + "\r\nport=278\r\n").c_str(), "");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, "Value in fenwax.cfg too long, ignored\n");
    // With its prefix the value has 308 characters. It is dropped as a whole and not cut, because
    // a shortened path would name a different file.
    EXPECT_STREQ(result.settings.access, "");
    // The rest of the overlong line is skipped, and reading resumes with the next line.
    EXPECT_EQ(result.settings.port, 0x278);
}

// A calibration that is accepted without a message, so fenwax.cfg adds nothing to the output that
// the pic.cfg tests compare exactly.
const char* const kVddvar = "vddvar=58,73,88,102,117,131,146,160\r\n";

// The check sees the table alone; the test itself compares the output, which must be empty for all
// of these rows.
struct ChipCase {
    const char* pic;
    std::function<void(const ChipTable&)> check;
};

// Sections fill the table from slot 1 in file order. Names are stored in lower case without blanks
// and are cut after 19 characters, as the row with the 24-character name shows.
TEST(Settings, PicLinesAndTheirEffects) {
    const ChipCase cases[] = {
        {"[16F84]\r\nfamily=1\r\npinout=2\r\ndelay=1,1,1\r\n", [](const auto& table) {
             EXPECT_EQ(table.count, 1);
             EXPECT_STREQ(table.slot[1].name, "16f84");
             EXPECT_EQ(familyCode(table.slot[1].family), 1);
             EXPECT_EQ(table.slot[1].pinout, 2);
         }},
        {"[16F84]\n", [](const auto& table) { EXPECT_STREQ(table.slot[1].name, "16f8"); }},
        {"[ 16 F 84 ]\r\n", [](const auto& table) { EXPECT_STREQ(table.slot[1].name, "16f84"); }},
        {"[a]\r\nprogram=3ff,eeprom=7f\r\n", [](const auto& table) {
             // As in fenwax.cfg, two keys on one line share the value after the first equals sign,
             // so eeprom gets 0x3FF and the 7f is not used.
             EXPECT_EQ(table.slot[1].program, 0x3FF);
             EXPECT_EQ(table.slot[1].eeprom, 0x3FF);
         }},
        {"[a]\r\nmask=3fff\r\n", [](const auto& table) {
             // A short list sets only the masks it names; the others keep 0xFF.
             EXPECT_EQ(table.slot[1].mask[0], 0x3FFF);
             for (int i = 1; i < kMaskCount; ++i) EXPECT_EQ(table.slot[1].mask[i], 0xFF) << i;
         }},
        {"[a]\r\nmask=1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,10,11,12,13,14,15,16\r\ncheck=1\r\n", [](const auto& table) {
             // The list is hexadecimal: the value after f is written 10 and means 16, so index 15
             // holds 16 and mask[i] is i + 1 throughout.
             for (int i = 0; i < kMaskCount; ++i) EXPECT_EQ(table.slot[1].mask[i], i + 1) << i;
             EXPECT_EQ(table.slot[1].check, 1);
         }},
        {"[a]\r\ndelay=5\r\n", [](const auto& table) {
             // Times that are not given stay 0. That brings no complaint here because the section
             // names no family that would need them.
             EXPECT_EQ(table.slot[1].delay[0], 5);
             EXPECT_EQ(table.slot[1].delay[1], 0);
             EXPECT_EQ(table.slot[1].delay[2], 0);
         }},
        {"[a]\r\ndelay=8, 9 ,10,11\r\n", [](const auto& table) {
             // Times are decimal, unlike the masks, so 10 means ten, and blanks around a number do
             // not matter. The fourth value has its own place in delay[3].
             EXPECT_EQ(table.slot[1].delay[0], 8);
             EXPECT_EQ(table.slot[1].delay[1], 9);
             EXPECT_EQ(table.slot[1].delay[2], 10);
             EXPECT_EQ(table.slot[1].delay[3], 11);
             EXPECT_EQ(table.slot[1].program, 0);
         }},
        {"[a]\r\nfamily=5\r\ndelay=3,6,10\r\nconfig2=2008\r\nmask2=700\r\ncalib=2009\r\nlatch=8\r\n[b]\r\nfamily=6\r\ndelay=2,10,15\r\n", [](const auto& table) {
             // Addresses and masks are hexadecimal: mask2=700 is 0x0700.
             EXPECT_EQ(table.slot[1].config2, 0x2008);
             EXPECT_EQ(table.slot[1].mask2, 0x0700);
             EXPECT_EQ(table.slot[1].calib, 0x2009);
             EXPECT_EQ(table.slot[1].latch, 8);
             // The key config2 contains the word config but must not set that field.
             EXPECT_EQ(table.slot[1].config, 0);
             // A new section takes nothing over from the one before it: the addresses are 0 again
             // and latch is back at its default of 1.
             EXPECT_EQ(table.slot[2].config2, 0);
             EXPECT_EQ(table.slot[2].calib, 0);
             EXPECT_EQ(table.slot[2].latch, 1);
         }},
        {"[a]\r\ncheck=1\r\n[b]\r\ncheck=2\r\n[c]\r\ncheck=0\r\n[d]\r\n[e]\r\ncheck=x\r\n", [](const auto& table) {
             // Only check=1 gives 1. Any other value in these rows, 0 and text included, gives 5,
             // and a section without the key keeps 0.
             EXPECT_EQ(table.slot[1].check, 1);
             EXPECT_EQ(table.slot[2].check, 5);
             EXPECT_EQ(table.slot[3].check, 5);
             EXPECT_EQ(table.slot[4].check, 0);
             EXPECT_EQ(table.slot[5].check, 5);
         }},
        {"[a]\r\nfamily=3\r\nfamily=x\r\npinout=2\r\npinout=\r\n", [](const auto& table) {
             // For family and pinout a value that is no number replaces the earlier one with 0.
             // The next row shows the other behaviour: program=x leaves the earlier 0x3FF in
             // place.
             EXPECT_EQ(familyCode(table.slot[1].family), 0);
             EXPECT_EQ(table.slot[1].pinout, 0);
         }},
        {"[a]\r\nprogram=3ff\r\nprogram=x\r\nconfig=2007\r\ncount=0x2100\r\n", [](const auto& table) {
             EXPECT_EQ(table.slot[1].program, 0x3FF);
             EXPECT_EQ(table.slot[1].config, 0x2007);
             // A 0x prefix is accepted but not needed.
             EXPECT_EQ(table.slot[1].count, 0x2100);
         }},
        {"family=2\r\n[a]\r\n[a]\r\neeprom=3f\r\n", [](const auto& table) {
             // The family line before the first section reaches no slot. Two sections with the
             // same name are not merged: each gets a slot, and the keys that follow belong to the
             // later one.
             EXPECT_EQ(table.count, 2);
             EXPECT_EQ(familyCode(table.slot[1].family), 0);
             EXPECT_STREQ(table.slot[1].name, "a");
             EXPECT_STREQ(table.slot[2].name, "a");
             EXPECT_EQ(table.slot[2].eeprom, 0x3F);
         }},
        {"[a]\r\nDEVID = 0x0560\r\n[b]\r\ndevid=09a0,3fff\r\ncount=2003\r\n[c]\r\nconfig=2007\r\n", [](const auto& table) {
             // The mask after the comma is optional, and 0 stands for none given. A section
             // without devid has 0 there as well.
             EXPECT_EQ(table.slot[1].devid, 0x0560);
             EXPECT_EQ(table.slot[1].devidMask, 0);
             EXPECT_EQ(table.slot[2].devid, 0x09A0);
             EXPECT_EQ(table.slot[2].devidMask, 0x3FFF);
             EXPECT_EQ(table.slot[2].count, 0x2003);
             EXPECT_EQ(table.slot[3].devid, 0);
             EXPECT_EQ(table.slot[3].config, 0x2007);
         }},
        {"[family=1]\r\ndelay=1,0,1\r\n", [](const auto& table) {
             // A header line is also searched for keys, so this one both names the type and sets
             // its family. The delay line gives family 1 the times it needs to stay in the table.
             EXPECT_STREQ(table.slot[1].name, "family=1");
             EXPECT_EQ(familyCode(table.slot[1].family), 1);
         }},
        {"[a23456789012345678901234]\r\n", [](const auto& table) { EXPECT_STREQ(table.slot[1].name, "a234567890123456789"); }},
        {"[\n[]\r\n[x]\r\n", [](const auto& table) {
             // A header without a name still takes a slot, so x is the third entry.
             EXPECT_EQ(table.count, 3);
             EXPECT_STREQ(table.slot[1].name, "");
             EXPECT_STREQ(table.slot[2].name, "");
             EXPECT_STREQ(table.slot[3].name, "x");
         }},
        {"[a]\r\n;family=3\r\n ;family=4\r\ndelay=1,0,1\r\n", [](const auto& table) { EXPECT_EQ(familyCode(table.slot[1].family), 4); }},
        {"", [](const auto& table) {
             EXPECT_EQ(table.count, 0);
             // Slots not in use carry this text as their name and 0xFF in their masks, up to the
             // last slot. Slot 0 is not prepared this way.
             EXPECT_STREQ(table.slot[1].name, "PIC not define!");
             EXPECT_EQ(table.slot[kChipSlots - 1].mask[19], 0xFF);
             EXPECT_EQ(table.slot[0].mask[0], 0);
         }},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pic);
        Loaded result = load(dir, kVddvar, c.pic);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, "");
        c.check(result.table);
    }
}

// A time out of range counts as absent and the others keep theirs; a type that lacks a time
// it needs is not offered: it leaves the table with one line and the types after it move up.
TEST(Settings, DelaysOutOfRangeAndTypesWithoutTheirTimes) {
    // The output is given in full and in order, because a type can first lose a time to the range
    // check and then be dropped for lacking it. In the delay list the first value is the
    // programming time, the second the EEPROM time and the third the erase time.
    struct Case {
        const char* pic;
        const char* output;
        std::vector<std::string> offered;
        // A refused time appears here as 0: 10,99999,12 becomes 10, 0, 12. That type is still
        // offered, since with eeprom=0 it needs no EEPROM time.
        std::vector<int> delays;  // of the first type offered
    } cases[] = {
        {"[a]\r\nfamily=1\r\neeprom=0\r\ndelay=10,99999,12\r\n",
         "pic.cfg [a]: delay=99999 out of range (0 to 10000 ms), ignored\n", {"a"}, {10, 0, 12}},
        {"[a]\r\nfamily=1\r\neeprom=3f\r\ndelay=10,10,99999\r\n[b]\r\nfamily=3\r\ndelay=1,2,3\r\n",
         "pic.cfg [a]: delay=99999 out of range (0 to 10000 ms), ignored\n"
         "pic.cfg [a]: delay gives no erase time, chip type not offered\n",
         {"b"}, {1, 2, 3}},
        {"[a]\r\nfamily=2\r\ndelay=-1,5,-2\r\n",
         "pic.cfg [a]: delay=-1 out of range (0 to 10000 ms), ignored\n"
         "pic.cfg [a]: delay=-2 out of range (0 to 10000 ms), ignored\n"
         "pic.cfg [a]: delay gives no programming time, chip type not offered\n",
         {}, {}},
        {"[a]\r\nfamily=4\r\neeprom=7f\r\ndelay=4,0,12\r\n[b]\r\nfamily=1\r\ndelay=5,0,6\r\n",
         "pic.cfg [a]: delay gives no EEPROM time, chip type not offered\n", {"b"}, {5, 0, 6}},
        {"[a]\r\nfamily=3\r\nprogram=7fff\r\n", "pic.cfg [a]: delay gives no programming time, chip type not offered\n",
         {}, {}},
        {"[a]\r\nfamily=3\r\ndelay=2,6\r\n", "pic.cfg [a]: delay gives no erase time, chip type not offered\n", {},
         {}},
        // An EEPROM beyond the family's is refused first: the type then has none and needs no time for it.
        {"[a]\r\nfamily=1\r\neeprom=100\r\ndelay=2,0,3\r\n",
         "pic.cfg [a]: eeprom=100 out of range for family 1, ignored\n", {"a"}, {2, 0, 3}},
        // A family the program does not know runs nothing: its section is offered as it is.
        {"[a]\r\nfamily=9\r\n", "", {"a"}, {0, 0, 0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pic);
        Loaded result = load(dir, kVddvar, c.pic);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, c.output);
        // ASSERT, because the lines below index the table by this count.
        ASSERT_EQ(result.table.count, static_cast<int>(c.offered.size()));
        // Slots start at 1, hence the shift by one. In the second case [a] is dropped and b, the
        // second section, must be found in slot 1.
        for (size_t i = 0; i < c.offered.size(); ++i) EXPECT_EQ(result.table.slot[i + 1].name, c.offered[i]);
        // The slot behind the last type has to look unused again. Moving the types up without
        // resetting it would leave a second copy of the last one there.
        const ChipDefinition& gone = result.table.slot[result.table.count + 1];
        EXPECT_STREQ(gone.name, "PIC not define!");
        EXPECT_EQ(gone.delay[0], 0);
        // Without an offered type slot 1 is unused and there are no delays to compare.
        if (c.offered.empty()) continue;
        const int* d = result.table.slot[1].delay;
        EXPECT_EQ(std::vector<int>(d, d + 3), c.delays);
    }
}

TEST(Settings, SectionsBeyondTheTableFillItOnly) {
    std::string pic;
    // This writes two sections more than fit, since slot 0 takes none. Each section's family
    // equals its number, so a slot shows which section filled it, and the delays keep types of
    // known families from being dropped.
    for (int i = 1; i <= kChipSlots + 1; ++i) pic += "[c" + std::to_string(i) + "]\r\nfamily=" + std::to_string(i) + "\r\ndelay=1,1,1\r\n";
    TempDir dir;
    Loaded result = load(dir, "", pic.c_str());
    EXPECT_TRUE(result.ok);
    const int last = kChipSlots - 1;
    EXPECT_EQ(result.table.count, last);
    // The last slot keeps the section that first filled it; the surplus ones do not overwrite it.
    EXPECT_STREQ(result.table.slot[last].name, ("c" + std::to_string(last)).c_str());
    EXPECT_EQ(familyCode(result.table.slot[last].family), last);
    // Nor do they start again at the beginning of the table.
    EXPECT_STREQ(result.table.slot[1].name, "c1");
}

TEST(Settings, CountBelowConfigurationAreaMeansNoCounterAndWarns) {
    TempDir dir;
    // count is hexadecimal, so 10 is 0x10 and lies below 0x2000. An explicit count=0 means no
    // counter as well but brings no warning, which the exact output below confirms.
    Loaded result = load(dir, "", "[16F84]\r\ncount=10\r\n[16F628]\r\ncount=2100\r\n[12F629]\r\ncount=0\r\n");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.table.slot[1].count, 0);
    EXPECT_EQ(result.table.slot[2].count, 0x2100);
    EXPECT_EQ(result.table.slot[3].count, 0);
    EXPECT_EQ(result.output, "16f84: count below 0x2000, no cycle counter used\n");
}

// Families 5 to 7 are checked as 14-bit parts; the keys of their newer words and rows
// outside what such a part can have are refused, one line each.
TEST(Settings, NewerPartKeysOutOfRangeAreIgnoredWithALine) {
    struct Case {
        const char* pic;
        const char* output;
        // The values expected in the slot after loading, in this order. A refused key leaves its
        // default, which is 0 for the first four and 1 for latch.
        int program, config2, mask2, calib, latch;
    } cases[] = {
        {"[a]\r\ndelay=2,5,10\r\nfamily=5\r\nprogram=2000\r\n", "pic.cfg [a]: program=2000 out of range for family 5, ignored\n", 0, 0, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=7\r\nconfig2=2007\r\n", "pic.cfg [a]: config2=2007 out of range for family 7, ignored\n", 0, 0, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=5\r\ncalib=2010\r\n", "pic.cfg [a]: calib=2010 out of range for family 5, ignored\n", 0, 0, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=5\r\nconfig2=2008\r\ncalib=2008\r\n",
         "pic.cfg [a]: calib=2008 is the second configuration word, ignored\n", 0, 0x2008, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=6\r\nmask2=4000\r\n", "pic.cfg [a]: mask2=4000 out of range for family 6, ignored\n", 0, 0, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=6\r\nlatch=6\r\n", "pic.cfg [a]: latch=6 out of range (1 to 32 words, a power of two), ignored\n", 0, 0, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=1\r\nlatch=64\r\n", "pic.cfg [a]: latch=64 out of range (1 to 32 words, a power of two), ignored\n", 0, 0, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=6\r\nlatch=0\r\n", "pic.cfg [a]: latch=0 out of range (1 to 32 words, a power of two), ignored\n", 0, 0, 0, 0, 1},
        {"[a]\r\ndelay=2,5,10\r\nfamily=5\r\nprogram=1fff\r\nlatch=32\r\n", "", 0x1FFF, 0, 0, 0, 32},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pic);
        Loaded result = load(dir, kVddvar, c.pic);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, c.output);
        // A refused key does not remove the type. The delays in each row give it all its times, so
        // it stays in slot 1.
        const ChipDefinition& chip = result.table.slot[1];
        EXPECT_EQ(chip.program, c.program);
        EXPECT_EQ(chip.config2, c.config2);
        EXPECT_EQ(chip.mask2, c.mask2);
        EXPECT_EQ(chip.calib, c.calib);
        EXPECT_EQ(chip.latch, c.latch);
    }
}

TEST(Settings, MissingFiles) {
    TempDir dir;
    // pic.cfg exists here, but the load stops at the missing fenwax.cfg.
    Loaded noFenwax = load(dir, nullptr, "[a]\r\n");
    EXPECT_FALSE(noFenwax.ok);
    EXPECT_EQ(noFenwax.output, "Can't read config information. File fenwax.cfg not found\nRun calibrate program\n"
                               "Looked in: " + dir.path().string() + "/\n");
    // The name is still empty and not the text of an unused slot: the load ended before the table
    // was prepared.
    EXPECT_STREQ(noFenwax.table.slot[1].name, "");

    // A new directory is needed, since the first one already holds a pic.cfg.
    TempDir other;
    Loaded noPic = load(other, "maxerr=2\r\ndelay=7\r\n", nullptr);
    EXPECT_FALSE(noPic.ok);
    EXPECT_EQ(noPic.output, "Can't read config information. File pic.cfg not found\nLooked in: " +
                                other.path().string() + "/\n");
    // fenwax.cfg is read before pic.cfg is opened, so its values are in place although the load as
    // a whole fails.
    EXPECT_EQ(noPic.settings.maxerr, 2);
    EXPECT_EQ(noPic.settings.delay, 7);
    // By this point the table has been prepared, so its slots carry the text for unused ones.
    EXPECT_STREQ(noPic.table.slot[1].name, "PIC not define!");
    EXPECT_EQ(noPic.table.count, 0);
}

// Blanks and the line end are removed, while a tab stays. The characters @, [, ` and { stand
// directly beside the letter ranges in ASCII, so a range that is one too wide would change one of
// them.
TEST(Settings, NormalizeLine) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" Port = 3 7 8\r\n", "port=378\r\n"},
        {"AZaz@[`{\t;", "azaz@[`{\t;"},
    };
    for (const auto& c : cases) {
        // normalizeLine works in place, so each literal is first copied into a writable buffer of
        // line size.
        char line[kLineLength + 1];
        snprintf(line, sizeof line, "%s", c.in);
        normalizeLine(line);
        EXPECT_STREQ(line, c.out) << c.in;
    }
}

// The selected slot is the chip definition the operations then work with, addresses included.
TEST(Settings, SelectChipPicksTheSlotWithItsAddressesAndAnnounces) {
    ChipTable table;
    snprintf(table.slot[2].name, kNameLength, "16f628");
    // Slot 2 is filled by hand, without a load, so the test depends on selectChip alone.
    table.slot[2].program = 0x7FF;
    table.slot[2].eeprom = 0x7F;
    CommandLine line;
    testing::internal::CaptureStdout();
    selectChip(table, 2, line);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "16f628 is select\n");
    // The selection is kept as an index and not as a copy, so the chip's data is looked up in the
    // table each time and the table has to stay alive and in the same order.
    EXPECT_EQ(line.selectedChip, 2);
    const ChipDefinition& chip = table.slot[line.selectedChip];
    EXPECT_EQ(chip.program, 0x7FF);
    EXPECT_EQ(chip.eeprom, 0x7F);
}

}  // namespace
