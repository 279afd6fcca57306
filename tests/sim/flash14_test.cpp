// The 14-bit parts of families 5 to 7 on the simulated board (16F627A/628A/648A, 12F683/
// 16F684/16F688, 16F88x; 16F87xA; 16F87/88, 16F818/819), driven line by line with the
// sequences their programming documents give.
#include <gtest/gtest.h>

#include <vector>

#include "Bench.h"
#include "HexText.h"
#include "support/Harness.h"

namespace {

enum { LoadConfig = 0, LoadProgram = 2, LoadData = 3, ReadProgram = 4, ReadData = 5, Increment = 6, Begin = 8,
       EraseProgram = 9, EndA = 10, EraseData = 11, RowErase = 17, EndB = 23, BeginTimed = 24, ChipErase = 31 };

constexpr int kCalibration = 0x2278;  // the factory value the board gives (calword=)
constexpr double kMargin = 1;         // ms added to every wait of the documents

struct Part {
    const char* name;
    int family;
    uint32_t words;
    uint32_t eepromBytes;
    int latch;
    int implemented;     // configuration word
    int config2;         // implemented bits of 0x2008, 0 = none
    uint32_t calibration;
    int cp, cpd;         // protection bits of the configuration word
    int devid;
    int wiring;
    // The documents' times (ms): 8 on a program word, EEPROM byte, erase (9 or 31), 8 on a
    // configuration word, 24 ... End Programming (0: no 24).
    double programMs, eepromMs, eraseMs, configMs, timedMs;
};

void PrintTo(const Part& part, std::ostream* os) { *os << part.name; }

const Part kParts[] = {
    {"16f627a", 5, 0x400, 0x80, 1, 0x21FF, 0, 0, 0x2000, 0x100, 0x1040, 1, 4, 6, 6, 4, 0},
    {"16f628a", 5, 0x800, 0x80, 1, 0x21FF, 0, 0, 0x2000, 0x100, 0x1060, 1, 4, 6, 6, 4, 0},
    {"16f648a", 5, 0x1000, 0x100, 1, 0x21FF, 0, 0, 0x2000, 0x100, 0x1100, 1, 4, 6, 6, 4, 0},
    {"12f683", 5, 0x800, 0x100, 4, 0x0FFF, 0, 0x2008, 0x40, 0x80, 0x0460, 1, 3, 6, 6, 3, 3},
    {"16f684", 5, 0x800, 0x100, 4, 0x0FFF, 0, 0x2008, 0x40, 0x80, 0x1080, 1, 3, 6, 6, 3, 3},
    {"16f688", 5, 0x1000, 0x100, 4, 0x0FFF, 0, 0x2008, 0x40, 0x80, 0x1180, 1, 3, 6, 6, 3, 3},
    {"16f882", 5, 0x800, 0x80, 4, 0x3FFF, 0x0700, 0x2009, 0x40, 0x80, 0x2000, 2, 3, 6, 6, 5, 3},
    {"16f883", 5, 0x1000, 0x100, 4, 0x3FFF, 0x0700, 0x2009, 0x40, 0x80, 0x2020, 2, 3, 6, 6, 5, 3},
    {"16f884", 5, 0x1000, 0x100, 4, 0x3FFF, 0x0700, 0x2009, 0x40, 0x80, 0x2040, 2, 3, 6, 6, 5, 3},
    {"16f886", 5, 0x2000, 0x100, 8, 0x3FFF, 0x0700, 0x2009, 0x40, 0x80, 0x2060, 2, 3, 6, 6, 5, 3},
    {"16f887", 5, 0x2000, 0x100, 8, 0x3FFF, 0x0700, 0x2009, 0x40, 0x80, 0x2080, 2, 3, 6, 6, 5, 3},
    {"16f873a", 6, 0x1000, 0x80, 8, 0x2FCF, 0, 0, 0x2000, 0x100, 0x0E40, 2, 10, 10, 10, 10, 1},
    {"16f874a", 6, 0x1000, 0x80, 8, 0x2FCF, 0, 0, 0x2000, 0x100, 0x0E60, 2, 10, 10, 10, 10, 1},
    {"16f876a", 6, 0x2000, 0x100, 8, 0x2FCF, 0, 0, 0x2000, 0x100, 0x0E00, 2, 10, 10, 10, 10, 1},
    {"16f877a", 6, 0x2000, 0x100, 8, 0x2FCF, 0, 0, 0x2000, 0x100, 0x0E20, 2, 10, 10, 10, 10, 1},
    {"16f87", 7, 0x1000, 0x100, 4, 0x3FFF, 0x0003, 0, 0x2000, 0x100, 0x0720, 1, 1, 10, 10, 1, 1},
    {"16f88", 7, 0x1000, 0x100, 4, 0x3FFF, 0x0003, 0, 0x2000, 0x100, 0x0760, 1, 1, 10, 10, 1, 1},
    {"16f818", 7, 0x400, 0x80, 4, 0x3FFF, 0, 0, 0x2000, 0x100, 0x04C0, 1, 1, 10, 10, 1, 1},
    {"16f819", 7, 0x800, 0x100, 4, 0x3FFF, 0, 0, 0x2000, 0x100, 0x04E0, 1, 1, 10, 10, 1, 1},
};

// A part in the socket, powered, with the sequences of its programming document.
class Socket {
public:
    explicit Socket(const Part& part, const std::string& extra = "")
        : part(part), bench(std::string("chip=") + part.name + "\nwiring=" + std::to_string(part.wiring) + "\ncalword=2278\n" + extra) {
        lines().powerOn(part.wiring);
    }
    LineDriver& lines() { return bench.lines; }
    SimChip& chip() { return *bench.board.chip(); }
    int violations(const std::string& code) const { return bench.violations(code); }
    size_t allViolations() const { return bench.board.violations().size(); }

