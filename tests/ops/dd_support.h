// End-to-end set-up of the dump and display tests: a copy of the binary with its own
// fenwax.cfg and pic.cfg (values the expected transcripts rely on) and the simulated board
// holding one chip; the console output split by command; the simulator's state and log.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/Console.h"
#include "support/Harness.h"
#include "support/HexBytes.h"

namespace dd {

using namespace testing_support;

// Potentiometer values of the supply steps, the same for the program and the board.
constexpr const char* kVddvar = "58,73,88,102,117,131,146,160";

// Chip types of the tests. 18f452e is an 18F452 entry claiming EEPROM up to 0x3FF; family9
// has a family code no operation knows.
constexpr const char* kPicCfg =
    "[16F84A]\r\nfamily=1\r\npinout=1\r\ndelay=10,10,12\r\nprogram=3ff\r\neeprom=3f\r\n"
    "config=2007\r\nmask=3fff\r\ncheck=5\r\n"
    "[16F73]\r\nfamily=2\r\npinout=1\r\ndelay=2,2,35\r\nprogram=fff\r\neeprom=0\r\n"
    "config=2007\r\nmask=005f\r\ncheck=5\r\n"
    "[12F675]\r\nfamily=4\r\npinout=1\r\ndelay=4,8,12\r\nprogram=3ff\r\neeprom=7f\r\n"
    "config=2007\r\nmask=01ff\r\ncheck=1\r\n"
    "[18F452]\r\nfamily=3\r\npinout=1\r\ndelay=2,6,12\r\nprogram=7fff\r\neeprom=ff\r\n"
    "config=300000\r\nmask=00,27,0f,0f,00,01,85,00,0f,c0,0f,e0,0f,40\r\ncheck=5\r\n"
    "[18F452E]\r\nfamily=3\r\npinout=1\r\ndelay=2,6,12\r\nprogram=7fff\r\neeprom=3ff\r\n"
    "config=300000\r\nmask=00,27,0f,0f,00,01,85,00,0f,c0,0f,e0,0f,40\r\ncheck=5\r\n"
    "[FAMILY9]\r\nfamily=9\r\npinout=1\r\ndelay=10,10,12\r\nprogram=3ff\r\neeprom=3f\r\n"
    "config=2007\r\nmask=3fff\r\ncheck=5\r\n";

// The prefix of every 14-bit program dump.
constexpr const char* kMovingPointer = "moving pointer, wait...\r                       ";

// An installation whose simulated board holds simChip ("none": an empty socket).
class Bench {
public:
    explicit Bench(const std::string& simChip, const std::vector<std::string>& simLines = {}) {
        writeFile(inst / "fenwax.cfg", std::string("port=378\r\ndelay=2\r\nvddvar=") + kVddvar +
                                           "\r\nmaxerr=4\r\ndumpsize=32\r\n"
                                           "access=library:libsimboard.so\r\n");
        writeFile(inst / "pic.cfg", kPicCfg);
        std::string board = "chip=" + simChip + "\nwiring=1\nport=378\nvdd=" + kVddvar +
                            "\nosccal=3438\nbandgap=1000\n";
        for (const std::string& line : simLines) board += line + "\n";
        writeFile(inst / "simboard.cfg", board);
    }

    // The file the runs load, as prog.hex.
    void useFixture(const std::string& name) const {
        fs::copy_file(fixture(name), inst / "prog.hex", fs::copy_options::overwrite_existing);
    }

    // Runs the program for chip type, typing commands.
    RunResult run(const std::string& chipType, const std::string& commands) const {
        return inst.run({"prog.hex", "/" + chipType}, commands);
    }

    // The console output of each command of one run (see commandOutputs); the whole output
    // goes into the failure message when the count is not the one expected.
    std::vector<std::string> session(const std::string& chipType, const std::string& commands,
                                     size_t expected) const;

    // Byte address -> byte of the simulator's state file.
    HexBytes chipBytes() const { return readHexFile(inst / "simchip.hex"); }

    // A 14-bit word of the chip by word address (erased when the state file lacks it).
    int chipWord(int address) const {
        const int word = hexWord(chipBytes(), address);
        return word < 0 ? 0x3FFF : word;
    }

    void expectNoViolation() const {
        const std::string log = readFile(inst / "simboard.log");
        EXPECT_EQ(log.find("VIOLATION"), std::string::npos) << log;
    }

    Installation inst;
};

inline std::vector<std::string> Bench::session(const std::string& chipType,
                                               const std::string& commands, size_t expected) const {
    const RunResult result = run(chipType, commands);
    const std::vector<std::string> outputs = commandOutputs(result.output);
    EXPECT_EQ(outputs.size(), expected) << result.output;
    return outputs.size() == expected ? outputs : std::vector<std::string>(expected);
}

struct Dump {
    const char* command;
    std::string shown;
};

// Writes the loaded file, runs the dumps and compares each one's output with prefix, the
// cells shown and the closing line end.
inline void expectDumps(const Bench& bench, const std::string& chipType, const std::vector<Dump>& dumps,
                        const std::string& prefix = "") {
    std::string commands = "w\n";
    for (const Dump& d : dumps) commands += std::string(d.command) + "\n";
    const auto outputs = bench.session(chipType, commands + "q\n", dumps.size() + 1);
    for (size_t i = 0; i < dumps.size(); ++i)
        EXPECT_EQ(outputs[i + 1], prefix + dumps[i].shown + "\n") << dumps[i].command;
    bench.expectNoViolation();
}

// The start of a dump row.
inline std::string row(int address) {
    char text[16];
    snprintf(text, sizeof text, "\n%04X: ", address);
    return text;
}

// n copies of a cell text.
inline std::string cells(int n, const std::string& cell) {
    std::string text;
    for (int i = 0; i < n; ++i) text += cell;
    return text;
}

}  // namespace dd
