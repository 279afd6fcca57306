// The real binary on the simulated board behind an FT232H (access=ftdi, the stand-in of
// libftdi1 as ftdilib=): the same console, board log and trace edges as through the port
// library; each failure of the adapter in one line with its status.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/ExitStatus.h"
#include "support/Harness.h"

#ifdef SIMFTDI_LIBRARY

using testing_support::fixture;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;

namespace {

// Takes the place of the line "Using port 0x378" when the expected output is built from the port
// run, so it has to end in the same newline. The adapter selection cases also reuse it.
constexpr char kUsing[] = "Using FT232H, serial FT6X9Q2B\n";

// One run of the program: chip and wiring go into simboard.cfg, hex names the fixture that is
// copied to prog.hex (so args must say "prog"), and input is typed at the console.
struct Session {
    const char* name;
    const char* chip;
    int wiring;
    const char* hex;
    std::vector<std::string> args;
    const char* input;
};

// gtest finds this by argument-dependent lookup and shows the name in failure messages instead of
// the bytes of the struct.
void PrintTo(const Session& s, std::ostream* out) { *out << s.name; }

// One installation on the board, through the port library or the adapter.
class Bench {
public:
    // Prepares all files before the first run: the board's settings with extra as the last lines,
    // the HEX file, and a trace setting appended to the configuration that the installation
    // already has. useAdapter comes last, so it finds that configuration complete.
    Bench(const Session& s, bool adapter, const std::string& extra = "") {
        writeFile(inst / "simboard.cfg", std::string("chip=") + s.chip + "\nwiring=" + std::to_string(s.wiring) +
                                             "\nport=378\nstate=simchip.hex\nlog=simboard.log\n"
                                             "vdd=58,73,88,102,117,131,146,160\n" + extra);
        writeFile(inst / "prog.hex", readFile(fixture(s.hex)));
        writeFile(inst / "fenwax.cfg", readFile(inst / "fenwax.cfg") + "\ntrace=trace.vcd\n");
        if (adapter) testing_support::useAdapter(inst);
    }
    RunResult run(const Session& s) const { return inst.run(s.args, s.input); }
    // The log without its time stamps and measured waits.
    std::string log() const {
        // The first pattern also takes the line break in front of a stamp, and "$1" puts it back,
        // so "\n  12.5 ms  power on" becomes "\npower on" and the lines stay apart. "waits 3.2 ms"
        // becomes "waits #": the wait must still be there, but its length may differ between the
        // two routes.
        static const std::regex stamp("(^|\n) *[0-9]+\\.[0-9]+ ms  "), waits("waits [0-9.]+ ms");
        return std::regex_replace(std::regex_replace(readFile(inst / "simboard.log"), stamp, "$1"), waits, "waits #");
    }
    // The trace's value changes in order, without their times.
    std::string edges() const {
        // In a VCD file a line such as "#1200" is the time of the changes below it. Dropping these
        // lines leaves the order of the edges, which has to agree although the adapter's timing
        // differs.
        static const std::regex times("#[0-9]+\n");
        return std::regex_replace(readFile(inst / "trace.vcd"), times, "");
    }