    int endCode() const { return part.family == 5 ? EndA : EndB; }
    // The command that programs a row: 8 on family 5, 24 ... 23 on families 6 and 7.
    int rowCommand() const { return part.family == 5 ? Begin : BeginTimed; }
    double rowMs() const { return part.family == 5 ? part.programMs : part.timedMs; }

    void step(int count) {
        for (int i = 0; i < count; ++i) lines().command14(Increment);
        pc = inConfig ? pc + count : (pc + count) & 0x1FFF;
    }
    // Power off and on: the counter starts at 0 again.
    void restart() {
        lines().powerOff();
        lines().powerOn(part.wiring);
        pc = 0;
        inConfig = false;
    }
    // Forward only, as the counter goes.
    void moveTo(uint32_t address) {
        if ((address >= 0x2000) != inConfig && inConfig) ADD_FAILURE() << "counter in configuration space";
        if (address >= 0x2000 && !inConfig) {
            lines().load14(LoadConfig, 0x3FFF);
            inConfig = true;
            pc = 0x2000;
        }
        if (address < pc) ADD_FAILURE() << "counter already past " << address;
        step(static_cast<int>(address - pc));
    }
    // A programming command and its wait; 24 (and 8 on family 7) then End Programming.
    void begin(int code, double ms) {
        lines().command14(code);
        LineDriver::wait(ms);
        if (code == BeginTimed || part.family == 7) {
            lines().command14(endCode());
            LineDriver::wait(0.2);
        }
    }
    // Loads the words from first on, with increments between, and programs them in one cycle.
    void programRow(uint32_t first, const std::vector<int>& words) {
        moveTo(first);
        for (size_t i = 0; i < words.size(); ++i) {
            if (i) step(1);
            lines().load14(LoadProgram, words[i]);
        }
        begin(rowCommand(), rowMs() + kMargin);
    }
    void programConfig(uint32_t address, int value) {
        moveTo(address);
        lines().load14(LoadProgram, value);
        if (address < 0x2007) begin(rowCommand(), rowMs() + kMargin);  // ID words
        else begin(part.family == 7 ? BeginTimed : Begin, part.configMs + kMargin);
    }
    void programEeprom(uint32_t n, int value) {
        moveTo(n);
        lines().load14(LoadData, value);
        begin(Begin, part.eepromMs + kMargin);
    }
    int read(uint32_t address) {
        moveTo(address);
        return lines().read14(ReadProgram);
    }
    int readEeprom(uint32_t n) {
        moveTo(n);
        return lines().read14(ReadData);
    }
    // Erase all: Load Configuration, then 9 and 11 (family 5) or 31.
    void eraseAll() {
        moveTo(0x2000);
        if (part.family == 5) {
            lines().command14(EraseProgram);
            LineDriver::wait(part.eraseMs + kMargin);
            lines().command14(EraseData);
        } else {
            lines().command14(ChipErase);
        }
        LineDriver::wait(part.eraseMs + kMargin);
        step(1);  // the next clock edge ends the self-timed erase
    }

