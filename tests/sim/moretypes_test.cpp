// The chip types beyond the first nine, each written from its gpasm program with the
// shipped pic.cfg into the simulated part, verified, and shown again with R, D, I and C.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "HexText.h"
#include "ops/dd_support.h"
#include "support/Harness.h"

namespace {

using testing_support::Installation;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

constexpr int kNoId = -1;
// Factory values the board gives a new 16F630/676 (not the board's defaults).
constexpr int kOsccal = 0x3438;
constexpr int kBandgap = 0x1000;

struct Part {
    const char* name;
    int family;
    int wiring;         // pinout in pic.cfg
    const char* delay;  // program word, EEPROM byte, erase
    int program;        // last program address
    int eeprom;         // last EEPROM address, 0 = none
    const char* mask;   // settable configuration bits, as pic.cfg lists them
    int check;
    int devid;          // kNoId: the part has no device ID

    bool pic18() const { return family == 3; }
    bool calibrated() const { return family == 4; }
};

void PrintTo(const Part& part, std::ostream* os) { *os << part.name; }

const char* const k16Kb = "0,27,f,f,0,1,85,0,3,c0,3,e0,3,40";
const char* const k16KbCan = "0,27,f,f,0,0,85,0,3,c0,3,e0,3,40";
const char* const k32KbCan = "0,27,f,f,0,0,85,0,f,c0,f,e0,f,40";
const char* const k18Pin = "0,cf,f,1f,0,80,85,0,3,c0,3,e0,3,40";

const Part kParts[] = {
    {"16f83", 1, 1, "20,20,12", 0x1FF, 0x3F, "3fff", 5, kNoId},
    {"16f84", 1, 1, "20,20,12", 0x3FF, 0x3F, "3fff", 5, kNoId},
    {"16f627", 1, 1, "20,20,20", 0x3FF, 0x7F, "3dff", 5, 0x07A0},
    {"16f870", 1, 2, "10,10,10", 0x7FF, 0x3F, "3bff", 5, 0x0D00},
    {"16f871", 1, 2, "10,10,10", 0x7FF, 0x3F, "3bff", 5, 0x0D20},
    {"16f872", 1, 2, "10,10,10", 0x7FF, 0x3F, "3bff", 5, 0x08E0},
    {"16f873", 1, 2, "10,10,10", 0xFFF, 0x7F, "3bff", 5, 0x0960},
    {"16f874", 1, 2, "10,10,10", 0xFFF, 0x7F, "3bff", 5, 0x0920},
    {"16f876", 1, 2, "10,10,10", 0x1FFF, 0xFF, "3bff", 5, 0x09E0},
    {"16f72", 2, 2, "3,3,35", 0x7FF, 0, "5f", 5, 0x00A0},
    {"16f74", 2, 2, "2,2,35", 0xFFF, 0, "5f", 5, 0x0620},
    {"16f76", 2, 2, "2,2,35", 0x1FFF, 0, "5f", 5, 0x0640},
    {"16f630", 4, 1, "4,8,12", 0x3FF, 0x7F, "1ff", 1, 0x10C0},
    {"16f676", 4, 1, "4,8,12", 0x3FF, 0x7F, "1ff", 1, 0x10E0},
    {"18f242", 3, 2, "2,5,12", 0x3FFF, 0xFF, k16Kb, 5, 0x0480},
    {"18f248", 3, 2, "2,5,12", 0x3FFF, 0xFF, k16KbCan, 5, 0x0800},
    {"18f258", 3, 2, "2,5,12", 0x7FFF, 0xFF, k32KbCan, 5, 0x0840},
    {"18f442", 3, 2, "2,5,12", 0x3FFF, 0xFF, k16Kb, 5, 0x04A0},
    {"18f448", 3, 2, "2,5,12", 0x3FFF, 0xFF, k16KbCan, 5, 0x0820},
    {"18f458", 3, 2, "2,5,12", 0x7FFF, 0xFF, k32KbCan, 5, 0x0860},
    {"18f1220", 3, 1, "2,5,12", 0xFFF, 0xFF, k18Pin, 5, 0x07E0},
    {"18f1320", 3, 1, "2,5,12", 0x1FFF, 0xFF, k18Pin, 5, 0x07C0},
};

std::string hex(const char* format, int value) {
    char text[32];
    snprintf(text, sizeof text, format, value);
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// key -> value of the [NAME] section of a pic.cfg text.
std::map<std::string, std::string> section(const std::string& cfg, const std::string& name) {
    std::map<std::string, std::string> keys;
    std::istringstream in(cfg);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') inside = line == "[" + name + "]";
        const size_t equals = line.find('=');
        if (inside && line[0] != ';' && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// The settable bits of each PIC18 configuration byte, from the mask list.
std::vector<int> maskBytes(const char* list) {
    std::vector<int> bytes;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) bytes.push_back(std::stoi(item, nullptr, 16));
    return bytes;
}

class MoreChipTypes : public testing::TestWithParam<Part> {
protected:
    void SetUp() override {
        const Part& part = GetParam();
        std::string fenwax = readFile(inst / "fenwax.cfg");
        const size_t vdd = fenwax.find("\nvddvar=") + 8;
        writeFile(inst / "simboard.cfg", std::string("chip=") + part.name + "\nwiring=" + std::to_string(part.wiring) +
                                             "\nvdd=" + fenwax.substr(vdd, fenwax.find('\r', vdd) - vdd) +
                                             hex("\nosccal=%04x", kOsccal) + hex("\nbandgap=%04x\n", kBandgap));
        fs::copy_file(testing_support::fixture(std::string("part_") + part.name), inst / "prog.hex");
        file = testing_support::readHexFile(inst / "prog.hex");
    }

    testing_support::RunResult run(const std::vector<std::string>& switches, const std::string& input = "") const {
        std::vector<std::string> args = {"prog.hex", std::string("/") + GetParam().name};
        args.insert(args.end(), switches.begin(), switches.end());
        return inst.run(args, input);
    }
    testing_support::HexBytes chip() const { return testing_support::readHexFile(inst / "simchip.hex"); }
    std::string log() const { return readFile(inst / "simboard.log"); }

    // A 14-bit word or PIC18 byte of the file, or -1.
    int fileCell(uint32_t address) const {
        if (GetParam().pic18()) return file.count(address) ? file.at(address) : -1;
        return testing_support::hexWord(file, address);
    }
    // A 14-bit word of the chip, from its state file.
    int chipWord(uint32_t address) const { return testing_support::hexWord(chip(), address); }
    // What a program dump shows of the written chip from first to last.
    std::string programDump(uint32_t first, uint32_t last) const;
    // What D shows from 0 to 7: the fixtures give three EEPROM bytes.
    std::string eepromDump() const {
        if (!GetParam().eeprom) return std::string("\r\n\a") + GetParam().name + " don't have EEPROM!\r\n";
        std::string text = dd::row(0);
        for (uint32_t e = 0; e < 3; ++e) text += hex("%02X ", fileCell((GetParam().pic18() ? 0xF00000 : 0x2100) + e) & 0xFF);
        return text + "FF FF FF FF FF \n";
    }
    void expectChipHoldsFile() const;
    void expectPic18Shown(const std::string& ids, const std::string& config) const;
    void expect14BitShown(const std::string& ids, const std::string& config) const;

    Installation inst;
    testing_support::HexBytes file;
};

std::string MoreChipTypes::programDump(uint32_t first, uint32_t last) const {
    const Part& part = GetParam();
    std::string text = part.pic18() ? "" : dd::kMovingPointer;
    for (uint32_t address = first; address <= last; ++address) {
        if (address == first || address % (part.pic18() ? 16 : 8) == 0) text += dd::row(static_cast<int>(address));
        int value = fileCell(address);
        if (part.calibrated() && address == static_cast<uint32_t>(part.program)) value = kOsccal;
        if (part.pic18()) text += value < 0 || value == 0xFF ? ".. " : hex("%02X ", value);
        else text += value < 0 || value == 0x3FFF ? ".... " : hex("%04X ", value);
    }
    return text + "\n";
}

void MoreChipTypes::expectChipHoldsFile() const {
    const Part& part = GetParam();
    const auto held = chip();
    const std::vector<int> masks = maskBytes(part.mask);
    for (const auto& [address, value] : file) {
        int mask = 0xFF;
        if (part.pic18() && address >= 0x300000 && address < 0x30000E) mask = masks[address - 0x300000];
        if (!part.pic18() && (address == 0x400E || address == 0x400F)) mask = (masks[0] >> (address & 1) * 8) & 0xFF;
        if (!part.pic18() && (address == 0x4006 || address == 0x4007)) continue;  // the cycle counter
        EXPECT_EQ(held.at(address) & mask, value & mask) << std::hex << "at 0x" << address;
    }
    if (part.pic18()) return;
    EXPECT_EQ(chipWord(0x2003), 1) << "cycle counter after one write";
    EXPECT_EQ(chipWord(0x2006), part.devid == kNoId ? 0x3FFF : part.devid);
    if (part.calibrated()) {
        EXPECT_EQ(chipWord(static_cast<uint32_t>(part.program)), kOsccal);
        EXPECT_EQ(chipWord(0x2007) & 0x3000, kBandgap);
    }
}

// I: the ID bytes of the file; C: the configuration bytes the chip holds and its device ID.
void MoreChipTypes::expectPic18Shown(const std::string& ids, const std::string& config) const {
    EXPECT_EQ(ids.rfind("ID location:\r\n", 0), 0u) << ids;
    for (uint32_t a = 0x200000; a < 0x200008; ++a) {
        const int id = fileCell(a) < 0 ? 0xFF : fileCell(a);
        EXPECT_NE(ids.find(hex("%06X: ", static_cast<int>(a)) + hex("%02x ", id)), std::string::npos) << ids;
    }
    const auto held = chip();
    for (uint32_t a = 0x300000; a < 0x30000E; ++a)
        EXPECT_NE(config.find(hex("%06X: ", static_cast<int>(a)) + hex("%02x ", held.at(a))), std::string::npos) << config;
    EXPECT_NE(config.find(hex("DevID1: %02x ", GetParam().devid & 0xFF)), std::string::npos) << config;
    EXPECT_NE(config.find(hex("DevID2: %02x ", GetParam().devid >> 8)), std::string::npos) << config;
}

// I shows nothing; C the configuration area as the chip holds it, and on family 4 the
// calibration word.
void MoreChipTypes::expect14BitShown(const std::string& ids, const std::string& config) const {
    EXPECT_EQ(ids, "");
    std::string area = "\n2000: ";
    for (uint32_t a = 0x2000; a < 0x2008; ++a) area += chipWord(a) == 0x3FFF ? ".... " : hex("%04X ", chipWord(a));
    area += hex("\n\nConfig word (%04X): ", chipWord(0x2007));
    EXPECT_EQ(config.rfind(area, 0), 0u) << config;
    if (GetParam().calibrated()) {
        EXPECT_NE(config.find(hex("\n\nOSCCAL : %04X\n", kOsccal)), std::string::npos) << config;
    }
}

TEST_P(MoreChipTypes, ShippedSectionHoldsThePartsValues) {
    const Part& part = GetParam();
    auto keys = section(readFile(fs::path(TOLBRUN_SOURCE_DIR) / "examples" / "pic.cfg"), upper(part.name));
    ASSERT_FALSE(keys.empty()) << "no section " << upper(part.name);
    EXPECT_EQ(keys["family"], std::to_string(part.family));
    EXPECT_EQ(keys["pinout"], std::to_string(part.wiring));
    EXPECT_EQ(keys["delay"], part.delay);
    EXPECT_EQ(keys["program"], hex("%x", part.program));
    EXPECT_EQ(keys["eeprom"], hex("%x", part.eeprom));
    EXPECT_EQ(keys["config"], part.pic18() ? "300000" : "2007");
    EXPECT_EQ(keys.count("count") ? keys["count"] : "none", part.pic18() ? "none" : "2003");
    EXPECT_EQ(keys["mask"], part.mask);
    EXPECT_EQ(keys["check"], std::to_string(part.check));
    EXPECT_EQ(keys.count("devid") ? keys["devid"] : "none", part.devid == kNoId ? "none" : hex("%04x", part.devid));
}

// /P /V: the part holds the file (configuration under its mask, the counter word and the
// calibration left to the chip), with no violation logged and no mismatch reported; then R,
// D, I and C show what it holds.
TEST_P(MoreChipTypes, WrittenAndVerifiedThenShown) {
    const auto batch = run({"/P", "/V"});
    EXPECT_EQ(batch.status, 0) << batch.output;
    EXPECT_EQ(batch.output.find("Error"), std::string::npos) << batch.output;
    const std::string events = log();
    EXPECT_EQ(events.find("VIOLATION"), std::string::npos) << events.substr(0, 4000);
    EXPECT_NE(events.find("violations 0,"), std::string::npos);
    expectChipHoldsFile();

    const uint32_t top = static_cast<uint32_t>(GetParam().program);
    const auto shown = run({}, "r0,7\nr" + hex("%x", static_cast<int>(top - 7)) + hex(",%x\n", static_cast<int>(top)) +
                                   "d0,7\ni\nc\nq\n");
    const auto outputs = dd::commandOutputs(shown.output);
    ASSERT_EQ(outputs.size(), 5u) << shown.output;
    EXPECT_EQ(outputs[0], programDump(0, 7));
    EXPECT_EQ(outputs[1], programDump(top - 7, top));
    EXPECT_EQ(outputs[2], eepromDump());
    if (GetParam().pic18()) expectPic18Shown(outputs[3], outputs[4]);
    else expect14BitShown(outputs[3], outputs[4]);
    EXPECT_EQ(log().find("VIOLATION"), std::string::npos);
}

// Another part in the socket: the type's device ID refuses it before anything is written.
TEST_P(MoreChipTypes, DeviceIdRefusesAnotherPart) {
    const Part& part = GetParam();
    if (part.devid == kNoId) GTEST_SKIP() << "no device ID: nothing tells the parts apart";
    struct Other {
        const char* name;
        int devid;
    };
    const Other other = part.pic18() ? Other{"18f452", 0x0420} : part.wiring == 1 ? Other{"16f84a", 0x0560}
                                                                                  : Other{"16f877", 0x09A0};
    std::string sim = readFile(inst / "simboard.cfg");
    sim.replace(0, sim.find('\n'), std::string("chip=") + other.name);
    writeFile(inst / "simboard.cfg", sim);
    const auto batch = run({"/P"});
    EXPECT_EQ(batch.status, 3) << batch.output;
    EXPECT_NE(batch.output.find(hex("Wrong chip: device ID 0x%04X, ", other.devid) + part.name +
                                hex(" has 0x%04X\n", part.devid)),
              std::string::npos)
        << batch.output;
    EXPECT_NE(log().find("words programmed 0, erases 0,"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(Parts, MoreChipTypes, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part>& info) { return std::string("pic") + info.param.name; });

// The board's devid setting: a 16F84A of another revision, as C shows it.
TEST(DeviceIdSetting, ChipReadsTheRevisionTheBoardGives) {
    Installation inst;
    std::string board = readFile(inst / "simboard.cfg");
    writeFile(inst / "simboard.cfg", board + "devid=0563\n");
    const auto outputs = dd::commandOutputs(inst.run({"/16f84a"}, "c\nq\n").output);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].rfind("\n2000: .... .... .... .... .... .... 0563 ", 0), 0u) << outputs[0];
}

// The board's revision setting: an 18F1320 of another silicon revision is the same part, so it
// is written; C shows the ID it reads.
TEST(DeviceIdSetting, AnotherRevisionOfThePartIsAccepted) {
    Installation inst;
    std::string board = readFile(inst / "simboard.cfg");
    writeFile(inst / "simboard.cfg", board + "chip=18f1320\nrevision=4\n");
    fs::copy_file(testing_support::fixture("part_18f1320"), inst / "prog.hex");
    const auto batch = inst.run({"prog.hex", "/18f1320", "/P"});
    EXPECT_EQ(batch.status, 0) << batch.output;
    EXPECT_EQ(batch.output.find("Wrong chip"), std::string::npos) << batch.output;
    const auto outputs = dd::commandOutputs(inst.run({"/18f1320"}, "c\nq\n").output);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_NE(outputs[0].find("DevID1: c4 "), std::string::npos) << outputs[0];
    EXPECT_NE(outputs[0].find("DevID2: 07 "), std::string::npos) << outputs[0];
}

}  // namespace
