// PIC18 end-to-end tests: an installation with a simulated 18F452 in the socket, Intel HEX
// files read back as byte maps.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Console.h"
#include "support/Expected.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace pic18_test {

using namespace testing_support;

constexpr long kIdBase = 0x200000;
constexpr long kConfigBase = 0x300000;
constexpr long kEepromBase = 0xF00000;
constexpr int kConfigBytes = 14;
// Implemented bits of the 18F452's configuration bytes 0x300000..0x30000D.
constexpr int kImplemented[kConfigBytes] = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85,
                                            0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};

// Byte address -> byte.
using Bytes = HexBytes;

// The bytes of one region [from, to).
inline Bytes region(const Bytes& bytes, long from, long to) {
    Bytes part;
    for (auto it = bytes.lower_bound(from); it != bytes.end() && it->first < to; ++it) part.insert(*it);
    return part;
}
inline Bytes programBytes(const Bytes& b) { return region(b, 0, kIdBase); }
inline Bytes eepromBytes(const Bytes& b) { return region(b, kEepromBase, kEepromBase + 0x100); }

// A chip byte as the simulator's state file holds it; a byte it leaves out reads erased.
inline int chipByte(const Bytes& chip, long address, int erased = 0xFF) {
    auto it = chip.find(address);
    return it == chip.end() ? erased : it->second;
}
inline int chipConfig(const Bytes& chip, int offset) {
    return chipByte(chip, kConfigBase + offset, kImplemented[offset]) & kImplemented[offset];
}

// The lines of section [name] of a pic.cfg text (section line excluded).
inline std::vector<std::string> sectionLines(const std::string& cfg, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(cfg);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + name + "]";
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The value behind "key=" in the first uncommented line that has it, blanks removed.
inline std::string keyValue(const std::vector<std::string>& lines, const std::string& key) {
    for (std::string line : lines) {
        if (!line.empty() && (line[0] == ';' || line[0] == '#')) continue;
        std::string packed;
        for (char c : line)
            if (c != ' ') packed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = packed.find(key + "=");
        if (at != std::string::npos) return packed.substr(packed.find('=') + 1);
    }
    return "";
}

inline std::vector<std::string> fileLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// An installation whose simulated board holds an 18F452 in the wiring pic.cfg gives it.
class Bench {
public:
    explicit Bench(const std::vector<std::string>& faults = {}, int maxerr = 4) {
        const auto chipLines = sectionLines(readFile(inst / "pic.cfg"), "18F452");
        const auto fenwax = fileLines(inst / "fenwax.cfg");
        std::string board = "chip=18f452\nwiring=" + keyValue(chipLines, "pinout") + "\n";
        board += "vdd=" + keyValue(fenwax, "vddvar") + "\n";
        const std::string port = keyValue(fenwax, "port");
        if (!port.empty()) board += "port=" + port + "\n";
        for (const auto& fault : faults) board += fault + "\n";
        writeFile(inst / "simboard.cfg", board);
        std::string settings;
        for (const auto& line : fenwax)
            if (keyValue({line}, "maxerr").empty()) settings += line + "\r\n";
        settings += "maxerr=" + std::to_string(maxerr) + "\r\n";
        writeFile(inst / "fenwax.cfg", settings);
    }

    // Adds a copy of the 18F452 section named name, its program line replaced.
    void addChipType(const std::string& name, const std::string& program) {
        const std::string cfg = readFile(inst / "pic.cfg");
        std::string section = "[" + name + "]\r\n";
        for (const auto& line : sectionLines(cfg, "18F452"))
            section += (keyValue({line}, "program").empty() ? line : "program=" + program) + "\r\n";
        writeFile(inst / "pic.cfg", cfg + section);
    }

    // Copies a fixture (or writes a HEX text) into the installation as prog.hex; gives
    // the fixture's bytes.
    Bytes useFixture(const std::string& name) {
        fs::copy_file(fixture(name), inst / "prog.hex", fs::copy_options::overwrite_existing);
        return readHexFile(inst / "prog.hex");
    }
    void useHex(const std::string& text) { writeFile(inst / "prog.hex", text); }

    RunResult run(const std::string& input, const std::string& chipType = "18f452",
                  const std::vector<std::string>& switches = {}) const {
        std::vector<std::string> args = {"prog.hex", "/" + chipType};
        args.insert(args.end(), switches.begin(), switches.end());
        return inst.run(args, input);
    }

    Bytes chip() const { return readHexFile(inst / "simchip.hex"); }
    std::string log() const { return readFile(inst / "simboard.log"); }
    int check() const {
        const std::string value = keyValue(sectionLines(readFile(inst / "pic.cfg"), "18F452"), "check");
        if (value.empty()) return 0;
        return std::atoi(value.c_str()) == 1 ? 1 : 5;
    }

    Installation inst;
};

// The chip holds every byte of want.
inline void expectHolds(const Bytes& chip, const Bytes& want) {
    for (const auto& [address, value] : want)
        EXPECT_EQ(chipByte(chip, address), value) << std::hex << "at 0x" << address;
}

// The configuration bytes the simulator logged as programmed, in order ("program 0x3000NN:").
inline std::vector<int> programmedConfigBytes(const std::string& log) {
    static const std::regex line("program 0x3000([0-9A-F]{2}):");
    std::vector<int> offsets;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        offsets.push_back(std::stoi((*it)[1].str(), nullptr, 16));
    return offsets;
}

// All fourteen configuration bytes, the one holding WRTC (0x30000B) last.
inline const std::vector<int> kConfigOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 11};

inline void expectNoViolation(const std::string& log) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) EXPECT_EQ(line.find("VIOLATION"), std::string::npos) << line;
}

// Drops the closing "Total ... time" line of a timed command; empty when it is missing.
inline std::string untimed(const std::string& text) {
    static const std::regex total("\nTotal (write|verify) time: [0-9]+ min [0-9]+ sec\n$");
    std::smatch match;
    if (!std::regex_search(text, match, total)) return "[no total time line] " + text;
    return text.substr(0, static_cast<size_t>(match.position(0)));
}

}  // namespace pic18_test