    const Part& part;
    Bench bench;
    uint32_t pc = 0;
    bool inConfig = false;
};

// A chip holding something in every memory, and protected where asked.
void fill(SimChip& chip, const Part& part, bool protect) {
    chip.setCell(0x10, 0x0123);
    chip.setCell(part.words - 1, 0x0456);
    chip.setCell(0x2000, 0x0007);
    chip.setCell(0x2003, 0x0001);
    chip.setCell(0x2007, protect ? 0x3FFF & ~(part.cp | part.cpd) : 0x3FFE);
    if (part.config2) chip.setCell(0x2008, 0);
    chip.setCell(0x2101, 0x42);
}

class Flash14 : public testing::TestWithParam<Part> {};

TEST_P(Flash14, IdentityMemoriesAndFactoryCalibration) {
    const Part& part = GetParam();
    Socket socket(part);
    SimChip& chip = socket.chip();
    EXPECT_EQ(chip.cell(part.words - 1), 0x3FFF);
    if (part.words < 0x2000) {
        EXPECT_EQ(chip.cell(part.words), -1);
    }
    EXPECT_EQ(chip.cell(0x2100 + part.eepromBytes - 1), 0xFF);
    EXPECT_EQ(chip.cell(0x2100 + part.eepromBytes), -1);
    EXPECT_EQ(socket.read(0x2006), part.devid);
    EXPECT_EQ(socket.read(0x2007), 0x3FFF);  // erased; bits the part lacks read 1
    socket.programConfig(0x2007, 0);
    EXPECT_EQ(socket.read(0x2007), 0x3FFF & ~part.implemented);
    if (part.config2) {
        socket.programConfig(0x2008, 0);
        EXPECT_EQ(socket.read(0x2008), 0x3FFF & ~part.config2);
    } else {
        EXPECT_EQ(socket.read(0x2008), part.calibration == 0x2008 ? kCalibration : 0x3FFF);
    }
    EXPECT_EQ(socket.read(0x2009), part.calibration == 0x2009 ? kCalibration : 0x3FFF);
    EXPECT_EQ(socket.allViolations(), 0u);
}

// A row of the latch size and a word past it, then the last word of program memory and
// EEPROM, as their addresses alias the counter.
TEST_P(Flash14, RowsWordsAndEepromProgrammed) {
    const Part& part = GetParam();
    Socket socket(part);
    std::vector<int> row;
    for (int i = 0; i < part.latch; ++i) row.push_back(0x1000 + i);
    socket.programRow(0, row);
    socket.step(1);
    socket.programRow(static_cast<uint32_t>(part.latch), {0x2AAA});
    socket.programRow(part.words - static_cast<uint32_t>(part.latch), std::vector<int>(part.latch, 0x0555));
    socket.restart();
    socket.programEeprom(part.eepromBytes - 1, 0x5A);
    socket.programEeprom(part.eepromBytes, 0x3C);  // the counter wraps onto byte 0
    socket.restart();
    SimChip& chip = socket.chip();
    for (int i = 0; i < part.latch; ++i) EXPECT_EQ(chip.cell(static_cast<uint32_t>(i)), 0x1000 + i) << i;
    EXPECT_EQ(chip.cell(static_cast<uint32_t>(part.latch)), 0x2AAA);
    EXPECT_EQ(chip.cell(part.words - 1), 0x0555);
    EXPECT_EQ(chip.cell(0x2100 + part.eepromBytes - 1), 0x5A);
    EXPECT_EQ(chip.cell(0x2100), 0x3C);
    EXPECT_EQ(socket.readEeprom(part.eepromBytes - 1), 0x5A);
    EXPECT_EQ(socket.allViolations(), 0u) << socket.bench.board.violations()[0];
}

// Erase all takes program memory, configuration, ID words and EEPROM, lifting protection,
// and keeps the calibration word.
TEST_P(Flash14, EraseAllKeepsTheCalibration) {
    const Part& part = GetParam();
    Socket socket(part);
    fill(socket.chip(), part, true);
    socket.eraseAll();
    SimChip& chip = socket.chip();
    for (uint32_t a : {0x10u, part.words - 1, 0x2000u, 0x2003u, 0x2101u})
        EXPECT_EQ(chip.cell(a), a >= 0x2100 ? 0xFF : 0x3FFF) << std::hex << a;
    EXPECT_EQ(socket.read(0x2007), 0x3FFF);
    if (part.config2) {
        EXPECT_EQ(socket.read(0x2008), 0x3FFF);
    }
    if (part.calibration) {
        EXPECT_EQ(socket.read(part.calibration), kCalibration);
    }
    EXPECT_FALSE(chip.codeProtected());
    EXPECT_FALSE(chip.dataProtected());
    EXPECT_EQ(socket.allViolations(), 0u);
    EXPECT_EQ(socket.bench.board.totals().erases, part.family == 5 ? 2u : 1u);
}

// Under protection program memory and EEPROM read 0 and ignore writes; configuration, ID,
// device ID and calibration read as they are.
TEST_P(Flash14, ProtectedCellsReadZeroAndKeepTheirValues) {
    const Part& part = GetParam();
    Socket socket(part);
    fill(socket.chip(), part, true);
    EXPECT_EQ(socket.readEeprom(1), 0);
    socket.programEeprom(1, 0x00);
    EXPECT_EQ(socket.read(0x10), 0);
    socket.programRow(0x10, {0x0000});
    EXPECT_EQ(socket.read(0x2000), 0x0007);
    EXPECT_EQ(socket.read(0x2006), part.devid);
    EXPECT_EQ(socket.read(0x2007) & part.implemented, part.implemented & ~(part.cp | part.cpd));
    if (part.calibration) {
        EXPECT_EQ(socket.read(part.calibration), kCalibration);
    }
    EXPECT_EQ(socket.chip().cell(0x10), 0x0123);
    EXPECT_EQ(socket.chip().cell(0x2101), 0x42);
    EXPECT_EQ(socket.allViolations(), 0u);
}

// Commands of other families are logged and change nothing.
TEST_P(Flash14, CommandsThePartLacksAreIgnored) {
    const Part& part = GetParam();
    Socket socket(part);
    fill(socket.chip(), part, false);
    std::vector<int> lacking = {1, 7, 14};
    if (part.family == 5) lacking.insert(lacking.end(), {EndB, ChipErase});
    else lacking.insert(lacking.end(), {EndA, RowErase});
    if (part.timedMs == 0) lacking.insert(lacking.end(), {EndA, RowErase, BeginTimed});
    socket.moveTo(0x2000);
    for (int code : lacking) {
        socket.lines().command14(code);
        LineDriver::wait(part.eraseMs + kMargin);
    }
    EXPECT_EQ(socket.violations("unknown-command"), static_cast<int>(lacking.size()));
    EXPECT_EQ(socket.chip().cell(0x10), 0x0123);
    EXPECT_EQ(socket.chip().cell(0x2000), 0x0007);
    EXPECT_EQ(socket.bench.board.totals().erases, 0u);
}

// The state file holds the second configuration and the calibration word where gpasm puts
// them (0x4010, 0x4012), and a second run reads them back.
TEST_P(Flash14, StateFileHoldsTheWordsAfterTheConfiguration) {
    const Part& part = GetParam();
    testing_support::TempDir dir;
    SimConfig config = configFrom(std::string("chip=") + part.name + "\ncalword=2278");
    config.state = dir / "chip.hex";
    {
        SimBoard board(config);
        if (part.config2) board.chip()->setCell(0x2008, 0x0001);
        board.close();
    }
    auto bytes = hexBytes(testing_support::readFile(dir / "chip.hex"));
    EXPECT_EQ(bytes.count(0x4010) == 1, part.config2 || part.calibration == 0x2008);
    EXPECT_EQ(bytes.count(0x4012) == 1, part.calibration == 0x2009);
    if (part.calibration) {
        EXPECT_EQ(bytes[2 * part.calibration] | bytes[2 * part.calibration + 1] << 8, kCalibration);
    }
    config.calword = 0x3FFF;  // not the factory value: the state file's word counts
    SimBoard again(config);
    if (part.calibration) {
        EXPECT_EQ(again.chip()->cell(part.calibration), kCalibration);
    }
    if (part.config2) {
        EXPECT_EQ(again.chip()->cell(0x2008), 0x0001 | (0x3FFF & ~part.config2));
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, Flash14, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part>& info) { return std::string("pic") + info.param.name; });

const Part& part(const char* name) {
    for (const Part& p : kParts)
        if (std::string(p.name) == name) return p;
    throw std::invalid_argument(name);
}

// What words a cycle writes: the row of the counter at the programming command, only the
// loaded latches; families 6 and 7 with 8 erase the words they do not load. Program-only
// cycles take bits from 1 to 0.
TEST(Flash14Latches, RowOfTheCounterAndUnloadedWords) {
    struct Case {
        const char* chip;
        int command;
        int loadFrom;   // first word loaded (the row begins at 0)
        int loads;      // words loaded, increments between
        int extraSteps; // increments before the command
        uint32_t checked;
        int expected;
    } cases[] = {
        // Single-word latch: each 8 programs the word of the counter.
        {"16f628a", Begin, 0, 1, 0, 0, 0x30F3 & 0x3F0F},
        {"16f628a", Begin, 1, 1, 0, 1, 0x30F3 & 0x3F0F},
        // Rows of 4 and 8: a word not loaded keeps its value.
        {"12f683", Begin, 1, 2, 0, 0, 0x3F0F},
        {"12f683", Begin, 1, 2, 0, 1, 0x30F3 & 0x3F0F},
        {"16f886", Begin, 4, 4, 0, 7, 0x30F3 & 0x3F0F},
        // The row is the counter's at the command: one increment too many moves it on.
        {"16f684", Begin, 0, 4, 1, 4, 0x30F3 & 0x3F0F},
        {"16f684", Begin, 0, 4, 1, 0, 0x3F0F},
        // Families 6, 7: 8 erases the row first; 24 programs only.
        {"16f877a", Begin, 2, 1, 0, 0, 0x3FFF},
        {"16f877a", Begin, 2, 1, 0, 2, 0x30F3},
        {"16f877a", BeginTimed, 2, 1, 0, 0, 0x3F0F},
        {"16f877a", BeginTimed, 2, 1, 0, 2, 0x30F3 & 0x3F0F},
        {"16f88", Begin, 0, 1, 0, 3, 0x3FFF},
        {"16f88", BeginTimed, 0, 1, 0, 3, 0x3F0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.command) + " at " + std::to_string(c.checked));
        const Part& p = part(c.chip);
        Socket socket(p);
        for (uint32_t a = 0; a < 8; ++a) socket.chip().setCell(a, 0x3F0F);
        socket.moveTo(static_cast<uint32_t>(c.loadFrom));
        for (int i = 0; i < c.loads; ++i) {
            if (i) socket.step(1);
            socket.lines().load14(LoadProgram, 0x30F3);
        }
        socket.step(c.extraSteps);
        socket.begin(c.command, (c.command == Begin ? p.programMs : p.timedMs) + kMargin);
        socket.step(1);  // a self-timed cycle ends at the next clock edge
        EXPECT_EQ(socket.chip().cell(c.checked), c.expected);
        EXPECT_EQ(socket.bench.board.violations(), std::vector<std::string>{});
    }
}

