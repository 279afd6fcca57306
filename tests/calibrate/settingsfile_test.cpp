// fenwax.cfg as the calibration rewrites it: the keys it owns replaced, every other line kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "calibrate/SettingsFile.h"
#include "support/Harness.h"

namespace {

using namespace testing_support;

// Leaves access unset, which makes the rewrite keep an existing access line and add none of its
// own; a test that wants one sets it on its copy.
CalibratedSettings calibrated() {
    CalibratedSettings s;
    s.port = 0x278;
    s.delay = 7;
    // Slot 0 is not written to the file: the vddvar line starts with 58, the code at index 1.
    const int codes[kVddCount] = {0, 58, 73, 88, 102, 117, 131, 146, 160};
    std::copy(std::begin(codes), std::end(codes), s.vddvar);
    s.date = "2024-05-01 14:03";
    s.readings = {{60, 2.067}, {120, 4.107}, {180, 6.214}};
    return s;
}

// The first line of readings holds two of them and the third goes on a line of its own, which
// repeats the "; tolbrun-calibrate" start so that it too is a comment.
const char kStamp[] =
    "; tolbrun-calibrate 2024-05-01 14:03: port, delay, vddvar\r\n"
    "; tolbrun-calibrate meter readings (code=volts): 60=2.067 120=4.107\r\n"
    "; tolbrun-calibrate 180=6.214\r\n";
// The port is written in hex without a prefix (0x278 becomes 278), the delay and the codes in
// decimal.
const char kNewKeys[] = "port=278\r\ndelay=7\r\nvddvar=58,73,88,102,117,131,146,160\r\n";

TEST(SettingsFile, KeepsOtherKeysAndCommentsInPlace) {
    // Keys match in any case and with blanks around and inside the value, as "Port = 3 7 8" shows.
    // A semicolon after leading blanks does not make a comment, so that line counts as the delay
    // key and is replaced.
    const std::string old =
        "; my board\r\nPort = 3 7 8\r\nmaxerr=9\r\n  ;not a comment: delay=3\r\ndumpsize=16\r\n"
        "vddvar=1,2,3\r\naccess=library:libsimboard.so\r\ntrace=t.vcd\r\n";
    // Each new value takes the place of its old line, and the stamp goes directly before the first
    // line replaced.
    EXPECT_EQ(rewrittenSettings(old, calibrated()),
              std::string("; my board\r\n") + kStamp +
                  "port=278\r\nmaxerr=9\r\ndelay=7\r\ndumpsize=16\r\nvddvar=58,73,88,102,117,131,146,160\r\n"
                  "access=library:libsimboard.so\r\ntrace=t.vcd\r\n");
}

// A later line of a key would win when tolbrun reads the file: it goes.
TEST(SettingsFile, LaterLinesOfAReplacedKeyGo) {
    // lptport counts as another name of port, so it is the later line that goes. The keys the file
    // lacks, delay and vddvar, are added at the end.
    const std::string old = "port=378\r\nlptport=3bc\r\nmaxerr=2\r\n";
    EXPECT_EQ(rewrittenSettings(old, calibrated()),
              std::string(kStamp) + "port=278\r\nmaxerr=2\r\ndelay=7\r\nvddvar=58,73,88,102,117,131,146,160\r\n");
}

TEST(SettingsFile, AnEarlierStampGoesAndLineEndsFollowTheFile) {
    // No line here holds an owned key, so stamp and keys are appended; the last line has no line
    // end and must get one first, or the stamp would run on from "maxerr=3".
    const std::string old = "; tolbrun-calibrate 2020-01-01 00:00: port, delay, vddvar\n; mine\nmaxerr=3";
    CalibratedSettings s = calibrated();
    s.readings.resize(1);
    EXPECT_EQ(rewrittenSettings(old, s),
              "; mine\nmaxerr=3\n; tolbrun-calibrate 2024-05-01 14:03: port, delay, vddvar\n"
              "; tolbrun-calibrate meter readings (code=volts): 60=2.067\n"
              "port=278\ndelay=7\nvddvar=58,73,88,102,117,131,146,160\n");
}

TEST(SettingsFile, NamedAccessReplacesTheOldOne) {
    CalibratedSettings s = calibrated();
    s.access = "ppdev:/dev/parport1";
    EXPECT_EQ(rewrittenSettings("access=direct\r\n", s),
              std::string(kStamp) + "access=ppdev:/dev/parport1\r\n" + kNewKeys);
    // An empty file gets CRLF line ends, and access comes last among the added keys.
    EXPECT_EQ(rewrittenSettings("", s), std::string(kStamp) + kNewKeys + "access=ppdev:/dev/parport1\r\n");
}

// tolbrun reads a line in pieces of 79 characters: a key in the tail of a long comment counts.
TEST(SettingsFile, KeyInTheTailOfALongCommentIsReplaced) {
    // The semicolon and 78 letters fill exactly one piece, so "port=3bc" starts the next. The
    // whole line is replaced, comment included.
    const std::string comment = ";" + std::string(78, 'x');
    const std::string old = comment + "port=3bc\r\nmaxerr=1\r\n";
    EXPECT_EQ(rewrittenSettings(old, calibrated()),
              std::string(kStamp) + "port=278\r\nmaxerr=1\r\ndelay=7\r\nvddvar=58,73,88,102,117,131,146,160\r\n");
}

TEST(SettingsFile, WritingKeepsTheOldFileAsBackup) {
    TempDir dir;
    // The directory is passed with its trailing slash.
    const std::string directory = dir.path().string() + "/";
    ASSERT_TRUE(writeSettingsFile(directory, "first\r\n"));
    EXPECT_EQ(readFile(dir / "fenwax.cfg"), "first\r\n");
    // With no earlier file there is nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(dir / "fenwax.cfg.bak"));
    ASSERT_TRUE(writeSettingsFile(directory, "second\r\n"));
    EXPECT_EQ(readFile(dir / "fenwax.cfg"), "second\r\n");
    EXPECT_EQ(readFile(dir / "fenwax.cfg.bak"), "first\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "fenwax.cfg.new"));
    // A later calibration keeps the first original.
    ASSERT_TRUE(writeSettingsFile(directory, "third\r\n"));
    EXPECT_EQ(readFile(dir / "fenwax.cfg"), "third\r\n");
    EXPECT_EQ(readFile(dir / "fenwax.cfg.bak"), "first\r\n");
}

// The shipped file's note that it is still to be calibrated goes; its other comments stay.
TEST(SettingsFile, TheToBeCalibratedNoteGoes) {
    const std::string shipped = readFile(std::string(TOLBRUN_SOURCE_DIR) + "/packaging/fenwax.cfg");
    // Without this check the searches below would pass on a shipped file that never held the note.
    ASSERT_NE(shipped.find("; TO BE CALIBRATED"), std::string::npos);
    const std::string text = rewrittenSettings(shipped, calibrated());
    EXPECT_EQ(text.find("CALIBRATED"), std::string::npos) << text;
    EXPECT_EQ(text.find("run tolbrun-calibrate"), std::string::npos) << text;
    // rfind from position 0 can match only at the start, so this tests that the text begins with
    // these two lines.
    EXPECT_EQ(text.rfind("; fenwax.cfg: the settings of one programmer board on this PC.\r\n; port     base", 0), 0u)
        << text;
    EXPECT_NE(text.find("\r\n;          library:PATH, or on Windows inpout"), std::string::npos) << text;
    // The note ends at the first comment that is not indented: y and z go with it, while the
    // indented line under "; mine" stays.
    EXPECT_EQ(rewrittenSettings("; TO BE CALIBRATED: x\r\n;   y\r\n;   z\r\n; mine\r\n;   kept\r\n", calibrated()),
              std::string("; mine\r\n;   kept\r\n") + kStamp + kNewKeys);
}

TEST(SettingsFile, UnwritableDirectoryFailsAndLeavesNothing) {
    TempDir dir;
    // A missing directory is a plain false return, and the writer does not create it.
    EXPECT_FALSE(writeSettingsFile((dir / "missing").string() + "/", "text\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
