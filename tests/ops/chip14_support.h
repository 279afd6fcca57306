// End-to-end set-up for the 14-bit operation tests: a copy of the binary with a chip table of
// known values, the simulated board holding one chip, readers of the chip's state and log,
// and the console transcripts that write and verify must print.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/Console.h"
#include "support/Expected.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace chip14 {

using testing_support::fs::path;

// The chip types of the tests' pic.cfg (16F84ANC: a 16F84A without a counter word; FAMILY9:
// a family code no operation knows, for a 16F84A).
struct ChipType {
    const char* name;
    const char* sim;
    int family;
    const char* delay;
    int program;
    int eeprom;
    int count;
    int mask;
    int check;
};

inline const ChipType kChipTypes[] = {
    {"16f84a", "16f84a", 1, "10,10,12", 0x3FF, 0x3F, 0x2003, 0x3FFF, 5},
    {"16f84anc", "16f84a", 1, "10,10,12", 0x3FF, 0x3F, 0, 0x3FFF, 5},
    {"16f628", "16f628", 1, "15,15,15", 0x7FF, 0x7F, 0x2003, 0x3DFF, 5},
    {"16f77", "16f77", 2, "2,2,35", 0x1FFF, 0, 0x2003, 0x005F, 5},
    {"12f675", "12f675", 4, "4,8,12", 0x3FF, 0x7F, 0x2003, 0x01FF, 1},
    {"family9", "16f84a", 9, "10,10,12", 0x3FF, 0x3F, 0, 0x3FFF, 5},
};

constexpr int kConfigWord = 0x2007;
constexpr int kEepromBase = 0x2100;
// Factory values the tests give a new 12F675.
constexpr int kFactoryOsccal = 0x3438;
constexpr int kFactoryBandgap = 0x1000;

inline const ChipType& chipType(const std::string& name) {
    for (const ChipType& t : kChipTypes)
        if (name == t.name) return t;
    throw std::runtime_error("no chip type " + name);
}