// Load Configuration puts its data in the latch, except on the 16F62xA.
TEST(Flash14Latches, LoadConfigurationData) {
    for (const char* name : {"16f628a", "16f684", "16f887", "16f876a"}) {
        SCOPED_TRACE(name);
        const Part& p = part(name);
        Socket socket(p);
        socket.lines().load14(LoadConfig, 0x1234);
        socket.begin(socket.rowCommand(), socket.rowMs() + kMargin);
        socket.step(1);
        EXPECT_EQ(socket.chip().cell(0x2000), p.family == 5 && p.latch == 1 ? 0x3FFF : 0x1234);
        EXPECT_EQ(socket.allViolations(), 0u);
    }
}

// The other erases of each family, and what each takes.
TEST(Flash14Erases, WhatEachEraseTakes) {
    struct Case {
        const char* chip;
        const char* sequence;  // C: Load Configuration, S<n>: n increments, numbers: commands, W: wait
        bool program, config, ids, data, calibration;
        int violations;
    } cases[] = {
        // Family 5: 9 from program memory keeps the IDs; with the counter on the
        // calibration word it takes that word too. 17: a 16-word row, or the IDs.
        {"16f628a", "9 W", true, true, false, false, false, 0},
        {"16f628a", "C 9 W", true, true, true, false, false, 0},
        {"16f628a", "11 W", false, false, false, true, false, 0},
        {"12f683", "C S8 9 W", true, true, true, false, true, 0},
        {"16f887", "C S8 9 W", true, true, true, false, false, 0},
        {"16f887", "C S9 9 W", true, true, true, false, true, 0},
        {"16f688", "C 17 W", false, false, true, false, false, 0},
        // Families 6, 7: 31 from program memory keeps the IDs; 9 or 11 run by 8 (ended by
        // 23 on family 7); 9 alone erases nothing.
        {"16f877a", "31 W", true, true, false, true, false, 0},
        {"16f877a", "C 9 8 W 23", true, true, true, false, false, 0},
        {"16f877a", "11 8 W", false, false, false, true, false, 0},
        {"16f88", "C 9 8 W 23", true, true, true, false, false, 0},
        {"16f819", "9 8 W 23", true, true, false, false, false, 0},
        {"16f88", "9 W 6", false, false, false, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.sequence);
        const Part& p = part(c.chip);
        Socket socket(p);
        fill(socket.chip(), p, false);
        socket.chip().setCell(0x20, 0x0111);
        LineDriver& lines = socket.lines();
        for (const char* at = c.sequence; *at;) {
            if (*at == ' ') ++at;
            else if (*at == 'C') lines.load14(LoadConfig, 0x3FFF), ++at;
            else if (*at == 'W') LineDriver::wait(p.eraseMs + kMargin), ++at;
            else if (*at == 'S') {
                char* end = nullptr;
                for (long n = strtol(at + 1, &end, 10); n > 0; --n) lines.command14(Increment);
                at = end;
            } else {
                char* end = nullptr;
                const int code = static_cast<int>(strtol(at, &end, 10));
                lines.command14(code);
                if (code == EndB) LineDriver::wait(0.2);
                at = end;
            }
        }
        lines.command14(Increment);  // a clock edge after the last wait ends a self-timed erase
        lines.powerOff();
        SimChip& chip = socket.chip();
        EXPECT_EQ(chip.cell(0x10) == 0x3FFF, c.program);
        EXPECT_EQ(chip.cell(p.words - 1) == 0x3FFF, c.program);
        EXPECT_EQ(chip.stored(0x2007) == 0x3FFF, c.config);
        EXPECT_EQ(chip.cell(0x2000) == 0x3FFF, c.ids);
        EXPECT_EQ(chip.cell(0x2101) == 0xFF, c.data);
        if (p.calibration) {
            EXPECT_EQ(chip.cell(p.calibration) == 0x3FFF, c.calibration);
        }
        EXPECT_EQ(socket.allViolations(), static_cast<size_t>(c.violations));
        if (c.violations) {
            EXPECT_EQ(socket.violations("erase-not-started"), 1);
        }
    }
}