    // Declared last, yet constructed before the constructor's body, which writes into it. Each
    // Bench has its own, so two benches in one test do not share chip state, log or trace.
    Installation inst{true};
};

// "Total write time: 0 min 3 sec" becomes "Total write time: #"; the label survives, so a missing
// line still shows as a difference.
std::string withoutTimes(const std::string& output) {
    static const std::regex times("(Total (write|verify) time: )[0-9]+ min [0-9]+ sec");
    return std::regex_replace(output, times, "$1#");
}

class ThroughTheAdapter : public testing::TestWithParam<Session> {};

// The port run serves as the reference: its output, with the line that names the port exchanged,
// is what the adapter run must print. Board log and trace are then compared, so a difference that
// the console does not show is found too.
TEST_P(ThroughTheAdapter, ShowsWhatThePortLibraryShows) {
    const Session& s = GetParam();
    Bench port(s, false), adapter(s, true);
    const RunResult viaPort = port.run(s), viaAdapter = adapter.run(s);
    EXPECT_EQ(viaAdapter.status, viaPort.status);
    // Without this, two runs that fail in the same way would count as equal.
    EXPECT_EQ(viaPort.status, 0) << viaPort.output;
    std::string expected = withoutTimes(viaPort.output);
    // "Using port 0x378\n" is 17 characters long, the count replaced below. The assertion has to
    // stop the test when the line is absent, because replace() at npos throws.
    const size_t at = expected.find("Using port 0x378\n");
    ASSERT_NE(at, std::string::npos) << expected;
    expected.replace(at, 17, kUsing);
    EXPECT_EQ(withoutTimes(viaAdapter.output), expected);
    EXPECT_EQ(adapter.log(), port.log());
    EXPECT_EQ(adapter.edges(), port.edges());
    // The logs may be equal and both report a violation; since they are compared above, checking
    // one covers the other.
    EXPECT_EQ(adapter.log().find("VIOLATION"), std::string::npos) << adapter.log();
}

// The first three write and verify as a batch and need no input. The last has neither /P nor /V,
// so its commands come from the prompt: "ea", then "q" to end the program. The names become part
// of the test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Chips, ThroughTheAdapter,
    testing::Values(Session{"WriteVerify16F84A", "16f84a", 1, "blink84", {"prog", "/16f84a", "/P", "/V"}, ""},
                    Session{"WriteVerify12F675", "12f675", 1, "blink675", {"prog", "/12f675", "/P", "/V"}, ""},
                    Session{"WriteVerify18F452", "18f452", 2, "blink452", {"prog", "/18f452", "/P", "/V"}, ""},
                    Session{"EraseAll12F675", "12f675", 1, "blink675", {"prog", "/12f675"}, "ea\nq\n"}),
    [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

// The session of the tests below: a write without /V, on a new bench each time.
const Session kWrite{"Write", "16f84a", 1, "blink84", {"prog", "/16f84a", "/P"}, ""};

// A start-up that must fail, brought about by a board setting, by the access string, or by both.
struct Refusal {
    const char* name;
    const char* board;    // simboard.cfg lines
    const char* access;   // access= value
    const char* line;     // what is said after "Can not open device driver!"
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class AdapterRefused : public testing::TestWithParam<Refusal> {};

// Nothing reaches the board: it stays unpowered and its state as it was.
TEST_P(AdapterRefused, SaysWhyInOneLineAndEndsTheStartUp) {
    const Refusal& r = GetParam();
    Bench bench(kWrite, true, r.board);
    // Appended behind what the bench has already written, so the file must end in a newline here;
    // otherwise the setting would run on from the last line.
    writeFile(bench.inst / "fenwax.cfg", readFile(bench.inst / "fenwax.cfg") + "access=" + r.access + "\n");
    const RunResult run = bench.run(kWrite);
    EXPECT_EQ(run.status, 2) << run.output;
    // The pattern includes the blank line before the message and the newline after it, so text put
    // between the two or added to the end of the message fails the test.
    EXPECT_NE(run.output.find(std::string("Can not open device driver!\n\n") + r.line + "\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(bench.log().find("power on"), std::string::npos) << bench.log();
}

// NoneWithThatSerial leaves the board's settings alone: its failure comes from a serial number in
// the access string that the simulated adapter does not have. The others change how the simulated
// adapter behaves.
INSTANTIATE_TEST_SUITE_P(
    Failures, AdapterRefused,
    testing::Values(
        Refusal{"NoAdapter", "ftdichip=none\n", "ftdi",
                "No FT232H/FT2232H found (0403:6014, 0403:6010): is the adapter plugged in?"},
        Refusal{"NoneWithThatSerial", "", "ftdi:s:0x0403:0x6014:FT000000",
                "No FTDI adapter matches ftdi:s:0x0403:0x6014:FT000000: is the adapter plugged in?"},
        Refusal{"NoPermission", "ftdifail=permission\n", "ftdi",
                "No permission to use the FTDI adapter (usb_open() failed, error -4): install the udev rule of "
                "the package or join the group plugdev, then plug the adapter in again."},
        Refusal{"HeldByTheSerialDriver", "ftdifail=busy\n", "ftdi",
                "The FTDI adapter is claimed by the kernel's serial driver, which did not release it (unable to "
                "claim usb device. Make sure the default FTDI driver is not in use, error -5): unload it with "
                "'sudo rmmod ftdi_sio' and try again."},
        Refusal{"NoSynchronisation", "ftdifail=nosync\n", "ftdi",
                "The FTDI adapter does not answer in MPSSE mode (synchronisation failed): unplug it, plug it in "
                "again and retry."}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(AdapterLibrary, AMissingLibraryIsNamed) {
    Bench bench(kWrite, true);
    writeFile(bench.inst / "fenwax.cfg", readFile(bench.inst / "fenwax.cfg") + "ftdilib=nothere.so\n");
    const RunResult run = bench.run(kWrite);
    EXPECT_EQ(run.status, 2) << run.output;
    // The setting gives a bare file name, while the message must show it with the installation's
    // directory in front.
    const std::string line = "FTDI library " + (bench.inst / "nothere.so").string() + " cannot be loaded.\n";
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
}

// Without ftdilib= the library is libftdi1's own, which names its package when missing.
TEST(AdapterLibrary, WithoutItsLibraryThePackageIsNamed) {
    // The message can be provoked only where the loader does not find the library, so the test is
    // skipped elsewhere. The handle is closed first, as the probe needs nothing from it.
    if (void* installed = dlopen("libftdi1.so.2", RTLD_LAZY)) {
        dlclose(installed);
        GTEST_SKIP() << "libftdi1 is installed here";
    }
    Bench bench(kWrite, true);
    std::string text = readFile(bench.inst / "fenwax.cfg");
    // Cuts from "ftdilib=" to the end of the file, not just that line, so settings behind it go as
    // well. If the setting were absent, erase() would throw.
    text.erase(text.find("ftdilib="));
    writeFile(bench.inst / "fenwax.cfg", text);
    const RunResult run = bench.run(kWrite);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("FTDI library libftdi1.so.2 cannot be loaded: install the package libftdi1-2.\n"),
              std::string::npos)
        << run.output;
}

// Covers the plain name and libftdi's device strings: s: with vendor, product and serial, i: with
// vendor and product, d: with bus and device. In the d: case the line shows the string itself in
// place of a chip name.
TEST(AdapterSelection, TheDeviceStringChoosesTheAdapter) {
    struct Case {
        const char* board;
        const char* access;
        const char* line;
    } cases[] = {
        {"ftdichip=ft2232h\n", "ftdi", "Using FT2232H, serial FT6X9Q2B\n"},
        {"ftdichip=ft2232h\nftdiserial=FTB0ARD1\n", "ftdi:s:0x0403:0x6010:FTB0ARD1", "Using FT2232H, serial FTB0ARD1\n"},
        {"", "ftdi:i:0x0403:0x6014", kUsing},
        {"", "ftdi:d:001/004", "Using FTDI adapter d:001/004, serial FT6X9Q2B\n"},
    };
    // A new bench for each case keeps the access lines from piling up in one file and starts from
    // a new chip.
    for (const Case& c : cases) {
        Bench bench(kWrite, true, c.board);
        writeFile(bench.inst / "fenwax.cfg", readFile(bench.inst / "fenwax.cfg") + "access=" + c.access + "\n");
        const RunResult run = bench.run(kWrite);
        EXPECT_EQ(run.status, 0) << c.access << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << c.access << run.output;
    }
}

// The board went without power after it last had it, and the port was closed.
void expectPoweredDown(const std::string& log) {
    // The search starts at the last "power on", so a power-off from an earlier cycle does not
    // count. A failed assertion leaves this function only; the calling test goes on.
    const size_t on = log.rfind("power on");
    ASSERT_NE(on, std::string::npos) << log;
    EXPECT_NE(log.find("power off", on), std::string::npos) << log;
    EXPECT_NE(log.find("totals:", on), std::string::npos) << log;
}

// Pulled out during the write: the pull-downs of the switch lines take the power away; the
// write stops with the port-failure line and status.
TEST(AdapterLost, UnpluggedDuringAWriteStopsItPoweredDown) {
    Bench bench(kWrite, true, "ftdiunplug=30000\n");
    const RunResult run = bench.run(kWrite);
    EXPECT_EQ(run.status, kExitPortLost) << run.output;
    const size_t writing = run.output.find("Programming/Verifying...");
    const size_t failed = run.output.find("\nPort access failed, operation stopped: USB device unavailable\n");
    ASSERT_NE(failed, std::string::npos) << run.output;
    // If the progress text is missing, writing is npos, the largest value, and this comparison
    // fails as well.
    EXPECT_LT(writing, failed) << run.output;
    EXPECT_EQ(run.output.find("Writing complete."), std::string::npos) << run.output;
    expectPoweredDown(bench.log());
}

// An answer short: the write stops; the adapter still answers, so the program powers the
// board down itself.
TEST(AdapterLost, AShortAnswerStopsTheWriteAndTheBoardIsPoweredDown) {
    Bench bench(kWrite, true, "ftdishort=30000\n");
    const RunResult run = bench.run(kWrite);
    EXPECT_EQ(run.status, kExitPortLost) << run.output;
    // Matched up to "sent " only; the rest of the line is left open.
    EXPECT_NE(run.output.find("\nPort access failed, operation stopped: USB adapter sent "), std::string::npos)
        << run.output;
    const std::string log = bench.log();
    expectPoweredDown(log);
    // The log words a power-off differently when closing the port caused it. Its absence shows
    // that power was taken away while the port was still open.
    EXPECT_EQ(log.find("power off (port closed)"), std::string::npos) << log;
}

}  // namespace

#endif
