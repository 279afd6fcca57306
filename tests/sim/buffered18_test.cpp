// The PIC18 parts with the two-register erase and the 32-byte buffer (18F2455/2550/4455/4550,
// 18F2420/2520/4420/4520), each driven by the real binary with the shipped pic.cfg on the
// simulated board: written from its gpasm program and verified, shown, erased, read back,
// refused in the wrong socket, interrupted.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "HexText.h"
#include "ops/dd_support.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace {

using testing_support::HexBytes;
using testing_support::Installation;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::writeFile;
namespace fs = std::filesystem;

constexpr long kConfig = 0x300000;
constexpr long kId = 0x200000;
constexpr long kEeprom = 0xF00000;
constexpr int kConfigBytes = 14;
constexpr int kIcprt = 0x20;  // CONFIG4L bit 5: kept clear on the 28- and 40-pin parts

using ConfigBytes = std::array<int, kConfigBytes>;

// The settable bits pic.cfg gives and the erased bytes of the part's sheet.
constexpr ConfigBytes k2455Mask = {0x3F, 0xCF, 0x3F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x07, 0xC0, 0x07, 0xE0, 0x07, 0x40};
constexpr ConfigBytes k2550Mask = {0x3F, 0xCF, 0x3F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr ConfigBytes k2420Mask = {0x00, 0xCF, 0x1F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr ConfigBytes k2520Mask = {0x00, 0xCF, 0x1F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr ConfigBytes k2455Erased = {0x00, 0x05, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x07, 0xC0, 0x07, 0xE0, 0x07, 0x40};
constexpr ConfigBytes k2550Erased = {0x00, 0x05, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr ConfigBytes k2420Erased = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr ConfigBytes k2520Erased = {0x00, 0x07, 0x1F, 0x1F, 0x00, 0x83, 0x85, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};

struct Part {
    const char* name;
    long program;        // last program address
    int devid;           // revision bits 0
    int revisionBits;    // of the device ID
    const char* other;   // a part whose ID the type refuses
    int otherDevid;
    const ConfigBytes& mask;
    const ConfigBytes& erased;
};

void PrintTo(const Part& part, std::ostream* os) { *os << part.name; }

const Part kParts[] = {
    {"18f2455", 0x5FFF, 0x1260, 0x1F, "18f2550", 0x1240, k2455Mask, k2455Erased},
    {"18f2550", 0x7FFF, 0x1240, 0x1F, "18f2455", 0x1260, k2550Mask, k2550Erased},
    {"18f4455", 0x5FFF, 0x1220, 0x1F, "18f4550", 0x1200, k2455Mask, k2455Erased},
    {"18f4550", 0x7FFF, 0x1200, 0x1F, "18f4455", 0x1220, k2550Mask, k2550Erased},
    {"18f2420", 0x3FFF, 0x1140, 0x0F, "18f2520", 0x1100, k2420Mask, k2420Erased},
    {"18f2520", 0x7FFF, 0x1100, 0x0F, "18f2420", 0x1140, k2520Mask, k2520Erased},
    {"18f4420", 0x3FFF, 0x10C0, 0x0F, "18f4520", 0x1080, k2420Mask, k2420Erased},
    {"18f4520", 0x7FFF, 0x1080, 0x0F, "18f4420", 0x10C0, k2520Mask, k2520Erased},
};

std::string hex(const char* format, long value) {
    char text[48];
    snprintf(text, sizeof text, format, value);
    return text;
}

// One installation holding the part in the simulated socket (pinout 2).
class Socket {
public:
    explicit Socket(const Part& part, const std::string& board = "") : part(part) {
        useBoard(board);
        fs::copy_file(testing_support::fixture(std::string("part_") + part.name), inst / "prog.hex");
        file = testing_support::readHexFile(inst / "prog.hex");
    }
    // The simulated board as the shipped one, with another chip or factory values.
    void useBoard(const std::string& extra, const char* chip = nullptr) const {
        writeFile(inst / "simboard.cfg", std::string("chip=") + (chip ? chip : part.name) +
                                             "\nwiring=2\nport=378\nstate=simchip.hex\nlog=simboard.log\n"
                                             "vdd=58,73,88,102,117,131,146,160\n" + extra);
    }
    RunResult batch(const std::vector<std::string>& switches, const std::string& hexFile = "prog.hex") const {
        std::vector<std::string> args = {hexFile, std::string("/") + part.name};
        args.insert(args.end(), switches.begin(), switches.end());
        return inst.run(args);
    }
    RunResult typed(const std::string& commands) const { return inst.run({"prog.hex", std::string("/") + part.name}, commands); }

    // A byte of the chip: the state file leaves erased program and EEPROM bytes out.
    int chipByte(long address) const {
        const HexBytes state = testing_support::readHexFile(inst / "simchip.hex");
        return state.count(address) ? state.at(address) : 0xFF;
    }
    HexBytes chip() const { return testing_support::readHexFile(inst / "simchip.hex"); }
    std::string log() const { return readFile(inst / "simboard.log"); }
    long total(const char* name) const { return testing_support::boardLogTotal(inst / "simboard.log", name); }
    void expectNoViolation() const {
        EXPECT_EQ(log().find("VIOLATION"), std::string::npos) << log().substr(0, 4000);
        EXPECT_EQ(total("violations"), 0);
    }

    // What configuration byte j of a chip the file was written to holds in the settable bits.
    int expectedConfig(int j) const {
        const long address = kConfig + j;
        return (file.count(address) ? file.at(address) : part.erased[j]) & part.mask[j];
    }

    // The chip holds every byte of the file, the configuration under the masks with the bytes
    // the file leaves out at their erased values, ICPRT clear.
    void expectChipHoldsFile() const {
        const HexBytes held = chip();
        auto at = [&](long address) { return held.count(address) ? held.at(address) : 0xFF; };
        for (const auto& [address, value] : file) {
            if (address < kConfig || address >= kConfig + kConfigBytes) {
                EXPECT_EQ(at(address), value) << hex("at 0x%06lX", address);
            }
        }
        for (int j = 0; j < kConfigBytes; ++j)
            EXPECT_EQ(at(kConfig + j) & part.mask[j], expectedConfig(j)) << hex("at 0x%06lX", kConfig + j);
        EXPECT_EQ(at(kConfig + 6) & kIcprt, 0) << "ICPRT";
    }

    // Program memory, EEPROM and ID bytes read erased; the configuration holds its erased bytes.
    void expectErased() const {
        const HexBytes held = chip();
        for (const auto& [address, value] : held) {
            if (address >= kConfig && address < kConfig + kConfigBytes) {
                EXPECT_EQ(value, part.erased[address - kConfig]) << hex("at 0x%06lX", address);
            } else if (address <= part.program || (address >= kId && address < kId + 8) || address >= kEeprom) {
                EXPECT_EQ(value, 0xFF) << hex("at 0x%06lX", address);
            }
        }
    }

    const Part& part;
    Installation inst;
    HexBytes file;
};

class Buffered18 : public testing::TestWithParam<Part> {};

// /P /V: written and verified at every step, no violation, the chip holding the file.
TEST_P(Buffered18, WrittenAndVerifiedHoldsTheFile) {
    Socket socket(GetParam());
    const RunResult r = socket.batch({"/P", "/V"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Checking config memory  - complete!\n"), std::string::npos) << r.output;
    socket.expectNoViolation();
    socket.expectChipHoldsFile();
}

// V and VE find the file; R, D, I and C show what the chip holds; W writes it again.
TEST_P(Buffered18, CommandsShowTheWrittenChip) {
    const Part& part = GetParam();
    Socket socket(part);
    ASSERT_EQ(socket.batch({"/P"}).status, 0);
    const long top = part.program - 15;
    const RunResult r = socket.typed(hex("v\nve\nr%lx,", top) + hex("%lx\nd0,7\ni\nc\nw\nq\n", part.program));
    const std::vector<std::string> outputs = dd::commandOutputs(r.output);
    ASSERT_EQ(outputs.size(), 7u) << r.output;
    for (int k : {0, 1, 6}) {
        EXPECT_EQ(outputs[k].find("Error"), std::string::npos) << outputs[k];
        EXPECT_NE(outputs[k].find("Done."), std::string::npos) << outputs[k];
    }
    EXPECT_NE(outputs[1].find("Vdd = 4.0\n"), std::string::npos) << outputs[1];

    std::string dump = dd::row(static_cast<int>(top));
    for (long a = top; a <= part.program; ++a) {
        const int value = socket.file.count(a) ? socket.file.at(a) : 0xFF;
        dump += value == 0xFF ? ".. " : hex("%02X ", value);
    }
    EXPECT_EQ(outputs[2], dump + "\n");
    std::string eeprom = dd::row(0);
    for (long e = 0; e < 3; ++e) eeprom += hex("%02X ", socket.file.at(kEeprom + e));
    EXPECT_EQ(outputs[3], eeprom + "FF FF FF FF FF \n");
    for (long a = kId; a < kId + 8; ++a)
        EXPECT_NE(outputs[4].find(hex("%06lX: ", a) + hex("%02lx ", socket.chipByte(a))), std::string::npos) << outputs[4];
    for (long a = kConfig; a < kConfig + kConfigBytes; ++a)
        EXPECT_NE(outputs[5].find(hex("%06lX: ", a) + hex("%02lx ", socket.chipByte(a))), std::string::npos) << outputs[5];
    EXPECT_NE(outputs[5].find(hex("DevID1: %02lx ", part.devid & 0xFF)), std::string::npos) << outputs[5];
    EXPECT_NE(outputs[5].find(hex("DevID2: %02lx ", part.devid >> 8)), std::string::npos) << outputs[5];
    socket.expectNoViolation();
    socket.expectChipHoldsFile();
}

// ED takes the EEPROM, EP program memory, EA the rest; then B and /B find the chip blank,
// with the configuration at its erased bytes.
TEST_P(Buffered18, ErasesTakeWhatEachNames) {
    const Part& part = GetParam();
    Socket socket(part);
    ASSERT_EQ(socket.batch({"/P"}).status, 0);
    const RunResult notBlank = socket.batch({"/B"});
    EXPECT_EQ(notBlank.status, 1) << notBlank.output;
    EXPECT_NE(notBlank.output.find("Reading complete.\nNot blank 0x000000: 0x"), std::string::npos) << notBlank.output;

    ASSERT_EQ(socket.typed("ed\nq\n").status, 0);
    EXPECT_EQ(socket.chipByte(kEeprom), 0xFF);
    EXPECT_EQ(socket.chipByte(0), socket.file.at(0));
    EXPECT_EQ(socket.chipByte(part.program), socket.file.at(part.program));

    const RunResult ep = socket.typed("ep\nq\n");
    EXPECT_NE(ep.output.find("Erasing program and config memory...Erasing Boot Block...done\r\n"), std::string::npos)
        << ep.output;
    EXPECT_NE(ep.output.find(hex("Erasing Block   #%ld...done\r\ndone\r\n", (part.program + 1) / 0x2000 - 1)),
              std::string::npos)
        << ep.output;
    EXPECT_EQ(socket.chipByte(0), 0xFF);
    EXPECT_EQ(socket.chipByte(part.program), 0xFF);
    EXPECT_EQ(socket.chipByte(kId), socket.file.at(kId));
    EXPECT_EQ(socket.chipByte(kConfig + 1) & part.mask[1], socket.expectedConfig(1));

    const RunResult ea = socket.typed("ea\nb\nq\n");
    EXPECT_NE(ea.output.find("Erasing all memory...done\r\n"), std::string::npos) << ea.output;
    EXPECT_NE(ea.output.find("Chip is blank.\n"), std::string::npos) << ea.output;
    socket.expectErased();
    const RunResult blank = socket.batch({"/B"});
    EXPECT_EQ(blank.status, 0) << blank.output;
    EXPECT_NE(blank.output.find("Reading complete.\nChip is blank.\n"), std::string::npos) << blank.output;
    socket.expectNoViolation();
}

// A file without configuration leaves the chip's at its erased bytes, which verify then
// expects; bits outside the masks (ICPRT among them) keep their erased values.
TEST_P(Buffered18, ConfigurationTheFileLeavesOutKeepsItsErasedValue) {
    const Part& part = GetParam();
    Socket socket(part);
    HexBytes program = socket.file;
    for (long a = kConfig; a < kConfig + kConfigBytes; ++a) program.erase(a);
    writeFile(socket.inst / "noconfig.hex", hexText(program));
    RunResult r = socket.batch({"/P", "/V"}, "noconfig.hex");
    EXPECT_EQ(r.status, 0) << r.output;
    for (int j = 0; j < kConfigBytes; ++j) EXPECT_EQ(socket.chipByte(kConfig + j), part.erased[j]) << j;

    ASSERT_EQ(socket.batch({"/P"}).status, 0);  // CONFIG1H as the gpasm program sets it
    r = socket.batch({"/V"}, "noconfig.hex");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(hex("\nError 0x300001.  Expected: 0x%02lX  Actual: ", part.erased[1]) +
                            hex("0x%02lX\r\n", socket.file.at(kConfig + 1) & part.mask[1])),
              std::string::npos)
        << r.output;

    HexBytes withIcprt = socket.file;
    withIcprt[kConfig + 6] |= kIcprt;
    writeFile(socket.inst / "icprt.hex", hexText(withIcprt));
    r = socket.batch({"/P", "/V"}, "icprt.hex");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(socket.chipByte(kConfig + 6), socket.file.at(kConfig + 6) & ~kIcprt);
    socket.expectNoViolation();
}

// /R: the saved file verifies, and writes an erased chip of the same part to the same memory.
TEST_P(Buffered18, SavedFileWritesTheSameChip) {
    const Part& part = GetParam();
    Socket original(part);
    ASSERT_EQ(original.batch({"/P"}).status, 0);
    RunResult r = original.batch({"/R"}, "saved");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Reading complete.\nSaved "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" bytes of program memory, 3 of EEPROM to saved.hex\n"), std::string::npos) << r.output;
    r = original.batch({"/V"}, "saved");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;

    Socket copy(part);
    fs::copy_file(original.inst / "saved.hex", copy.inst / "saved.hex");
    r = copy.batch({"/P"}, "saved");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(copy.chip(), original.chip());
    copy.expectNoViolation();
}

// Another part in the socket is refused before anything is written; another silicon
// revision of the part is the same part. The 18F2420/2520/4420/4520 keep bit 4 of the ID
// for the part: set, the chip is an 18F2423/2523/4423/4523.
TEST_P(Buffered18, DeviceIdRefusesAnotherPartNotAnotherRevision) {
    const Part& part = GetParam();
    Socket socket(part);
    socket.useBoard("", part.other);
    RunResult r = socket.batch({"/P"});
    EXPECT_EQ(r.status, 3) << r.output;  // the wrong chip
    EXPECT_NE(r.output.find(hex("Wrong chip: device ID 0x%04lX, ", part.otherDevid) + part.name +
                            hex(" has 0x%04lX\n", part.devid)),
              std::string::npos)
        << r.output;
    EXPECT_NE(socket.log().find("words programmed 0, erases 0,"), std::string::npos) << socket.log();

    socket.useBoard(hex("revision=%lx\n", part.revisionBits));
    r = socket.batch({"/P", "/V"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Wrong chip"), std::string::npos) << r.output;
    socket.expectChipHoldsFile();

    if (part.revisionBits == 0x1F) return;
    const int relative = part.devid | 0x10;
    socket.useBoard(hex("devid=%04lx\n", relative));
    r = socket.batch({"/P"});
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find(hex("Wrong chip: device ID 0x%04lX, ", relative) + part.name), std::string::npos)
        << r.output;
}

INSTANTIATE_TEST_SUITE_P(Parts, Buffered18, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part>& info) { return std::string("pic") + info.param.name; });

// Interrupts spread over W, EA and EP: status 130, the board powered down and released, no
// hold or erase cut short.
TEST(Buffered18Interrupted, StopsAtASafePoint) {
    const Part& part = kParts[3];
    for (const char* command : {"w", "ea", "ep"}) {
        Socket socket(part);
        ASSERT_EQ(socket.batch({"/P"}).status, 0);
        auto run = [&] {
            return std::string(command) == "w" ? socket.batch({"/P"}) : socket.typed(std::string(command) + "\nq\n");
        };
        ASSERT_EQ(run().status, 0);
        const long writes = socket.total("port writes");
        for (int k = 1; k <= 5; ++k) {
            const std::string point = "signalwrites=" + std::to_string(writes * k / 6) + "\n";
            SCOPED_TRACE(std::string(command) + " " + point);
            socket.useBoard(point);
            const RunResult r = run();
            EXPECT_EQ(r.status, 130) << r.output;
            EXPECT_NE(r.output.find("\nInterrupted: programmer powered down, port released.\n"), std::string::npos)
                << r.output;
            const std::string text = socket.log();
            const size_t on = text.rfind("power on");
            EXPECT_TRUE(on == std::string::npos || text.find("power off", on) != std::string::npos);
            socket.expectNoViolation();
        }
    }
}

}  // namespace