// Row erase 17 takes the 16-word row of the counter, and nothing under protection.
TEST(Flash14Erases, RowErase) {
    const Part& p = part("16f684");
    for (bool protect : {false, true}) {
        Socket socket(p);
        fill(socket.chip(), p, protect);
        for (uint32_t a = 0x0F; a <= 0x20; ++a) socket.chip().setCell(a, 0x0101);
        socket.step(0x15);
        socket.lines().command14(RowErase);
        LineDriver::wait(p.eraseMs + kMargin);
        socket.lines().command14(Increment);
        SimChip& chip = socket.chip();
        EXPECT_EQ(chip.cell(0x0F), 0x0101);
        EXPECT_EQ(chip.cell(0x10), protect ? 0x0101 : 0x3FFF);
        EXPECT_EQ(chip.cell(0x1F), protect ? 0x0101 : 0x3FFF);
        EXPECT_EQ(chip.cell(0x20), 0x0101);
        EXPECT_EQ(socket.allViolations(), 0u);
    }
}

// The calibration word, once taken, comes back by programming it (bits only go to 0).
TEST(Flash14Erases, CalibrationWrittenBack) {
    for (const char* name : {"12f683", "16f886"}) {
        SCOPED_TRACE(name);
        const Part& p = part(name);
        Socket socket(p);
        socket.moveTo(p.calibration);
        socket.lines().command14(EraseProgram);
        LineDriver::wait(p.eraseMs + kMargin);
        EXPECT_EQ(socket.read(p.calibration), 0x3FFF);
        socket.lines().load14(LoadProgram, kCalibration);
        socket.begin(Begin, p.programMs + kMargin);
        EXPECT_EQ(socket.read(p.calibration), kCalibration);
        EXPECT_EQ(socket.bench.board.violations(), std::vector<std::string>{});
    }
}