inline std::string format(const char* fmt, int a, int b = 0, int c = 0) {
    char buf[160];
    snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// The words of HEX bytes by word address, 14-bit addressing (low byte first).
inline std::map<int, int> hexWords(const testing_support::HexBytes& bytes) {
    std::map<int, int> words;
    for (const auto& [address, value] : bytes) {
        const int word = testing_support::hexWord(bytes, address / 2);
        if (address % 2 == 0 && word >= 0) words[static_cast<int>(address / 2)] = word;
    }
    return words;
}

inline bool isProgram(int address) { return address < 0x2000; }
inline bool isEeprom(int address) { return address >= kEepromBase; }

// The simulated chip as its state file holds it, by word address.
struct ChipState {
    std::map<int, int> words;
    int at(int address) const {
        auto it = words.find(address);
        if (it != words.end()) return isEeprom(address) ? it->second & 0xFF : it->second;
        return isEeprom(address) ? 0xFF : 0x3FFF;
    }
};

// A copy of the binary with the tests' pic.cfg, the shipped fenwax.cfg (maxerr changed)
// and a simulated board holding one chip of the type.
class Board {
public:
    Board(const std::string& typeName, const std::vector<std::string>& simLines = {}, int maxerr = 4)
        : type(chipType(typeName)) {
        writePicCfg();
        const std::string fenwax = testing_support::readFile(inst / "fenwax.cfg");
        testing_support::writeFile(inst / "fenwax.cfg", fenwax + "\r\nmaxerr=" + std::to_string(maxerr) + "\r\n");
        std::string sim = std::string("chip=") + type.sim + "\nwiring=1\nport=378\nvdd=" + vddValues(fenwax) +
                          "\nosccal=" + format("%04x", kFactoryOsccal) + "\nbandgap=" + format("%04x", kFactoryBandgap) + "\n";
        for (const std::string& line : simLines) sim += line + "\n";
        testing_support::writeFile(inst / "simboard.cfg", sim);
    }

    testing_support::RunResult run(const path& hex, const std::string& commands,
                                   const std::vector<std::string>& switches = {}) const {
        // A leading '/' makes a switch: the file goes beside the binary, named relative to it.
        testing_support::fs::copy_file(hex, inst / "prog.hex", testing_support::fs::copy_options::overwrite_existing);
        std::vector<std::string> args = {"prog.hex", std::string("/") + type.name};
        args.insert(args.end(), switches.begin(), switches.end());
        return inst.run(args, commands);
    }

    // Runs the commands (then end of input) and gives each one's output.
    std::vector<std::string> commands(const path& hex, const std::string& input) const;

    ChipState state() const {
        return ChipState{hexWords(testing_support::readHexFile(inst / "simchip.hex"))};
    }

    std::string log() const { return testing_support::readFile(inst / "simboard.log"); }
    void expectNoViolation() const { EXPECT_EQ(log().find("VIOLATION"), std::string::npos) << log(); }

    testing_support::Installation inst;
    const ChipType& type;
    mutable std::string lastOutput;  // of the last commands() run

private:
    static std::string vddValues(const std::string& fenwax) {
        const size_t key = fenwax.find("\nvddvar=");
        if (key == std::string::npos) throw std::runtime_error("fenwax.cfg without vddvar");
        const size_t start = key + 8;
        return fenwax.substr(start, fenwax.find_first_of("\r\n", start) - start);
    }

    void writePicCfg() const {
        std::string cfg;
        for (const ChipType& t : kChipTypes) {
            std::string name = t.name;
            for (char& ch : name) ch = static_cast<char>(toupper(ch));
            cfg += "[" + name + "]\r\nfamily=" + std::to_string(t.family) + "\r\npinout=1\r\ndelay=" + t.delay +
                   "\r\nprogram=" + format("%x", t.program) + "\r\neeprom=" + format("%x", t.eeprom) +
                   "\r\nconfig=2007\r\nmask=" + format("%04x", t.mask) + "\r\ncheck=" + std::to_string(t.check) + "\r\n";
            if (t.count) cfg += "count=" + format("%x", t.count) + "\r\n";
        }
        testing_support::writeFile(inst / "pic.cfg", cfg);
    }
};

using testing_support::commandOutputs;

// What the loop prints before V and VE.
inline const std::string kVerifyHeader = "Verifying PIC memory:\n";

inline std::vector<std::string> Board::commands(const path& hex, const std::string& input) const {
    lastOutput = run(hex, input).output;
    return commandOutputs(lastOutput);
}

// The text up to the loop's timing line.
inline std::string untilTotalTime(const std::string& text) { return text.substr(0, text.find("\nTotal ")); }

inline std::string errorLine(int address, int expected, int actual, bool bell) {
    return format(bell ? "\nError 0x0%04X.  Expected: 0x0%04X  Actual: 0x0%04X\a\r\n"
                       : "\nError 0x0%04X.  Expected: 0x0%04X  Actual: 0x0%04X\r\n",
                  address, expected, actual);
}

// Erased chip content at an address.
inline int erased(int address) { return isEeprom(address) ? 0xFF : 0x3FFF; }

inline std::map<int, int> fixtureWords(const std::string& name) {
    return hexWords(testing_support::readHexFile(testing_support::fixture(name)));
}

// Expects the chip to hold the file: program words, EEPROM bytes, the configuration word
// under the mask, the other configuration-area words (the counter word aside).
inline void expectChipHoldsFile(const ChipState& chip, const ChipType& type,
                                const std::map<int, int>& words) {
    for (const auto& [address, value] : words) {
        if (type.count != 0 && address == type.count) continue;
        if (type.family == 4 && address == type.program) continue;
        const int mask = address == kConfigWord ? type.mask : 0x3FFF;
        EXPECT_EQ(chip.at(address) & mask, value & mask) << std::hex << address;
    }
}

}  // namespace chip14