// Waits shorter than the part's time are violations and leave the cell as it was. The
// chip's times are stretched fivefold, so a busy machine cannot make a short wait long enough.
TEST(Flash14Times, ShortWaitsAreViolations) {
    struct Case {
        const char* chip;
        const char* what;
        int command;
        bool config;     // configuration word instead of program word 0
        double waitMs;   // before End Programming or the next command
        int end;         // End Programming sent after the wait, or -1
        const char* violation;
        bool written;
    } cases[] = {
        {"16f628a", "8, TPROG 4", Begin, false, 2, -1, "clock-during-program", false},
        {"16f628a", "8, TPROG 4", Begin, false, 22, -1, "", true},
        {"16f684", "24 ... 10, TPROG2 3", BeginTimed, false, 2, EndA, "end-programming-early", false},
        {"16f684", "24 ... 10, TPROG2 3", BeginTimed, false, 17, EndA, "", true},
        {"16f886", "config word, 5", Begin, true, 17, -1, "clock-during-program", false},
        {"16f886", "config word, 5", Begin, true, 27, -1, "", true},
        {"16f877a", "24 ... 23, TPROG1 1", BeginTimed, false, 0.5, EndB, "end-programming-early", false},
        {"16f877a", "24 without 23", BeginTimed, false, 7, Increment, "end-programming-missing", false},
        {"16f877a", "8, TPROG2 10", Begin, true, 22, -1, "clock-during-program", false},
        {"16f88", "8 ... 23", Begin, false, 2, EndB, "end-programming-early", false},
        {"16f88", "24 ... 23", BeginTimed, true, 7, EndB, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.what + " " + std::to_string(c.waitMs));
        const Part& p = part(c.chip);
        Socket socket(p, "timescale=5\n");
        if (c.config) socket.moveTo(0x2007);
        socket.lines().load14(LoadProgram, 0x0000);
        socket.lines().command14(c.command);
        LineDriver::wait(c.waitMs);
        if (c.end >= 0) socket.lines().command14(c.end);
        LineDriver::wait(1);
        socket.lines().command14(Increment);
        const int value = socket.chip().stored(c.config ? 0x2007 : 0);
        EXPECT_EQ(value == 0, c.written) << std::hex << value;
        if (*c.violation) {
            EXPECT_EQ(socket.violations(c.violation), 1);
        }
        EXPECT_EQ(socket.allViolations(), *c.violation ? 1u : 0u);
    }
}

// After End Programming the next clock edge waits TDIS (0.1 ms; 0.5 ms here).
TEST(Flash14Times, ClockRightAfterEndProgramming) {
    for (double holdMs : {0.0, 1.0}) {
        const Part& p = part("16f876a");
        Socket socket(p, "timescale=5\n");
        socket.lines().load14(LoadProgram, 0x0000);
        socket.lines().command14(BeginTimed);
        LineDriver::wait(7);
        socket.lines().command14(EndB);
        LineDriver::wait(holdMs);
        socket.lines().command14(Increment);
        EXPECT_EQ(socket.chip().cell(0), 0);
        EXPECT_EQ(socket.violations("clock-after-end-programming"), holdMs > 0 ? 0 : 1);
    }
}

// Erases cut short erase nothing; chip erase 31 needs 10 ms, bulk erase 9 on family 5 6 ms.
TEST(Flash14Times, ShortErasesEraseNothing) {
    for (const char* name : {"16f627a", "16f874a", "16f818"}) {
        SCOPED_TRACE(name);
        const Part& p = part(name);
        Socket socket(p, "timescale=5\n");
        fill(socket.chip(), p, false);
        socket.lines().load14(LoadConfig, 0x3FFF);
        socket.lines().command14(p.family == 5 ? EraseProgram : ChipErase);
        LineDriver::wait(p.eraseMs);
        socket.lines().command14(Increment);
        EXPECT_EQ(socket.chip().cell(0x10), 0x0123);
        EXPECT_EQ(socket.violations("clock-during-erase"), 1);
    }
}

}  // namespace
